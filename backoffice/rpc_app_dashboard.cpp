// app_dashboard: the figures of the manager's dashboard for an interval of time, computed from the
// tenant's completed orders (and their returns) invoiced inside it. p_from and p_to are instants; the
// interval holds p_from and ends before p_to. Hours are counted on the UTC+3 business clock.
#include "calls.h"
#include "dashboard_returns.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kTopProducts = 5;

// Applied only to finished sums, so the rounding of single amounts does not add up: three times
// 0.333 gives 1.00, where rounding each first would give 0.99. Halves round away from zero.
double r2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Brings both bounds to UTC, so the same instant gives the same query text whatever offset it was
// sent with: 2024-05-01T00:00:00+03:00 becomes 2024-04-30T21:00:00.000Z. A stamp without an offset
// is read in the server's local time.
QDateTime instantParam(const QJsonObject &p, const char *key)
{
    const QDateTime t = QDateTime::fromString(textParam(p, QLatin1String(key)), Qt::ISODateWithMs);
    if (!t.isValid())
        throw pgError(400, "22007", QStringLiteral("%1 must be a time stamp").arg(QLatin1String(key)));
    return t.toUTC();
}

// Running sums of one payment method. A map creates an entry on first access, so the zeros here
// are the starting point of each sum.
struct Payment {
    int count = 0;
    double total = 0;
};

// Running sums of one product over all the order lines that share its key.
struct Seller {
    QString name;
    double qty = 0;
    double total = 0;
};

// Reads the matching orders with one query and fills all sums in a single pass over them. The maps
// are then sorted and cut into the lists of the answer, and the returns are added from their own
// query over the same interval and branch.
const RpcRegistration appDashboard{"app_dashboard", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QDateTime from = instantParam(p, "p_from");
    const QDateTime to = instantParam(p, "p_to");
    // Equal bounds pass and give an interval that holds nothing, so every order figure is zero.
    if (to < from)
        throw pgError(400, "22007", "p_from must not be after p_to");
    const std::optional<QString> branch = optTextParam(p, "p_branch");

    // With the start included and the end left out, two adjoining intervals never count the same
    // order twice.
    QList<Condition> where{Condition::eq("status", "completed"),
                           Condition::cmp("invoiced_at", Condition::Op::gte, from.toString(Qt::ISODateWithMs)),
                           Condition::cmp("invoiced_at", Condition::Op::lt, to.toString(Qt::ISODateWithMs))};
    if (branch)
        where << Condition::eq("branch_id", *branch);
    const QList<QJsonObject> orders = tables::select(
        ctx.db, *findTable("orders"), ctx.user().tenantId,
        Selection{{"id", "total", "tax_amount", "discount_amount", "payment_method", "items", "invoiced_at"}, where,
                  {{"invoiced_at", false, {}}}, {}, 0});

    double sales = 0, vat = 0, discounts = 0;
    QMap<QString, Payment> payments;
    QMap<QString, Seller> sellers; // by product id, or by name for lines without one
    QMap<int, double> hours;
    for (const QJsonObject &o : orders) {
        const double total = o.value("total").toDouble();
        sales += total;
        vat += o.value("tax_amount").toDouble();
        discounts += o.value("discount_amount").toDouble();
        // An order whose method is missing or null is counted as cash.
        const QString method = o.value("payment_method").toString(QStringLiteral("cash"));
        payments[method].count += 1;
        payments[method].total += total;
        const QDateTime at = QDateTime::fromString(o.value("invoiced_at").toString(), Qt::ISODateWithMs);
        // An order invoiced at 22:30 UTC falls into hour 1 of the next business day. Only the hour
        // is kept, so over several days the same hours are added together.
        hours[at.toUTC().addSecs(3 * 3600).time().hour()] += total;
        for (const QJsonValue &v : o.value("items").toArray()) {
            const QJsonObject item = v.toObject();
            const QString name = item.value("name").toString();
            // The prefix keeps a line known only by its name apart from a product whose id happens
            // to be the same text.
            const QString key = item.value("product_id").isString() ? item.value("product_id").toString()
                                                                     : QStringLiteral("name:") + name;
            Seller &s = sellers[key];
            // Each line overwrites the name, so a product renamed between orders shows the name of
            // the last line read.
            s.name = name;
            s.qty += item.value("quantity").toDouble();
            s.total += item.value("total").toDouble();
        }
    }

    QJsonArray byPayment;
    QList<std::pair<QString, Payment>> paid(payments.keyValueBegin(), payments.keyValueEnd());
    // The map hands its entries over sorted by method, and the stable sort keeps that order for
    // equal totals, so the same data always gives the same list.
    std::stable_sort(paid.begin(), paid.end(), [](const auto &a, const auto &b) { return a.second.total > b.second.total; });
    for (const auto &[method, pay] : paid)
        byPayment.append(QJsonObject{{"method", method}, {"count", pay.count}, {"total", r2(pay.total)}});

    QList<Seller> best = sellers.values();
    // Quantity decides and money only breaks ties: 11 sold for 20 comes before 10 sold for 50,
    // which comes before 10 sold for 30.
    std::stable_sort(best.begin(), best.end(), [](const Seller &a, const Seller &b) {
        return a.qty != b.qty ? a.qty > b.qty : a.total > b.total;
    });
    QJsonArray top;
    // With fewer products than the limit, mid simply gives them all.
    for (const Seller &s : best.mid(0, kTopProducts))
        top.append(QJsonObject{{"name", s.name}, {"qty", s.qty}, {"total", r2(s.total)}});

    QJsonArray byHour;
    // Only hours with at least one order appear, in rising order; a quiet hour is left out and not
    // sent as zero.
    for (auto it = hours.cbegin(); it != hours.cend(); ++it)
        byHour.append(QJsonObject{{"h", it.key()}, {"total", r2(it.value())}});

    // Returns are reported beside the sales and not taken off them: sales of 500 with 40 returned
    // are answered as 500 and 40.
    const ReturnsTotal returned = returnsBetween(ctx.db, ctx.user().tenantId, from, to, branch);
    return QJsonObject{{"sales", r2(sales)},
                       {"count", int(orders.size())},
                       {"vat", r2(vat)},
                       {"returns", r2(returned.total)},
                       {"returns_count", returned.count},
                       {"discounts", r2(discounts)},
                       {"by_payment", byPayment},
                       {"top", top},
                       {"by_hour", byHour}};
}, Effect::reads};

} // namespace
