/*
 * Computes the cart's gross, discount, document totals and line texts from the lines passed in,
 * keeping no state. Amounts are multiplied and summed as integer halalas and turned into riyals
 * last.
 */
#include "features/pos/cart_totals.h"

#include "core/format.h"

#include <cmath>

using namespace Qt::StringLiterals;

double cartGross(const QList<CartLine> &lines)
{
    int64_t h = 0;
    for (const CartLine &l : lines)
        h += l.unit.halalas * l.qty;
    return riyals(h);
}

double discountAmount(const DiscountEntry &entry, double gross)
{
    // Written as a negated comparison so that NaN is also treated as no discount.
    if (!(entry.value > 0) || !std::isfinite(entry.value))
        return 0;
    double d = 0;
    if (entry.type == DiscountType::percent) {
        d = percentDiscount(gross, entry.value);
    } else {
        // Tested before the conversion, so a huge typed amount never reaches toHalala.
        if (entry.value >= gross)
            return 0;
        d = riyals(toHalala(entry.value));
    }
    // This is the first check against the gross that a percentage meets.
    return toHalala(d) >= toHalala(gross) ? 0 : d;
}

DocTotals cartTotals(const QList<CartLine> &lines, double discount)
{
    QList<PriceLine> priced;
    priced.reserve(lines.size());
    for (const CartLine &l : lines)
        priced.append(PriceLine{l.qty, l.unit});
    return docTotals(priced, discount);
}

QString lineAmountText(const CartLine &line)
{
    if (line.free)
        return u"مجاني 🎁"_s;
    QString text = money(riyals(line.unit.halalas * line.qty), true);
    if (line.unit.vatCategory != VatCategory::standard)
        text += u" • "_s + vatCategoryShortLabel(line.unit.vatCategory);
    return text;
}
