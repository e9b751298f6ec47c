/*
 * Ties each payment method, order type and discount type to its stored word and, for most payment
 * methods and the order types, to the label people see. One table per enum serves both directions,
 * so a word is spelled in one place for writing and reading. Sales are stored and uploaded with
 * these words: changing one would stop saved records that hold the old word from being recognised.
 */
#include "data/sale_choices.h"

#include "core/word_table.h"

namespace {

// Labels as receipts, the orders screen, the dashboard and expenses show them; the methods without one
// show their word.
constexpr WordRow<PaymentMethod> paymentWords[] = {
    {PaymentMethod::cash, u"cash", u"نقدي"},
    {PaymentMethod::card, u"card", u"بطاقة"},
    {PaymentMethod::mada, u"mada", u"مدى"},
    {PaymentMethod::applePay, u"applepay", u"Apple Pay"},
    {PaymentMethod::stcPay, u"stcpay", u"STC Pay"},
    {PaymentMethod::transfer, u"transfer", u"تحويل"},
    {PaymentMethod::mixed, u"mixed", u"مختلط"},
    {PaymentMethod::online, u"online", u"أونلاين"},
    {PaymentMethod::credit, u"credit", u"آجل"},
    {PaymentMethod::visa, u"visa"},
    {PaymentMethod::mastercard, u"mastercard"},
    {PaymentMethod::platform, u"platform"},
};

// A new order type needs its row here, since both its word and its label are looked up in this
// table.
constexpr WordRow<OrderType> orderWords[] = {
    {OrderType::dineIn, u"dine_in", u"محلي"},
    {OrderType::takeaway, u"takeaway", u"سفري"},
    {OrderType::delivery, u"delivery", u"توصيل"},
    {OrderType::retail, u"retail", u"بيع مباشر"},
    {OrderType::service, u"service", u"خدمة"},
    {OrderType::carWash, u"car_wash", u"غسيل سيارة"},
    {OrderType::online, u"online", u"أونلاين"},
};

// Without labels, as only the word of a discount type is offered below.
constexpr WordRow<DiscountType> discountWords[] = {
    {DiscountType::amount, u"amount"},
    {DiscountType::percent, u"percent"},
};

} // namespace

QString paymentMethodKey(PaymentMethod m) { return wordOf(paymentWords, m); }
// None for a word outside the table; the caller chooses the fallback, as a Sale does with cash.
std::optional<PaymentMethod> paymentMethodOf(const QString &key) { return keyOf(paymentWords, key); }
QString paymentMethodLabel(const QString &key) { return labelOfWord(paymentWords, key); }
// Goes through the word so that both overloads share one lookup: visa, which has no label, gives
// visa either way.
QString paymentMethodLabel(PaymentMethod m) { return paymentMethodLabel(paymentMethodKey(m)); }

QString orderTypeKey(OrderType t) { return wordOf(orderWords, t); }
std::optional<OrderType> orderTypeOf(const QString &key) { return keyOf(orderWords, key); }
QString orderTypeLabel(const QString &key) { return labelOfWord(orderWords, key); }

QString discountTypeKey(DiscountType t) { return wordOf(discountWords, t); }
std::optional<DiscountType> discountTypeOf(const QString &key) { return keyOf(discountWords, key); }
