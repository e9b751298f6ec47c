/*
 * Keeps the counts as a list searched from the front, so that lines() gives them in the order in
 * which _set() first appended each product, and picks from an order the lines and whole quantities
 * that limit those counts.
 */
#include "features/orders/return_counts.h"

#include "core/api.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

int ReturnCounts::count(const QString &productId) const
{
    for (const auto &[id, n] : _counts)
        if (id == productId)
            return n;
    return 0;
}

// A negative `sold` is taken as 0, since std::clamp needs an upper bound that is not below the
// lower one.
void ReturnCounts::plus(const QString &productId, int sold)
{
    _set(productId, std::clamp(count(productId) + 1, 0, std::max(sold, 0)));
}

void ReturnCounts::minus(const QString &productId, int sold)
{
    _set(productId, std::clamp(count(productId) - 1, 0, std::max(sold, 0)));
}

QList<std::pair<QString, int>> ReturnCounts::lines() const
{
    QList<std::pair<QString, int>> out;
    for (const auto &entry : _counts)
        if (entry.second > 0)
            out.append(entry);
    return out;
}

void ReturnCounts::_set(const QString &productId, int value)
{
    for (auto &[id, n] : _counts)
        if (id == productId) {
            n = value;
            return;
        }
    _counts.append({productId, value});
}

QList<QJsonObject> returnableLines(const QJsonObject &order)
{
    QList<QJsonObject> out;
    for (const QJsonObject &line : objectsOf(order.value(u"items"_s)))
        if (textOrNone(line.value(u"product_id"_s)))
            out.append(line);
    return out;
}

int soldWhole(const QJsonObject &line)
{
    // Cuts 2.7 to 2. The tests below come before the cast because an int cannot hold NaN, infinity
    // or a larger value.
    const double q = std::trunc(numberOf(line.value(u"quantity"_s)));
    if (!std::isfinite(q) || q <= 0)
        return 0;
    return q >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(q);
}
