/*
 * Builds the settings card for the account, the current operator and this device's branch, and
 * runs the branch change behind its button. rebuild() reads the services afresh and makes new
 * content each time, so the card holds no copy of their state that could go stale. The button
 * spawns _changeBranch(), which turns the request down while invoices wait for upload or the
 * device is offline, and only then opens the branch dialog.
 */
#include "features/settings/account_card.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "ui/theme.h"
#include "features/auth/branch_dialog.h"
#include "features/settings/setting_row.h"
#include "services/business_profile.h"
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

using namespace Qt::StringLiterals;

namespace {

QString pendingFirst(int count)
{
    return u"ارفع الفواتير المعلّقة ("_s + QString::number(count) + u") أولاً قبل تغيير الفرع"_s;
}

QString needsInternet()
{
    return u"تغيير الفرع يحتاج إنترنت"_s;
}

} // namespace

AccountCard::AccountCard(AppServices &services, QWidget *parent) : ui::Card({}, parent), _services(services)
{
    setObjectName(u"accountCard"_s);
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
    col->addWidget(new ui::SectionTitle({.title = u"الحساب"_s, .icon = icons::store}, content));
    col->addSpacing(6);
    col->addWidget(settings::row(u"المنشأة"_s, account ? account->name() : u"—"_s, false, u"accountName"_s, content));
    // The row depends on the key being in the account's JSON, not on its value: a key that yields
    // no number still gives a row, with empty text.
    if (account && account->json.contains(u"account_number"_s))
        col->addWidget(settings::row(u"رقم الحساب"_s, account->accountNumber().value_or(QString()), true,
                                     u"accountNumber"_s, content));
    // The email is shown to an admin operator only; with no active operator the row is left out.
    if (account && account->json.contains(u"email"_s) && op && op->isAdmin())
        col->addWidget(settings::row(u"البريد"_s, account->email().value_or(QString()), true, u"accountEmail"_s, content));
    col->addWidget(settings::row(u"المستخدم الحالي"_s, op ? op->displayName() : u"—"_s, false, u"operatorName"_s, content));
    col->addSpacing(4);
    col->addWidget(ui::divider(content));

    const QList<Branch> &branches = _services.business().branches();
    const auto branchId = _services.branchId();
    QString branchName = u"—"_s;
    // The branch is found by id. The name stays "—" when the device has no branch yet or its id is
    // not in the loaded list.
    for (const Branch &b : branches)
        if (branchId && b.id == *branchId) {
            branchName = b.name;
            break;
        }
    auto *branchRow = new QHBoxLayout;
    branchRow->setSpacing(8);
    branchRow->addWidget(icons::label(icons::store, th.px(20), th.colors.primary, content));
    auto *branch = new QLabel(u"فرع هذا الجهاز: "_s + branchName, content);
    branch->setObjectName(u"branchText"_s);
    branch->setStyleSheet(u"font-size: %1px; font-weight: 700;"_s.arg(th.px(13)));
    branch->setWordWrap(true);
    branchRow->addWidget(branch, 1);
    // An operator with a branch of their own can't move the device: they get the note below in
    // place of the button. For others the button needs at least two branches, since with one there
    // is nothing to change to.
    const bool bound = op && op->branchId.has_value();
    if (branches.size() >= 2 && !bound) {
        auto *change = new QPushButton(u"تغيير"_s, content);
        change->setObjectName(u"changeBranch"_s);
        change->setProperty("variant", u"text"_s);
        connect(change, &QPushButton::clicked, this,
                [this] { background::spawn(u"branch change"_s, this, [this] { return _changeBranch(); }); });
        branchRow->addWidget(change);
    }
    col->addLayout(branchRow);
    if (bound) {
        auto *note = ui::label(u"الموظف مربوط بفرع محدد من إدارة الموظفين."_s, textRole::bodySmall, content);
        note->setObjectName(u"boundNote"_s);
        ui::setMuted(note);
        col->addWidget(note);
    }
    setChild(content);
}

QCoro::Task<> AccountCard::_changeBranch()
{
    // Taken before the first suspension, because the card may be destroyed while the dialog is
    // open.
    auto alive = ui::alive(this);
    // Pending invoices are checked before the connection, so a device that is offline with 3 of
    // them is told about the 3 invoices, not about the internet.
    const int pending = _services.sales().pendingCount();
    if (pending >= 1) {
        showSnack(this, pendingFirst(pending), true);
        co_return;
    }
    if (!_services.connectivity().online()) {
        showSnack(this, needsInternet(), true);
        co_return;
    }
    // The exception is kept and reported after the handler, and only if the card still exists,
    // since the message is shown on it.
    std::exception_ptr failure;
    try {
        co_await chooseBranchDialog(this, _services);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive)
        showSnack(this, friendlyError(failure), true);
}
