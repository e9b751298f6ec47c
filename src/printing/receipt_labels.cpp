/*
 * Fixed lookup tables that turn the codes for payment method, VAT category and order type into
 * display text. Payment and order keys are taken from their enums, so a renamed key is followed
 * here.
 */
#include "printing/receipt_labels.h"

#include "data/sale_choices.h"

using namespace Qt::StringLiterals;

const LabelTable paymentMethodLabels{{
    {paymentMethodKey(PaymentMethod::cash), u"نقدي"_s},
    {paymentMethodKey(PaymentMethod::card), u"بطاقة"_s},
    {paymentMethodKey(PaymentMethod::mada), u"مدى"_s},
    {paymentMethodKey(PaymentMethod::applePay), u"Apple Pay"_s},
    {paymentMethodKey(PaymentMethod::stcPay), u"STC Pay"_s},
    {paymentMethodKey(PaymentMethod::transfer), u"تحويل"_s},
    {paymentMethodKey(PaymentMethod::mixed), u"مختلط"_s},
    {paymentMethodKey(PaymentMethod::online), u"أونلاين"_s},
    {paymentMethodKey(PaymentMethod::credit), u"آجل"_s},
}};

// Keyed by the category's letter. The 15% here is written out a second time in the VAT row of
// drawTotals, so a change of rate has to touch both.
const LabelTable vatCategoryShortLabels{
    {"S", "15%"},
    {"Z", "صفري"},
    {"E", "معفى"},
    {"O", "خارج النطاق"},
};

const LabelTable orderTypeLabels{{
    {orderTypeKey(OrderType::dineIn), u"محلي"_s},
    {orderTypeKey(OrderType::takeaway), u"سفري"_s},
    {orderTypeKey(OrderType::delivery), u"توصيل"_s},
    {orderTypeKey(OrderType::retail), u"بيع مباشر"_s},
    {orderTypeKey(OrderType::service), u"خدمة"_s},
    {orderTypeKey(OrderType::carWash), u"غسيل سيارة"_s},
    {orderTypeKey(OrderType::online), u"أونلاين"_s},
}};
