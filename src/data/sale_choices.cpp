#include "data/sale_choices.h"

#include "data/word_table.h"

namespace {

constexpr std::pair<PaymentMethod, QStringView> paymentWords[] = {
    {PaymentMethod::cash, u"cash"},         {PaymentMethod::mada, u"mada"},
    {PaymentMethod::card, u"card"},         {PaymentMethod::transfer, u"transfer"},
    {PaymentMethod::applePay, u"applepay"}, {PaymentMethod::stcPay, u"stcpay"},
    {PaymentMethod::mixed, u"mixed"},       {PaymentMethod::online, u"online"},
    {PaymentMethod::credit, u"credit"},     {PaymentMethod::visa, u"visa"},
    {PaymentMethod::mastercard, u"mastercard"}, {PaymentMethod::platform, u"platform"},
};

constexpr std::pair<OrderType, QStringView> orderWords[] = {
    {OrderType::dineIn, u"dine_in"}, {OrderType::takeaway, u"takeaway"}, {OrderType::delivery, u"delivery"},
    {OrderType::retail, u"retail"},  {OrderType::service, u"service"},   {OrderType::carWash, u"car_wash"},
    {OrderType::online, u"online"},
};

constexpr std::pair<DiscountType, QStringView> discountWords[] = {
    {DiscountType::amount, u"amount"},
    {DiscountType::percent, u"percent"},
};

} // namespace

QString paymentMethodKey(PaymentMethod m) { return wordIn(paymentWords, m); }
std::optional<PaymentMethod> paymentMethodOf(const QString &key) { return valueIn(paymentWords, key); }

QString orderTypeKey(OrderType t) { return wordIn(orderWords, t); }
std::optional<OrderType> orderTypeOf(const QString &key) { return valueIn(orderWords, key); }

QString discountTypeKey(DiscountType t) { return wordIn(discountWords, t); }
std::optional<DiscountType> discountTypeOf(const QString &key) { return valueIn(discountWords, key); }
