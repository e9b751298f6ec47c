/*
 * Builds the card for locking, signing out and account deletion, and runs the dialogs behind it.
 * rebuild() draws everything from the current session, and the account's role decides whether the
 * last button deletes the business or writes to support. Signing out first looks at the invoices
 * still waiting on this device: with some pending the user gets only an explanation, and the
 * session is ended only with none pending and after a confirmation. The flows that wait for a
 * dialog are coroutines started in the background.
 */
#include "features/settings/security_card.h"

#include "app/app_services.h"
#include "core/background.h"
#include "ui/theme.h"
#include "features/settings/delete_account_dialog.h"
#include "features/settings/site_links.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/confirm.h"
#include "ui/icons.h"
#include "ui/modal_dialog.h"
#include "ui/section_title.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

bool isOwner(AppServices &s)
{
    // With no account in the session this is false, so the card then shows the request to support
    // instead of the deletion.
    const auto &account = s.session().account();
    return account && account->role() == u"owner"_s;
}

// Only builds the dialog. The caller shows it and disposes of it afterwards. `pending` is the
// number of invoices named in the text.
ui::ModalDialog *makeCannotLeave(QWidget *context, int pending)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 420);
    d->setObjectName(u"cannotLeaveDialog"_s);
    d->body()->addWidget(ui::label(u"ما تقدر تطلع الحين"_s, textRole::titleLarge, d->surface()));
    auto *text = ui::label(u"فيه "_s + QString::number(pending) +
                               u" فاتورة بالجهاز ما انرفعت للسيرفر والهيئة. اتصل بالإنترنت واضغط \"مزامنة الآن\" وبعدها اطلع — حتى ما تضيع الفواتير."_s,
                           textRole::body, d->surface());
    text->setObjectName(u"cannotLeaveText"_s);
    d->body()->addWidget(text);
    auto *ok = new QPushButton(u"حسناً"_s, d->surface());
    ok->setObjectName(u"cannotLeaveOk"_s);
    // The button only closes the dialog; nothing is uploaded or signed out from here.
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->body()->addWidget(ok, 0, Qt::AlignLeft);
    return d;
}

} // namespace

SecurityCard::SecurityCard(AppServices &services, QWidget *parent) : ui::Card({}, parent), _services(services)
{
    setObjectName(u"securityCard"_s);
    rebuild();
}

void SecurityCard::rebuild()
{
    const Theme &th = currentTheme();
    const bool owner = isOwner(_services);
    // The content is made anew each time instead of being updated, because the note, the button
    // and its action all depend on the role, which may differ since the last drawing.
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new ui::SectionTitle({.title = u"الأمان"_s, .icon = icons::shield}, content));
    auto *auto_ = ui::label(u"النظام يقفل تلقائياً بعد 30 دقيقة بدون استخدام ويطلب رمز PIN."_s, textRole::bodySmall, content);
    ui::setMuted(auto_);
    col->addWidget(auto_);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *lock = new QPushButton(icons::icon(icons::lock, th.colors.primary, 18), u"قفل الآن"_s, content);
    lock->setObjectName(u"lockNow"_s);
    lock->setProperty("variant", u"outlined"_s);
    connect(lock, &QPushButton::clicked, this, [this] { _services.session().lock(); });
    auto *out = new QPushButton(icons::icon(icons::logout, th.colors.primary, 18), u"تسجيل الخروج"_s, content);
    out->setObjectName(u"signOut"_s);
    out->setProperty("variant", u"outlined"_s);
    connect(out, &QPushButton::clicked, this,
            [this] { background::spawn(u"sign-out"_s, this, [this] { return _logout(); }); });
    buttons->addWidget(lock, 1);
    buttons->addWidget(out, 1);
    col->addLayout(buttons);
    col->addWidget(ui::divider(content));
    auto *heading = new QLabel(u"حذف الحساب"_s, content);
    heading->setStyleSheet(u"color: %1; font-weight: 900;"_s.arg(tone::red.name()));
    col->addWidget(heading);
    auto *explain = ui::label(owner ? u"يحذف المنشأة وكل الفروع والمنتجات والفواتير والعملاء وحسابات الموظفين نهائياً — ولا يمكن استرجاعها."_s
                                    : u"حسابك تابع لمنشأة، وحذفه يتم من مالك المنشأة (إدارة الموظفين). تقدر تطلب الحذف من الدعم الفني أيضاً."_s,
                              textRole::bodySmall, content);
    explain->setObjectName(u"deletionNote"_s);
    ui::setMuted(explain);
    col->addWidget(explain);
    auto *action = new QPushButton(content);
    action->setProperty("variant", u"text"_s);
    // The two branches give the button different object names as well as different actions, so
    // code that looks it up by name must know the role.
    if (owner) {
        action->setObjectName(u"deleteAccount"_s);
        action->setText(u"حذف الحساب نهائياً"_s);
        action->setIcon(icons::icon(icons::deleteForever, tone::red, 18));
        action->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(tone::red.name()));
        connect(action, &QPushButton::clicked, this,
                [this] { background::spawn(u"account deletion"_s, this, [this] { return _deleteAccount(); }); });
    } else {
        action->setObjectName(u"requestDeletion"_s);
        action->setText(u"طلب حذف حسابي"_s);
        action->setIcon(icons::icon(icons::mail, th.colors.primary, 18));
        connect(action, &QPushButton::clicked, this, [this] { _requestDeletion(); });
    }
    auto *actionRow = new QHBoxLayout;
    actionRow->addWidget(action);
    actionRow->addStretch(1);
    col->addLayout(actionRow);
    setChild(content);
}

QCoro::Task<> SecurityCard::_logout()
{
    auto alive = ui::alive(this);
    // Counted when the button is pressed, not when the card is drawn. Signing out clears the
    // business data from this device, so invoices not yet uploaded must block it: with 3 pending
    // the dialog says 3 and the session stays open.
    const int pending = _services.sales().pendingCount();
    if (pending == 0) {
        // Named locals stay in the coroutine frame while the confirmation is open.
        const QString title = u"تسجيل الخروج"_s;
        const QString message = u"يمسح بيانات المنشأة من هذا الجهاز ويرجعك لشاشة الدخول."_s;
        const QString label = u"خروج"_s;
        const bool yes = co_await confirm(this, title, message, label, true);
        // The card may be gone by the time the user answers. `alive` must be checked before
        // `_services`, which is reached through the card.
        if (yes && alive)
            co_await _services.session().logout();
        co_return;
    }
    // The dialog can be destroyed while it is open, for example together with its parent. QPointer
    // then turns null, and the check below avoids a second deletion.
    QPointer<ui::ModalDialog> d = makeCannotLeave(this, pending);
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}

QCoro::Task<> SecurityCard::_deleteAccount()
{
    // Same ownership as in _logout: the dialog is made here, and deleted here once closed unless
    // it is already gone. The deletion itself is left to the dialog.
    QPointer<DeleteAccountDialog> d = new DeleteAccountDialog(_services, this);
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}

void SecurityCard::_requestDeletion()
{
    const auto &account = _services.session().account();
    // Without an account or an e-mail address the text is empty, and the message is still opened
    // with just the label.
    const QString email = account ? account->email().value_or(QString()) : QString();
    settings::mailSupport(this, u"طلب حذف حساب"_s, u"البريد: "_s + email);
}
