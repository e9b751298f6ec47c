#include "sale_pricing.h"

#include "errors.h"

#include <QJsonObject>
#include <QMap>
#include <algorithm>
#include <cmath>

namespace {

// Ten million riyals a line: far above any till, far below 64-bit trouble.
constexpr double kMaxAmount = 1e7;
constexpr qint64 kMaxQty = 1000000;

QString category(const QJsonValue &v)
{
    const QString t = v.toString().trimmed().toUpper();
    if (t == QLatin1String("S") || t == QLatin1String("Z") || t == QLatin1String("E") || t == QLatin1String("O"))
        return t;
    return QStringLiteral("S");
}

HttpError bad(const QString &message)
{
    return pgError(422, QStringLiteral("22023"), message);
}

struct Group {
    QString category;
    std::optional<QString> code;
    int rate = 0;
    qint64 net = 0, vat = 0, gross = 0;
};

} // namespace

qint64 toHalalas(double riyals)
{
    const double x = riyals * 100.0 + (riyals >= 0 ? 1e-9 : -1e-9);
    return static_cast<qint64>(std::llround(x));
}

qint64 roundDiv(qint64 a, qint64 b)
{
    if (a < 0)
        return -roundDiv(-a, b);
    const qint64 q = a / b;
    const qint64 r = a - b * q;
    return 2 * r >= b ? q + 1 : q;
}

PricedSale priceSale(const QJsonArray &items, double discount)
{
    QList<PricedLine> lines;
    for (const QJsonValue &v : items) {
        if (!v.isObject())
            throw bad(QStringLiteral("items must be objects"));
        const QJsonObject o = v.toObject();
        PricedLine l;
        l.name = o.value(QLatin1String("name")).toString();
        if (l.name.trimmed().isEmpty())
            throw bad(QStringLiteral("item name is required"));
        const double q = o.value(QLatin1String("quantity")).toDouble(std::nan(""));
        if (!std::isfinite(q) || q != std::trunc(q) || std::fabs(q) > kMaxQty)
            throw bad(QStringLiteral("item quantity must be a whole number"));
        l.qty = static_cast<qint64>(q);
        const double price = o.value(QLatin1String("price")).toDouble(std::nan(""));
        if (!std::isfinite(price) || price < 0 || price > kMaxAmount)
            throw bad(QStringLiteral("item price is invalid"));
        l.free = o.value(QLatin1String("free")) == QJsonValue(true);
        l.gross = l.free ? 0 : toHalalas(price);
        l.category = category(o.value(QLatin1String("vat_category")));
        l.rate = l.category == QLatin1String("S") ? 15 : 0;
        if (l.category != QLatin1String("S") && o.value(QLatin1String("vat_exemption_code")).isString())
            l.code = o.value(QLatin1String("vat_exemption_code")).toString();
        else if (l.category == QLatin1String("O"))
            l.code = QStringLiteral("VATEX-SA-OOS");
        l.productId = o.value(QLatin1String("product_id")).toString();
        if (o.value(QLatin1String("specialist_id")).isString())
            l.specialistId = o.value(QLatin1String("specialist_id")).toString();
        if (o.value(QLatin1String("specialist_name")).isString())
            l.specialistName = o.value(QLatin1String("specialist_name")).toString();
        lines.append(l);
    }
    if (!std::isfinite(discount) || std::fabs(discount) > kMaxAmount)
        throw bad(QStringLiteral("discount is invalid"));

    PricedSale out;
    QMap<QString, Group> groups; // key "S|" first by the ordering below, not by the map
    QStringList order;
    qint64 grossSum = 0;
    for (const PricedLine &l : lines) {
        if (l.qty <= 0)
            continue;
        const qint64 n = roundDiv(l.gross * 100, 100 + l.rate);
        const qint64 v = roundDiv(l.rate * l.qty * n, 100);
        const QString key = l.category + QLatin1Char('|') + l.code.value_or(QString());
        if (!groups.contains(key)) {
            groups.insert(key, Group{l.category, l.code, l.rate});
            order.append(key);
        }
        Group &g = groups[key];
        g.net += l.qty * n;
        g.vat += v;
        g.gross += l.qty * l.gross;
        grossSum += l.qty * l.gross;

        QJsonObject item;
        if (!l.productId.isEmpty())
            item.insert(QStringLiteral("product_id"), l.productId);
        item.insert(QStringLiteral("name"), l.name);
        item.insert(QStringLiteral("quantity"), l.qty);
        item.insert(QStringLiteral("price"), riyals(l.gross));
        item.insert(QStringLiteral("line_net"), riyals(l.qty * n));
        item.insert(QStringLiteral("line_vat"), riyals(v));
        item.insert(QStringLiteral("total"), riyals(l.qty * l.gross));
        item.insert(QStringLiteral("vat_category"), l.category);
        if (l.code)
            item.insert(QStringLiteral("vat_exemption_code"), *l.code);
        if (l.free)
            item.insert(QStringLiteral("free"), true);
        if (l.specialistId)
            item.insert(QStringLiteral("specialist_id"), *l.specialistId);
        if (l.specialistName)
            item.insert(QStringLiteral("specialist_name"), *l.specialistName);
        out.items.append(item);
    }
    std::sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
        const Group &x = groups[a];
        const Group &y = groups[b];
        const bool xs = x.category == QLatin1String("S"), ys = y.category == QLatin1String("S");
        if (xs != ys)
            return xs;
        if (x.category != y.category)
            return x.category < y.category;
        return x.code.value_or(QString()) < y.code.value_or(QString());
    });

    qint64 d = toHalalas(discount);
    if (d < 0 || d >= grossSum)
        d = 0;
    qint64 given = 0;
    for (int j = 0; j < order.size(); ++j) {
        const Group &g = groups[order[j]];
        const qint64 share = d == 0 ? 0 : j == order.size() - 1 ? d - given : roundDiv(d * g.gross, grossSum);
        const qint64 netShare = g.rate <= 0 ? share : roundDiv(share * 100, 100 + g.rate);
        const qint64 taxable = g.net - netShare;
        const qint64 tax = d != 0 ? roundDiv(taxable * g.rate, 100) : g.vat;
        QJsonObject b;
        b.insert(QStringLiteral("category"), g.category);
        b.insert(QStringLiteral("code"), g.code ? QJsonValue(*g.code) : QJsonValue(QJsonValue::Null));
        b.insert(QStringLiteral("rate"), g.rate);
        b.insert(QStringLiteral("discount"), riyals(share));
        b.insert(QStringLiteral("taxable"), riyals(taxable));
        b.insert(QStringLiteral("tax"), riyals(tax));
        out.breakdown.append(b);
        out.linesNet += g.net;
        out.discountNet += netShare;
        out.vat += tax;
        given += share;
    }
    out.discount = d;
    out.subtotal = out.linesNet - out.discountNet;
    out.total = grossSum - d;
    out.rounding = out.total - out.subtotal - out.vat;
    return out;
}
