#include "data/cart_line.h"

void CartLine::setFree(bool b)
{
    free = b;
    unit = b ? UnitPrice{0, base.taxRate, base.vatCategory, base.vatExemptionCode} : base;
}
