/*
 * Turns the till's cart into a recorded sale and sees it through to the done dialog. The refusal
 * check, the order type and the checkout input are worked out by plain functions from the state
 * passed in, and the coroutine strings them together: refuse, take cash, record, print, show the
 * result. The busy flag spans the time from the checks to the end of recording. After a wait, the
 * coroutine checks that the screen, and where needed the state, still exist before it touches
 * them.
 */
#include "features/pos/till_checkout.h"

#include "app/app_services.h"
#include "app/checkout.h"
#include "core/api.h"
#include "core/background.h"
#include "features/pos/cash_sheet.h"
#include "features/pos/pos_state.h"
#include "features/pos/sale_done_dialog.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/snack.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tillCheckout {

QString refusalText(Refusal r)
{
    switch (r) {
    case Refusal::discount:
        return u"الخصم لازم يكون أقل من إجمالي الفاتورة"_s;
    case Refusal::companyOffline:
        return u"فاتورة الشركة تحتاج إنترنت (تُعتمد من الهيئة لحظياً)"_s;
    case Refusal::unregistered:
        return u"أول تشغيل للجهاز يحتاج إنترنت لتسجيله — اتصل ثم اضغط مزامنة"_s;
    case Refusal::deliveryAddress:
        break;
    }
    return u"اكتب عنوان التوصيل"_s;
}

std::optional<Refusal> refusal(const PosState &state, BusinessProfile::Profile profile, bool online, bool registered)
{
    // The sign of a refused discount is a value above 0 that yet comes to an amount of 0.
    if (state.discount().value > 0 && state.discountAmount() == 0)
        return Refusal::discount;
    if (state.buyer() && !online)
        return Refusal::companyOffline;
    if (!registered)
        return Refusal::unregistered;
    // Blanks at the ends do not count: " ab " has 2 characters and is refused, "abc" passes.
    if (profile == BusinessProfile::Profile::food && state.orderType() == OrderType::delivery &&
        state.address().trimmed().size() < 3)
        return Refusal::deliveryAddress;
    return std::nullopt;
}

OrderType orderTypeSent(BusinessProfile::Profile profile, OrderType chosen)
{
    switch (profile) {
    case BusinessProfile::Profile::food:
        return chosen;
    case BusinessProfile::Profile::beauty:
    case BusinessProfile::Profile::pro:
        return OrderType::service;
    case BusinessProfile::Profile::retail:
        break;
    }
    return OrderType::retail;
}

CheckoutInput input(const PosState &state, BusinessProfile::Profile profile, std::optional<double> amountPaid,
                    std::optional<QString> cashierName, std::optional<QString> branchId)
{
    const bool food = profile == BusinessProfile::Profile::food;
    CheckoutInput in;
    // The state may still hold a table or an address from another choice of order type; these
    // conditions keep it out of the sale.
    if (food && state.orderType() == OrderType::dineIn)
        in.tableNumber = state.table();
    if (food && state.orderType() == OrderType::delivery)
        in.deliveryAddress = state.address();
    in.lines = state.cart();
    in.paymentMethod = state.payment();
    in.discount = state.discountAmount();
    in.discountType = state.discount().type;
    // A company buyer takes precedence over a loyalty customer, and only the buyer makes the sale
    // a company one.
    in.customer = state.buyer() ? state.buyer() : state.loyalty();
    in.isB2b = state.buyer().has_value();
    in.amountPaid = amountPaid;
    in.orderType = orderTypeSent(profile, state.orderType());
    in.cashierName = std::move(cashierName);
    in.branchId = std::move(branchId);
    return in;
}

QCoro::Task<> run(QWidget *screen, AppServices &services, PosState &state, std::function<void()> done)
{
    // The busy test is what stops a second press while an earlier run is still taking cash or
    // recording.
    if (state.cart().isEmpty() || state.busy())
        co_return;
    // Screen and state are watched separately, as either may go during a wait. The services are
    // held by plain pointer and have to outlive the whole run.
    auto alive = ui::alive(screen);
    QPointer<PosState> guard(&state);
    AppServices *app = &services;
    const BusinessProfile::Profile profile = app->business().profile();
    if (const std::optional<Refusal> refused =
            refusal(state, profile, app->connectivity().online(), app->device().registered())) {
        showSnack(screen, refusalText(*refused), true);
        if (*refused == Refusal::unregistered)
            background::spawn(u"registering sync"_s, [app]() -> QCoro::Task<> { co_await app->syncNow(false, true); });
        co_return;
    }

    // Busy from here, so a second checkout cannot start while the cash sheet is open.
    state.setBusy(true);
    // Copies taken before the wait, to compare with the cart once the cash sheet has closed.
    const DocTotals due = state.totals();
    const QList<CartLine> sold = state.cart();
    // Stays empty for payments other than cash.
    std::optional<double> paid;
    if (state.payment() == PaymentMethod::cash) {
        paid = co_await askCash(screen, due.total);
        if (!alive || !guard)
            co_return;
        // The cash sheet was cancelled: the cart stays as it is and the till is released.
        if (!paid) {
            state.setBusy(false);
            co_return;
        }
        // The sale records what the sheet showed, or nothing: a cart that changed meanwhile is not sold.
        if (state.cart() != sold || state.totals().total != due.total) {
            state.setBusy(false);
            showSnack(screen, u"تغيّرت السلة أثناء الدفع — اضغط إتمام الدفع من جديد"_s, true);
            co_return;
        }
    }

    Checkout road(*app);
    std::optional<Sale> sale;
    std::optional<QString> failure;
    try {
        const std::optional<Operator> &op = app->session().activeOperator();
        CheckoutInput in = input(state, profile, paid, op ? std::optional<QString>(op->displayName()) : std::nullopt,
                                 app->branchId());
        // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
        std::function<void(const Sale &)> recorded = [&sale, guard](const Sale &created) {
            sale = created;
            if (guard)
                guard->clearSale();
        };
        co_await road.record(std::move(in), std::move(recorded));
    } catch (...) {
        // Only the text is kept here: the message has to wait for the check that the screen is
        // still there.
        failure = friendlyError(std::current_exception());
    }
    if (!alive || !guard)
        co_return;
    if (failure)
        showSnack(screen, *failure, true);
    state.setBusy(false);
    // A failure alone does not end the run: if the sale was created before the error, printing and
    // the done dialog still follow.
    if (!sale)
        co_return;

    // The receipt goes first, and the kitchen print follows even if the receipt failed or the
    // screen has closed; only the messages depend on the screen.
    const ActionResult receipt = co_await road.printReceipt(*sale);
    if (!receipt && alive)
        showSnack(screen, receipt.text(), true);
    const ActionResult kitchen = co_await road.printKitchen(*sale);
    if (!alive)
        co_return;
    if (!kitchen)
        showSnack(screen, kitchen.text(), true);
    co_await showSaleDone(screen, *app, *sale);
    if (alive && done)
        done();
}

} // namespace tillCheckout
