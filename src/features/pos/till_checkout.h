#pragma once
// The till's checkout: its own checks and the cash sheet, then the sale's road (Checkout) with the cart
// cleared as soon as the sale exists, the printers' messages and the done dialog.
#include "data/sale_choices.h"
#include "services/business_profile.h"
#include "services/sales_service.h"

#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>

class AppServices;
class PosState;
class QWidget;

namespace tillCheckout {

// Why the cart cannot be sold now, checked in this order: a discount that is not below the gross, a
// company invoice while offline, an unregistered device (a sync with registration starts), a delivery
// without an address.
enum class Refusal { discount, companyOffline, unregistered, deliveryAddress };
std::optional<Refusal> refusal(const PosState &state, BusinessProfile::Profile profile, bool online, bool registered);
QString refusalText(Refusal r);

// The order type sent for the business profile: the chosen one for food, service for beauty and
// professional services, retail for retail.
OrderType orderTypeSent(BusinessProfile::Profile profile, OrderType chosen);

// The sale as the till hands it over; the table only for food dine-in, the address only for food delivery.
CheckoutInput input(const PosState &state, BusinessProfile::Profile profile, std::optional<double> amountPaid,
                    std::optional<QString> cashierName, std::optional<QString> branchId);

// Runs the checkout of the screen's cart. `screen` is the selling screen: once it is gone no message,
// dialog or state change follows (printing that started goes on). `done` runs after the done dialog
// closed, while the screen is still there.
QCoro::Task<> run(QWidget *screen, AppServices &services, PosState &state, std::function<void()> done = {});

} // namespace tillCheckout
