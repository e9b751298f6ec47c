#pragma once
#include <QString>
#include <QWidget>

class AppServices;

// A section whose screen this version does not have yet: its title bar and a notice.
class UnavailableScreen : public QWidget {
    Q_OBJECT
public:
    UnavailableScreen(AppServices &services, QString title, QWidget *parent = nullptr);
};
