#include "printing/receipt_labels.h"

using namespace Qt::StringLiterals;

QString paymentMethodLabel(PaymentMethod m)
{
    switch (m) {
    case PaymentMethod::cash: return u"نقدي"_s;
    case PaymentMethod::card: return u"بطاقة"_s;
    case PaymentMethod::mada: return u"مدى"_s;
    case PaymentMethod::applePay: return u"Apple Pay"_s;
    case PaymentMethod::stcPay: return u"STC Pay"_s;
    case PaymentMethod::transfer: return u"تحويل"_s;
    case PaymentMethod::mixed: return u"مختلط"_s;
    case PaymentMethod::online: return u"أونلاين"_s;
    case PaymentMethod::credit: return u"آجل"_s;
    }
    return paymentMethodKey(m);
}

QString paymentMethodLabel(const QString &word)
{
    const std::optional<PaymentMethod> m = paymentMethodOf(word);
    return m ? paymentMethodLabel(*m) : word;
}

QString orderTypeLabel(OrderType t)
{
    switch (t) {
    case OrderType::dineIn: return u"محلي"_s;
    case OrderType::takeaway: return u"سفري"_s;
    case OrderType::delivery: return u"توصيل"_s;
    case OrderType::retail: return u"بيع مباشر"_s;
    case OrderType::service: return u"خدمة"_s;
    case OrderType::carWash: return u"غسيل سيارة"_s;
    case OrderType::online: return u"أونلاين"_s;
    }
    return orderTypeKey(t);
}

QString orderTypeLabel(const QString &word)
{
    const std::optional<OrderType> t = orderTypeOf(word);
    return t ? orderTypeLabel(*t) : word;
}

const LabelTable vatCategoryShortLabels{
    {"S", "15%"},
    {"Z", "صفري"},
    {"E", "معفى"},
    {"O", "خارج النطاق"},
};
