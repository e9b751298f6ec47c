#pragma once
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class AppServices;
class AuthShell;
class QPushButton;

namespace pin {
class PinPad;
}

// The lock of the signed-in device. Setup: the first administrator chooses a four-digit PIN, typed twice.
// Unlock: an operator's PIN opens the system; "حساب آخر" signs the device out of the account.
class PinScreen : public QWidget {
    Q_OBJECT
public:
    PinScreen(AppServices &services, bool setup, QWidget *parent = nullptr);

    bool setup() const { return _setup; }
    pin::PinPad *pad() const { return _pad; }
    AuthShell *frame() const { return _shell; }
    QPushButton *otherAccount() const { return _other; }
    const std::optional<QString> &first() const { return _first; }

    QCoro::Task<> otherAccountFlow();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QCoro::Task<> _submit(QString entry);
    void _showTitles();

    AppServices &_services;
    bool _setup;
    std::optional<QString> _first;
    AuthShell *_shell;
    pin::PinPad *_pad;
    QPushButton *_other = nullptr;
};
