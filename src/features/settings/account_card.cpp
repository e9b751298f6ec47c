#include "features/settings/account_card.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "ui/theme.h"
#include "features/auth/branch_dialog.h"
#include "features/settings/setting_row.h"
#include "services/catalog_service.h"
#include "services/connectivity_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/icons.h"
#include "ui/section_title.h"
#include "ui/snack.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString t(const char *s)
{
    return QString::fromUtf8(s);
}

QString pendingFirst(int count)
{
    return t("ارفع الفواتير المعلّقة (") + QString::number(count) + t(") أولاً قبل تغيير الفرع");
}

QString needsInternet()
{
    return t("تغيير الفرع يحتاج إنترنت");
}

} // namespace

AccountCard::AccountCard(AppServices &services, QWidget *parent) : TCard({}, parent), _services(services)
{
    setObjectName(QStringLiteral("accountCard"));
    rebuild();
}

void AccountCard::rebuild()
{
    const Theme &th = currentTheme();
    const auto &account = _services.session().account();
    const auto &op = _services.session().activeOperator();
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(new SectionTitle({.title = t("الحساب"), .icon = icons::store}, content));
    col->addSpacing(6);
    col->addWidget(settings::row(t("المنشأة"), account ? account->name() : t("—"), false, QStringLiteral("accountName"), content));
    if (account && account->json.contains(QLatin1String("account_number")))
        col->addWidget(settings::row(t("رقم الحساب"), account->accountNumber().value_or(QString()), true,
                                     QStringLiteral("accountNumber"), content));
    if (account && account->json.contains(QLatin1String("email")) && op && op->role == QLatin1String("admin"))
        col->addWidget(settings::row(t("البريد"), account->email().value_or(QString()), true, QStringLiteral("accountEmail"), content));
    col->addWidget(settings::row(t("المستخدم الحالي"), op ? op->displayName() : t("—"), false, QStringLiteral("operatorName"), content));
    col->addSpacing(4);
    col->addWidget(ui::divider(content));

    const QList<Branch> &branches = _services.catalog().branches();
    const auto branchId = _services.branchId();
    QString branchName = t("—");
    for (const Branch &b : branches)
        if (branchId && b.id == *branchId) {
            branchName = b.name;
            break;
        }
    auto *branchRow = new QHBoxLayout;
    branchRow->setSpacing(8);
    branchRow->addWidget(icons::label(icons::store, th.px(20), th.colors.primary, content));
    auto *branch = new QLabel(t("فرع هذا الجهاز: ") + branchName, content);
    branch->setObjectName(QStringLiteral("branchText"));
    branch->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(th.px(13)));
    branch->setWordWrap(true);
    branchRow->addWidget(branch, 1);
    const bool bound = op && op->branchId.has_value();
    if (branches.size() >= 2 && !bound) {
        auto *change = new QPushButton(t("تغيير"), content);
        change->setObjectName(QStringLiteral("changeBranch"));
        change->setProperty("variant", QStringLiteral("text"));
        connect(change, &QPushButton::clicked, this,
                [this] { background::spawn(QStringLiteral("branch change"), [this] { return _changeBranch(); }); });
        branchRow->addWidget(change);
    }
    col->addLayout(branchRow);
    if (bound) {
        auto *note = ui::label(t("الموظف مربوط بفرع محدد من إدارة الموظفين."), textRole::bodySmall, content);
        note->setObjectName(QStringLiteral("boundNote"));
        ui::setMuted(note);
        col->addWidget(note);
    }
    setChild(content);
}

QCoro::Task<> AccountCard::_changeBranch()
{
    auto alive = ui::alive(this);
    const int pending = _services.sales().pendingCount();
    if (pending >= 1) {
        showSnack(this, pendingFirst(pending), true);
        co_return;
    }
    if (!_services.connectivity().online()) {
        showSnack(this, needsInternet(), true);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await chooseBranchDialog(this, _services);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive)
        showSnack(this, friendlyError(failure), true);
}
