#pragma once
#include <QWidget>

// Shown while the session boots: the logo with the name, centred.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
};
