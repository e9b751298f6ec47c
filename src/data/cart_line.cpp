/*
 * Builds cart lines from products and switches them between free and paid.
 */
#include "data/cart_line.h"

#include "core/format.h"
#include "data/product.h"

using namespace Qt::StringLiterals;

CartLine CartLine::of(const Product &p, int qty)
{
    CartLine l;
    l.productId = p.id;
    l.name = p.displayName;
    l.unit = l.base = p.unit();
    l.qty = qty;
    return l;
}

void CartLine::setFree(bool b)
{
    free = b;
    // base is left untouched here, so switching free off can bring the product's price back.
    unit = b ? UnitPrice{0, base.taxRate, base.vatCategory, base.vatExemptionCode} : base;
}

QString CartLine::tooManyText()
{
    return u"الكمية في السطر الواحد لا تتجاوز "_s + ltr(QString::number(maxQty));
}
