/*
 * Builds the same small checkout and seller for each test that makes a sale, so the tests agree on
 * the cart and differ only in branch, buyer type or stock. The lines are priced through the real
 * pricing code, not by hand. The functions are inline because several test programs include them.
 */
#pragma once
// A small cart for the tests of the sale road.
#include "core/pricing.h"
#include "services/sales_service.h"

#include <QJsonObject>

inline CartLine cartLine(const QString &id, double price, int qty, VatCategory cat = VatCategory::standard)
{
    CartLine l;
    l.productId = id;
    l.name = QStringLiteral("صنف ") + id;
    // Priced without an override, so the unit price starts out equal to the base price.
    l.base = unitPrice(price, true, cat, std::nullopt);
    l.unit = l.base;
    l.qty = qty;
    return l;
}

inline CheckoutInput checkout(const QString &branch, bool company = false)
{
    CheckoutInput in;
    // One standard and one zero-rated line, so both VAT categories are covered. At the prices
    // entered they come to 2 x 11.50 + 5.00 = 28.00, before the discount of 1.00.
    in.lines = {cartLine(QStringLiteral("p1"), 11.50, 2), cartLine(QStringLiteral("p2"), 5.00, 1, VatCategory::zero)};
    in.paymentMethod = PaymentMethod::cash;
    in.discount = 1.00;
    in.discountType = DiscountType::amount;
    in.amountPaid = 50.0;
    in.orderType = OrderType::takeaway;
    in.cashierName = QStringLiteral("ريم");
    in.branchId = branch;
    in.isB2b = company;
    return in;
}

// The same cart, its two products tracked in stock: p1 taken twice (2 and 1), p2 once.
inline CheckoutInput stockedCheckout(const QString &branch)
{
    CheckoutInput in = checkout(branch);
    in.stock = {{QStringLiteral("p1"), 2}, {QStringLiteral("p2"), 1}, {QStringLiteral("p1"), 1}};
    return in;
}

inline Seller testSeller()
{
    QJsonObject m;
    m.insert(QStringLiteral("name"), QStringLiteral("مقهى السحابة"));
    m.insert(QStringLiteral("vat_number"), QStringLiteral("310123456700003"));
    return Seller::from(m);
}
