#pragma once
#include "ui/modal_dialog.h"

#include <QCoroTask>
#include <optional>

class AppServices;
class LabeledField;
class QLabel;
class QPushButton;

// Deletes the whole business account after the owner types its account number and password; on success
// the device forgets the business, its unsent sales included. While the request runs the dialog stays
// and a lock waits.
class DeleteAccountDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    DeleteAccountDialog(AppServices &services, QWidget *context);

    LabeledField *accountField() const { return _accountField; }
    LabeledField *passwordField() const { return _passwordField; }
    QPushButton *deleteButton() const { return _delete; }
    bool busy() const { return _busy; }
    std::optional<QString> error() const;

    QCoro::Task<> remove();
    // Escape, a click outside and a lock's dismissal do nothing while the request runs.
    void reject() override;

private:
    void _show();

    AppServices &_services;
    LabeledField *_accountField;
    LabeledField *_passwordField;
    QLabel *_error;
    QPushButton *_cancel;
    QPushButton *_delete;
    bool _busy = false;
};
