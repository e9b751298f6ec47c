#pragma once
// A small cart for the tests of the sale road.
#include "core/pricing.h"
#include "services/sales_service.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

inline CartLine cartLine(const QString &id, double price, int qty, const QString &cat = u"S"_s)
{
    CartLine l;
    l.productId = id;
    l.name = u"صنف "_s + id;
    l.base = unitPrice(price, true, cat, std::nullopt);
    l.unit = l.base;
    l.qty = qty;
    return l;
}

inline CheckoutInput checkout(const QString &branch, bool company = false)
{
    CheckoutInput in;
    in.lines = {cartLine(u"p1"_s, 11.50, 2), cartLine(u"p2"_s, 5.00, 1, u"Z"_s)};
    in.paymentMethod = PaymentMethod::cash;
    in.discount = 1.00;
    in.discountType = DiscountType::amount;
    in.amountPaid = 50.0;
    in.orderType = OrderType::takeaway;
    in.cashierName = u"ريم"_s;
    in.branchId = branch;
    in.isB2b = company;
    return in;
}

inline Seller testSeller()
{
    QJsonObject m;
    m.insert(u"name"_s, u"مقهى السحابة"_s);
    m.insert(u"vat_number"_s, u"310123456700003"_s);
    return Seller::from(m);
}
