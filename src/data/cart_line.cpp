#include "data/cart_line.h"

#include "core/format.h"

using namespace Qt::StringLiterals;

void CartLine::setFree(bool b)
{
    free = b;
    unit = b ? UnitPrice{0, base.taxRate, base.vatCategory, base.vatExemptionCode} : base;
}

QString CartLine::tooManyText()
{
    return u"الكمية في السطر الواحد لا تتجاوز "_s + ltr(QString::number(maxQty));
}
