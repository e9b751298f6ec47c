#pragma once
// The closed choices of a sale at the till, and the words they are stored and sent as.
#include <QString>
#include <optional>

enum class PaymentMethod { cash, mada, card, transfer };
enum class OrderType { dineIn, takeaway, delivery };
enum class DiscountType { amount, percent };

// "cash", "mada", "card", "transfer".
QString paymentMethodKey(PaymentMethod m);
std::optional<PaymentMethod> paymentMethodOf(const QString &key);

// "dine_in", "takeaway", "delivery".
QString orderTypeKey(OrderType t);
std::optional<OrderType> orderTypeOf(const QString &key);

// "amount", "percent".
QString discountTypeKey(DiscountType t);
std::optional<DiscountType> discountTypeOf(const QString &key);

// The invoice discount as the operator entered it: riyals including VAT, or a percentage.
struct DiscountEntry {
    DiscountType type = DiscountType::amount;
    double value = 0;

    bool operator==(const DiscountEntry &) const = default;
};
