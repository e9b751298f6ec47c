/*
 * Carries the server's method order past the sorting JSON object: keepShiftMethodOrder stores it
 * inside the report, and shiftMethods reads it back. A report that never went through the first
 * still lists its methods, in key order.
 */
#include "data/shift_methods.h"

#include "core/api.h"
#include "core/json_text.h"

#include <QJsonArray>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString kMethods = u"by_method"_s;
const QString kOrder = u"by_method_order"_s;

} // namespace

void keepShiftMethodOrder(QJsonObject &report, const QByteArray &answerText)
{
    // An answer whose text yields no keys leaves the report untouched, without an empty order.
    const QStringList order = orderedKeys(answerText, {kMethods});
    if (!order.isEmpty())
        report.insert(kOrder, QJsonArray::fromStringList(order));
}

QList<ShiftMethod> shiftMethods(const QJsonObject &report)
{
    const QJsonObject methods = objectOf(report.value(kMethods));
    QStringList codes;
    // A kept code counts once, and only while the report still has it.
    for (const QJsonValue &v : report.value(kOrder).toArray())
        if (v.isString() && methods.contains(v.toString()) && !codes.contains(v.toString()))
            codes.append(v.toString());
    for (auto it = methods.begin(); it != methods.end(); ++it)
        if (!codes.contains(it.key()))
            codes.append(it.key());
    QList<ShiftMethod> out;
    for (const QString &code : codes) {
        const QJsonObject entry = objectOf(methods.value(code));
        out.append({code, intOf(entry.value("count"_L1)), numberOf(entry.value("amount"_L1))});
    }
    return out;
}
