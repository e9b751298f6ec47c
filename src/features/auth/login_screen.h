#pragma once
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class AuthShell;
class LabeledField;
class QLabel;
class SessionService;
namespace ui {
class BusyButton;
}

// E-mail and password sign-in to the business's account; shown while signed out. Success changes the
// session's stage, which replaces this screen.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(SessionService &session, QWidget *parent = nullptr);

    LabeledField *email() const { return _email; }
    LabeledField *password() const { return _password; }
    ui::BusyButton *submit() const { return _submit; }
    std::optional<QString> error() const { return _error; }
    bool busy() const { return _busy; }
    void toggleShowPassword();

    QCoro::Task<> login();

private:
    void _showState();

    SessionService &_session;
    AuthShell *_shell;
    LabeledField *_email;
    LabeledField *_password;
    QAction *_eye;
    QWidget *_errorBox;
    QLabel *_errorText;
    ui::BusyButton *_submit;
    bool _busy = false;
    bool _showPassword = false;
    std::optional<QString> _error;
};
