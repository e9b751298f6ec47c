/*
 * Prices an uploaded sale in two passes. The first checks the items in order and turns them into
 * SaleLine values, throwing at the first one it refuses, so no partly priced sale is returned. The
 * second builds the stored JSON lines from the unit price worked out here, never from totals the
 * client sent, and gathers the same price lines for docTotals, which gives the document totals and
 * the VAT groups of the breakdown.
 */
#include "sale_pricing.h"

#include "errors.h"

#include <QJsonObject>
#include <cmath>

namespace {

// Ten million riyals a line: far above any till, far below 64-bit trouble.
constexpr double kMaxAmount = 1e7;
// At both limits a line is 1,000,000 times 1e9 halalas, or 1e15, which a signed 64-bit integer
// holds.
constexpr qint64 kMaxQty = 1000000;

// A missing key, null or a number gives nullopt, and the key is then left out of the stored line;
// an empty string counts as given.
std::optional<QString> textOf(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

HttpError bad(const QString &message)
{
    return pgError(422, QStringLiteral("22023"), message);
}

// One line of an uploaded sale as checked.
struct SaleLine {
    QString productId; // empty when the line has none
    QString name;
    PriceLine price;
    bool free = false;
    std::optional<QString> specialistId;
    std::optional<QString> specialistName;
};

} // namespace

PricedSale priceSale(const QJsonArray &items, double discount)
{
    QList<SaleLine> lines;
    for (const QJsonValue &v : items) {
        if (!v.isObject())
            throw bad(QStringLiteral("items must be objects"));
        const QJsonObject o = v.toObject();
        SaleLine l;
        l.name = o.value(QLatin1String("name")).toString();
        if (l.name.trimmed().isEmpty())
            throw bad(QStringLiteral("item name is required"));
        // The NaN default makes a missing quantity or a string such as "2" fail the check below
        // instead of counting as 0.
        const double q = o.value(QLatin1String("quantity")).toDouble(std::nan(""));
        // 2.0 passes and 2.5 fails, as its truncated value is 2. The bound also keeps the later
        // cast to int64_t defined.
        if (!std::isfinite(q) || q != std::trunc(q) || std::fabs(q) > kMaxQty)
            throw bad(QStringLiteral("item quantity must be a whole number"));
        const double price = o.value(QLatin1String("price")).toDouble(std::nan(""));
        if (!std::isfinite(price) || price < 0 || price > kMaxAmount)
            throw bad(QStringLiteral("item price is invalid"));
        // Nothing but a JSON true makes a line free; 1 or "true" leaves it charged. The posted
        // price of a free line must still be valid, though 0 is what gets priced.
        l.free = o.value(QLatin1String("free")) == QJsonValue(true);
        l.price = PriceLine{static_cast<int64_t>(q), unitPrice(l.free ? 0 : price, true, vatCategoryOf(textOf(o, "vat_category"), std::nullopt),
                                                               textOf(o, "vat_exemption_code"))};
        l.productId = o.value(QLatin1String("product_id")).toString();
        l.specialistId = textOf(o, "specialist_id");
        l.specialistName = textOf(o, "specialist_name");
        lines.append(l);
    }
    if (!std::isfinite(discount) || std::fabs(discount) > kMaxAmount)
        throw bad(QStringLiteral("discount is invalid"));

    PricedSale out;
    QList<PriceLine> priceLines;
    priceLines.reserve(lines.size());
    for (const SaleLine &l : lines) {
        // Added before the quantity test, so docTotals also receives the lines of zero or negative
        // quantity that are left out of the stored items.
        priceLines.append(l.price);
        const int64_t qty = l.price.qty;
        if (qty <= 0)
            continue;
        const UnitPrice &unit = l.price.unit;
        const LineFigures figures = lineFigures(qty, unit);
        QJsonObject item;
        if (!l.productId.isEmpty())
            item.insert(QStringLiteral("product_id"), l.productId);
        item.insert(QStringLiteral("name"), l.name);
        item.insert(QStringLiteral("quantity"), qint64(qty));
        item.insert(QStringLiteral("price"), riyals(unit.halalas));
        item.insert(QStringLiteral("line_net"), riyals(figures.net));
        item.insert(QStringLiteral("line_vat"), riyals(figures.vat));
        // Multiplied in whole halalas and turned into riyals last: 3 at 1150 halalas is exactly
        // 3450.
        item.insert(QStringLiteral("total"), riyals(qty * unit.halalas));
        item.insert(QStringLiteral("vat_category"), vatCategoryWord(unit.vatCategory));
        if (unit.vatExemptionCode)
            item.insert(QStringLiteral("vat_exemption_code"), *unit.vatExemptionCode);
        if (l.free)
            item.insert(QStringLiteral("free"), true);
        if (l.specialistId)
            item.insert(QStringLiteral("specialist_id"), *l.specialistId);
        if (l.specialistName)
            item.insert(QStringLiteral("specialist_name"), *l.specialistName);
        out.items.append(item);
    }
    out.totals = docTotals(priceLines, discount);
    for (const TaxGroup &g : out.totals.groups)
        out.breakdown.append(g.toJson());
    return out;
}
