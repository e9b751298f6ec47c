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

namespace {

QString t(const char *s)
{
    return QString::fromUtf8(s);
}

bool isOwner(AppServices &s)
{
    const auto &account = s.session().account();
    return account && account->role() == QStringLiteral("owner");
}

ui::ModalDialog *makeCannotLeave(QWidget *context, int pending)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 420);
    d->setObjectName(QStringLiteral("cannotLeaveDialog"));
    d->body()->addWidget(ui::label(t("ما تقدر تطلع الحين"), textRole::titleLarge, d->surface()));
    auto *text = ui::label(t("فيه ") + QString::number(pending) +
                               t(" فاتورة بالجهاز ما انرفعت للسيرفر والهيئة. اتصل بالإنترنت واضغط \"مزامنة الآن\" وبعدها اطلع — حتى ما تضيع الفواتير."),
                           textRole::body, d->surface());
    text->setObjectName(QStringLiteral("cannotLeaveText"));
    d->body()->addWidget(text);
    auto *ok = new QPushButton(t("حسناً"), d->surface());
    ok->setObjectName(QStringLiteral("cannotLeaveOk"));
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->body()->addWidget(ok, 0, Qt::AlignLeft);
    return d;
}

} // namespace

SecurityCard::SecurityCard(AppServices &services, QWidget *parent) : TCard({}, parent), _services(services)
{
    setObjectName(QStringLiteral("securityCard"));
    rebuild();
}

void SecurityCard::rebuild()
{
    const Theme &th = currentTheme();
    const bool owner = isOwner(_services);
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new SectionTitle({.title = t("الأمان"), .icon = icons::shield}, content));
    auto *auto_ = ui::label(t("النظام يقفل تلقائياً بعد 30 دقيقة بدون استخدام ويطلب رمز PIN."), textRole::bodySmall, content);
    ui::setMuted(auto_);
    col->addWidget(auto_);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *lock = new QPushButton(icons::icon(icons::lock, th.colors.primary, 18), t("قفل الآن"), content);
    lock->setObjectName(QStringLiteral("lockNow"));
    lock->setProperty("variant", QStringLiteral("outlined"));
    connect(lock, &QPushButton::clicked, this, [this] { _services.session().lock(); });
    auto *out = new QPushButton(icons::icon(icons::logout, th.colors.primary, 18), t("تسجيل الخروج"), content);
    out->setObjectName(QStringLiteral("signOut"));
    out->setProperty("variant", QStringLiteral("outlined"));
    connect(out, &QPushButton::clicked, this,
            [this] { background::spawn(QStringLiteral("sign-out"), [this] { return _logout(); }); });
    buttons->addWidget(lock, 1);
    buttons->addWidget(out, 1);
    col->addLayout(buttons);
    col->addWidget(ui::divider(content));
    auto *heading = new QLabel(t("حذف الحساب"), content);
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 900;").arg(tone::red.name()));
    col->addWidget(heading);
    auto *explain = ui::label(owner ? t("يحذف المنشأة وكل الفروع والمنتجات والفواتير والعملاء وحسابات الموظفين نهائياً — ولا يمكن استرجاعها.")
                                    : t("حسابك تابع لمنشأة، وحذفه يتم من مالك المنشأة (إدارة الموظفين). تقدر تطلب الحذف من الدعم الفني أيضاً."),
                              textRole::bodySmall, content);
    explain->setObjectName(QStringLiteral("deletionNote"));
    ui::setMuted(explain);
    col->addWidget(explain);
    auto *action = new QPushButton(content);
    action->setProperty("variant", QStringLiteral("text"));
    if (owner) {
        action->setObjectName(QStringLiteral("deleteAccount"));
        action->setText(t("حذف الحساب نهائياً"));
        action->setIcon(icons::icon(icons::deleteForever, tone::red, 18));
        action->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(tone::red.name()));
        connect(action, &QPushButton::clicked, this,
                [this] { background::spawn(QStringLiteral("account deletion"), [this] { return _deleteAccount(); }); });
    } else {
        action->setObjectName(QStringLiteral("requestDeletion"));
        action->setText(t("طلب حذف حسابي"));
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
    const int pending = _services.sales().pendingCount();
    if (pending == 0) {
        const QString title = t("تسجيل الخروج");
        const QString message = t("يمسح بيانات المنشأة من هذا الجهاز ويرجعك لشاشة الدخول.");
        const QString label = t("خروج");
        const bool yes = co_await confirm(this, title, message, label, true);
        if (yes && alive)
            co_await _services.session().logout();
        co_return;
    }
    QPointer<ui::ModalDialog> d = makeCannotLeave(this, pending);
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}

QCoro::Task<> SecurityCard::_deleteAccount()
{
    QPointer<DeleteAccountDialog> d = new DeleteAccountDialog(_services, this);
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}

void SecurityCard::_requestDeletion()
{
    const auto &account = _services.session().account();
    const QString email = account ? account->email().value_or(QString()) : QString();
    settings::mailSupport(this, t("طلب حذف حساب"), t("البريد: ") + email);
}
