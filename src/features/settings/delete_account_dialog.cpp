/*
 * Asks for the account number and password, sends the deletion to the server and, once that
 * succeeds, logs the device out. The constructor builds the form and ties the delete button to
 * remove(), which checks both fields, holds the session lock back and awaits the request. _busy is
 * the shared state: it stops a second remove(), makes reject() do nothing and decides through
 * _show() how the buttons look. The dialog may be gone after either await, so what follows touches
 * it only behind the alive check.
 */
#include "features/settings/delete_account_dialog.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "ui/theme.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/dialog_buttons.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/spinner.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

QJsonObject deleteBody(const QString &account, const QString &password)
{
    return QJsonObject{{u"action"_s, u"delete_account"_s},
                       {u"confirm_account"_s, account},
                       {u"password"_s, password}};
}

// Both the field's label and the check in remove() take the number from here, so what the owner is
// asked to type and what it is compared with have one source.
QString expectedAccount(AppServices &s)
{
    const auto &account = s.session().account();
    return account ? account->accountNumber().value_or(QString()) : QString();
}

} // namespace

DeleteAccountDialog::DeleteAccountDialog(AppServices &services, QWidget *context)
    : ui::ModalDialog(context, ui::ModalDialog::Placement::center, 480), _services(services)
{
    setObjectName(u"deleteAccountDialog"_s);
    body()->addWidget(icons::label(icons::warning, 36, tone::red, surface()), 0, Qt::AlignHCenter);
    auto *title = ui::label(u"هل ترغب حقاً بحذف حسابك؟"_s, textRole::titleLarge, surface());
    title->setAlignment(Qt::AlignCenter);
    body()->addWidget(title);

    auto *scroll = new QScrollArea(surface());
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setProperty("transparent", true);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(ui::label(u"هذا الإجراء نهائي. كل بيانات منشأتك تنحذف ولا يمكن استرجاعها."_s, textRole::body, content));
    auto *vat = ui::label(u"تنبيه: نظام ضريبة القيمة المضافة يلزم المنشآت بحفظ الفواتير 6 سنوات — نزّل نسخة من فواتيرك (من الموقع) قبل الحذف."_s,
                          textRole::bodySmall, content);
    vat->setStyleSheet(u"background-color: rgba(199, 124, 14, 0.14); border-radius: 10px; padding: 10px;"_s);
    col->addWidget(vat);
    // Counted once, when the dialog is built; the warning doesn't follow invoices that are
    // uploaded or added while it is open.
    const int pending = services.sales().pendingCount();
    if (pending > 0) {
        auto *lost = ui::label(u"فيه "_s + QString::number(pending) + u" فاتورة بالجهاز ما انرفعت وبتنحذف."_s, textRole::bodySmall, content);
        lost->setObjectName(u"pendingWarning"_s);
        lost->setStyleSheet(u"color: %1;"_s.arg(tone::red.name()));
        col->addWidget(lost);
    }
    _accountField = new LabeledField({.label = u"اكتب رقم الحساب "_s + expectedAccount(services) + u" للتأكيد"_s,
                                      .keyboard = LabeledField::Keyboard::number,
                                      .ltr = true},
                                     content);
    _accountField->setObjectName(u"confirmAccount"_s);
    col->addWidget(_accountField);
    _passwordField = new LabeledField({.label = u"كلمة المرور"_s, .keyboard = LabeledField::Keyboard::password, .ltr = true,
                                       .obscure = true},
                                      content);
    _passwordField->setObjectName(u"password"_s);
    col->addWidget(_passwordField);
    // Starts hidden, and error() relies on that: hidden means there is no error, whatever text the
    // label still holds.
    _error = ui::label(QString(), textRole::bodySmall, content);
    _error->setObjectName(u"deleteError"_s);
    _error->setStyleSheet(u"color: %1;"_s.arg(tone::red.name()));
    _error->hide();
    col->addWidget(_error);
    // The scroll area takes ownership of the content, which was created without a parent. It is
    // handed over after its layout is filled, as QScrollArea expects.
    scroll->setWidget(content);
    body()->addWidget(scroll, 1);

    // The confirm button must not close the dialog by itself: the click starts remove(), which
    // accepts only after the server has deleted the account.
    const ui::DialogButtons buttons = ui::addDialogButtons(this, {.ok = u"نعم، احذف حسابي نهائياً"_s,
                                                                 .okName = u"confirmDelete"_s,
                                                                 .cancelName = u"cancelDelete"_s,
                                                                 .danger = true,
                                                                 .okAccepts = false});
    _cancel = buttons.cancel;
    _delete = buttons.ok;
    // The spinner sits in a layout on the button itself, so it takes the place of the label that
    // _show() blanks. _show() finds it by its object name, so the two strings must stay the same.
    auto *spin = new QHBoxLayout(_delete);
    auto *spinner = new ui::Spinner(18, QColor(Qt::white), _delete);
    spinner->setObjectName(u"deleteSpinner"_s);
    spin->addWidget(spinner, 0, Qt::AlignCenter);
    spinner->hide();
    connect(_delete, &QPushButton::clicked, this,
            [this] { background::spawn(u"account deletion"_s, this, [this] { return remove(); }); });
}

std::optional<QString> DeleteAccountDialog::error() const
{
    // isHidden() reports only an explicit hide(), unlike !isVisible(), so an error is returned
    // even while the dialog itself is not on screen.
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

// Brings the buttons in line with _busy. It has to be called after a change of the flag, as
// nothing else updates them.
void DeleteAccountDialog::_show()
{
    _cancel->setEnabled(!_busy);
    _delete->setEnabled(!_busy);
    _delete->setText(_busy ? QString() : u"نعم، احذف حسابي نهائياً"_s);
    _delete->findChild<ui::Spinner *>(u"deleteSpinner"_s)->setVisible(_busy);
}

// Runs in a fixed order: check the fields, mark as busy, hold the lock, ask the server, log out if
// it deleted the account, release the lock, then report a failure. A failed check returns before
// anything is held.
QCoro::Task<> DeleteAccountDialog::remove()
{
    if (_busy)
        co_return;
    auto alive = ui::alive(this);
    // Spaces around the number are forgiven, so " 1001 " matches "1001". The password is taken
    // exactly as typed, since spaces can be part of it.
    const QString typed = _accountField->text().trimmed();
    if (typed != expectedAccount(_services)) {
        _error->setText(u"اكتب رقم الحساب بشكل صحيح للتأكيد"_s);
        _error->show();
        co_return;
    }
    const QString password = _passwordField->text();
    if (password.isEmpty()) {
        _error->setText(u"اكتب كلمة المرور"_s);
        _error->show();
        co_return;
    }
    // Set before the first co_await, so a second click or an Escape during the request already
    // finds it.
    _busy = true;
    _error->hide();
    _show();
    // Once asked, the server's answer decides what this device keeps: no dismissal closes the dialog
    // and no lock covers it until the answer is in.
    AppServices &services = _services;
    // Each path from here reaches releaseLock(): both awaits sit in blocks that catch everything,
    // and there is no co_return in between. Keep it so, or the lock stays held. The services are
    // reached through a local reference because the dialog's own member is gone if the dialog is
    // destroyed.
    services.session().holdLock();
    std::exception_ptr failure;
    bool deleted = false;
    try {
        const QJsonObject body = deleteBody(typed, password);
        co_await services.api().callFunction(u"account-manage"_s, body, true, std::chrono::seconds(60));
        // Reached only if the call didn't throw. The flag keeps a failed request, after which the
        // device must keep its data, apart from a logout that fails later.
        deleted = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (deleted) {
        // The business is gone from the server: the device forgets it, whatever became of the dialog.
        if (alive) {
            _busy = false;
            accept();
        }
        // Runs even when the dialog no longer exists. A failure here ends up in the same variable
        // as a failed request, but the account is already deleted by then.
        try {
            co_await services.session().logout(true);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    services.session().releaseLock();
    // After a failed request the dialog is still open with its fields as they were, so the owner
    // can correct them and try again once _show() has enabled the buttons.
    if (failure && alive) {
        _error->setText(friendlyError(failure));
        _error->show();
    }
    if (alive) {
        _busy = false;
        _show();
    }
}

void DeleteAccountDialog::reject()
{
    // Only this way out is guarded; remove() closes the dialog through accept(), which doesn't
    // pass here.
    if (!_busy)
        ui::ModalDialog::reject();
}
