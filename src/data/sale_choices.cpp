#include "data/sale_choices.h"

using namespace Qt::StringLiterals;

QString paymentMethodKey(PaymentMethod m)
{
    switch (m) {
    case PaymentMethod::cash: return u"cash"_s;
    case PaymentMethod::mada: return u"mada"_s;
    case PaymentMethod::card: return u"card"_s;
    case PaymentMethod::transfer: return u"transfer"_s;
    }
    return u"cash"_s;
}

std::optional<PaymentMethod> paymentMethodOf(const QString &key)
{
    for (PaymentMethod m : {PaymentMethod::cash, PaymentMethod::mada, PaymentMethod::card, PaymentMethod::transfer})
        if (paymentMethodKey(m) == key)
            return m;
    return std::nullopt;
}

QString orderTypeKey(OrderType t)
{
    switch (t) {
    case OrderType::dineIn: return u"dine_in"_s;
    case OrderType::takeaway: return u"takeaway"_s;
    case OrderType::delivery: return u"delivery"_s;
    }
    return u"takeaway"_s;
}

std::optional<OrderType> orderTypeOf(const QString &key)
{
    for (OrderType t : {OrderType::dineIn, OrderType::takeaway, OrderType::delivery})
        if (orderTypeKey(t) == key)
            return t;
    return std::nullopt;
}

QString discountTypeKey(DiscountType t)
{
    return t == DiscountType::percent ? u"percent"_s : u"amount"_s;
}

std::optional<DiscountType> discountTypeOf(const QString &key)
{
    if (key == u"percent"_s)
        return DiscountType::percent;
    if (key == u"amount"_s)
        return DiscountType::amount;
    return std::nullopt;
}
