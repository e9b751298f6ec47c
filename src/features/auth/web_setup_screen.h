#pragma once
#include <QWidget>

class QPushButton;
class SessionService;

// Tells the user that the business's first setup is done once on the vendor's web site, and signs out so
// they can sign in again afterwards.
class WebSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit WebSetupScreen(SessionService &session, QWidget *parent = nullptr);

    QPushButton *doneButton() const { return _done; }

private:
    QPushButton *_done;
};
