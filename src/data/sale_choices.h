#pragma once
// The closed choices of a sale, and the words they are stored and sent as. Code works with the enums;
// the words appear only where a record is read or written.
#include <QString>
#include <optional>

// The till offers cash, mada, card and transfer; the others come with sales made elsewhere and in the
// server's shift reports.
enum class PaymentMethod {
    cash, mada, card, transfer, applePay, stcPay, mixed, online, credit, visa, mastercard, platform
};
// The food till offers dine-in, takeaway and delivery; the other tills sell as retail or service.
enum class OrderType { dineIn, takeaway, delivery, retail, service, carWash, online };
enum class DiscountType { amount, percent };

// "cash", "mada", "card", "transfer", "applepay", "stcpay", "mixed", "online", "credit", "visa", "mastercard",
// "platform".
QString paymentMethodKey(PaymentMethod m);
std::optional<PaymentMethod> paymentMethodOf(const QString &key);
// The Arabic label of a method's word; a word without one is shown as it is.
QString paymentMethodLabel(const QString &key);
QString paymentMethodLabel(PaymentMethod m);

// "dine_in", "takeaway", "delivery", "retail", "service", "car_wash", "online".
QString orderTypeKey(OrderType t);
std::optional<OrderType> orderTypeOf(const QString &key);
// The Arabic label of an order type's word; an unknown word is shown as it is.
QString orderTypeLabel(const QString &key);

// "amount", "percent".
QString discountTypeKey(DiscountType t);
std::optional<DiscountType> discountTypeOf(const QString &key);

// The invoice discount as the operator entered it: riyals including VAT, or a percentage.
struct DiscountEntry {
    DiscountType type = DiscountType::amount;
    double value = 0;

    bool operator==(const DiscountEntry &) const = default;
};
