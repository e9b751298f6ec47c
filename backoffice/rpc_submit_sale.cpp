// app_submit_sale: a sale from a device's queue becomes an order. Idempotent on the sale's id: a resend
// after a lost answer gets the order already written, never a second one. With the order, in the same
// transaction, the stock of each tracked product goes down with a "sale" movement per line, and the
// loyalty customer collects the sale's stamp.
#include "calls.h"
#include "db.h"
#include "errors.h"
#include "sale_pricing.h"
#include "schema.h"
#include "shift_links.h"
#include "stock_moves.h"
#include "table_store.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <optional>

namespace {

// Far above any till's cart; a larger "sale" is an attack on the server's memory and time.
constexpr qsizetype kMaxLines = 500;
// How far back a sale's own time is taken as its invoice time.
constexpr int kMaxSaleAgeDays = 31;

const SchemaRegistration dayCounters{R"(
CREATE TABLE IF NOT EXISTS order_day_counters (tenant_id TEXT NOT NULL, day TEXT NOT NULL, last INTEGER NOT NULL,
  PRIMARY KEY (tenant_id, day));
)"};

const QStringList kAnswered{"id", "invoice_no", "order_number", "zatca_status", "subtotal", "tax_amount", "total",
                            "rounding_amount", "discount_amount", "discount_net", "lines_net", "tax_breakdown",
                            "buyer", "zatca_qr", "daily_order_number"};

QJsonValue orNull(const QJsonObject &p, const char *key)
{
    const QJsonValue v = p.value(QLatin1String(key));
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// The first and the next business day's first instant (UTC+3 midnights) around a stored time stamp, written
// as stored stamps are, so they compare as text.
std::pair<QString, QString> businessDayBounds(const QString &stamp)
{
    const QDate day = QDateTime::fromString(stamp, Qt::ISODateWithMs).toUTC().addSecs(3 * 3600).date();
    const auto at = [](const QDate &d) {
        return QDateTime(d, QTime(0, 0), QTimeZone::utc()).addSecs(-3 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
               QStringLiteral("000Z");
    };
    return {at(day), at(day.addDays(1))};
}

// An offline sale goes up later than it was made: the invoice keeps the device's time of sale, unless that
// time is ahead of the server's clock or further back than any till keeps a sale queued.
QString saleTime(const QJsonObject &p)
{
    const QString now = tables::now();
    const std::optional<QString> sold = tables::normalizeTimestamp(p.value("client_issued_at").toString());
    const QDateTime at = sold ? QDateTime::fromString(*sold, Qt::ISODateWithMs) : QDateTime();
    if (!at.isValid() || *sold > now || at < QDateTime::currentDateTimeUtc().addDays(-kMaxSaleAgeDays))
        return now;
    return *sold;
}

// The day's orders counted once, then one counter row per tenant and business day.
qint64 nextDailyNumber(Db &db, const QString &tenant, const QString &stamp)
{
    const auto [dayStart, dayEnd] = businessDayBounds(stamp);
    qint64 last = 0;
    if (const auto counter = db.one(QStringLiteral("SELECT last FROM order_day_counters WHERE tenant_id = ? AND day = ?"),
                                    {tenant, dayStart})) {
        last = sqlInt((*counter)[0]);
    } else if (const auto sameDay = db.one(
                   QStringLiteral("SELECT COUNT(*) FROM t_orders WHERE tenant_id = ? AND invoiced_at >= ? AND invoiced_at < ?"),
                   {tenant, dayStart, dayEnd})) {
        last = sqlInt((*sameDay)[0]);
    }
    db.execute(QStringLiteral("INSERT INTO order_day_counters (tenant_id, day, last) VALUES (?, ?, ?) "
                              "ON CONFLICT (tenant_id, day) DO UPDATE SET last = excluded.last"),
               {tenant, dayStart, last + 1});
    return last + 1;
}

QJsonValue buyerOf(CallContext &ctx, const QJsonObject &p)
{
    if (p.value("is_b2b") != QJsonValue(true) || !p.value("customer_id").isString())
        return QJsonValue::Null;
    const QList<QJsonObject> rows = tables::select(
        ctx.db, *findTable("customers"), ctx.user().tenantId,
        Selection{{"name", "legal_name", "vat_number", "cr_number", "addr_street", "addr_building", "addr_district",
                   "addr_city", "addr_postal", "addr_additional"},
                  {Condition::eq("id", p.value("customer_id").toString())}, {}, 1, 0});
    if (rows.isEmpty())
        return QJsonValue::Null;
    QJsonObject b = rows.first();
    const QString legal = b.value("legal_name").toString();
    b.insert("name", legal.isEmpty() ? b.value("name") : QJsonValue(legal));
    b.remove("legal_name");
    return b;
}

// Each line of a tracked product lowers its stock; a product that is gone or not tracked is left alone.
// Two lines of one product are two movements, each from the stock the one before left.
void takeStock(CallContext &ctx, const QString &tenant, const QJsonObject &order)
{
    for (const QJsonValue &v : order.value("items").toArray()) {
        const QJsonObject line = v.toObject();
        const QString productId = line.value("product_id").toString();
        const double quantity = line.value("quantity").toDouble();
        if (productId.isEmpty() || !(quantity > 0))
            continue;
        moveTrackedStock(ctx, tenant, productId, -quantity, QStringLiteral("sale"), order.value("invoice_no"), order.value("id"));
    }
}

// One stamp per sale for the loyalty customer; a company invoice collects none.
void addStamp(CallContext &ctx, const QString &tenant, const QJsonObject &p)
{
    if (p.value("is_b2b") == QJsonValue(true) || !p.value("customer_id").isString() ||
        !(p.value("loyalty_stamps").toDouble() >= 1))
        return;
    const TableDef &customers = *findTable("customers");
    const QString id = p.value("customer_id").toString();
    const QList<QJsonObject> rows =
        tables::select(ctx.db, customers, tenant, Selection{{"stamps"}, {Condition::eq("id", id)}, {}, 1, 0});
    if (rows.isEmpty())
        return;
    tables::update(ctx.db, customers, tenant, QJsonObject{{"stamps", rows.first().value("stamps").toInteger() + 1}},
                   {Condition::eq("id", id)});
}

// What the till says was handed over and given back: neither negative, the amount paid not below the
// sale's total, and, when both are sent, the change exactly the amount paid less the total. Either may be
// absent (a card payment sends neither).
void checkPayment(const QJsonObject &p, qint64 total)
{
    const auto amount = [&p](const char *key) -> std::optional<qint64> {
        const QJsonValue v = p.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        const double x = v.toDouble(std::nan(""));
        if (!v.isDouble() || !std::isfinite(x) || x < 0 || x > 1e12)
            throw pgError(422, "22023", QStringLiteral("%1 must be an amount of 0 or more").arg(QLatin1String(key)));
        return toHalala(x);
    };
    const std::optional<qint64> paid = amount("amount_paid");
    const std::optional<qint64> change = amount("change_due");
    if (paid && *paid < total)
        throw pgError(422, "22023", "amount_paid is below the sale's total");
    if (paid && change && *change != *paid - total)
        throw pgError(422, "22023", "change_due must be amount_paid less the sale's total");
}

QJsonObject answerOf(const QJsonObject &order)
{
    QJsonObject o;
    for (const QString &k : kAnswered)
        o.insert(k, order.value(k));
    return QJsonObject{{"order", o}};
}

const RpcRegistration submitSale{"app_submit_sale", [](CallContext &ctx, const QJsonObject &params) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QJsonValue pv = params.value("p");
    if (!pv.isObject())
        throw pgError(400, "22023", "p must be an object");
    const QJsonObject p = pv.toObject();
    const QString id = textParam(p, "id");
    if (!QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}"))).match(id).hasMatch())
        throw pgError(400, "22023", "id must be a plain id");

    const TableDef &orders = *findTable("orders");
    const QList<QJsonObject> known = tables::select(ctx.db, orders, tenant, Selection{{}, {Condition::eq("id", id)}, {}, 1, 0});
    if (!known.isEmpty())
        return answerOf(known.first());

    const QJsonValue items = p.value("items");
    if (!items.isArray() || items.toArray().isEmpty())
        throw pgError(422, "22023", "a sale needs at least one item");
    if (items.toArray().size() > kMaxLines)
        throw pgError(422, "22023", QStringLiteral("a sale holds at most %1 lines").arg(kMaxLines));
    const PricedSale priced = priceSale(items.toArray(), p.value("discount_amount").toDouble(0));
    if (priced.items.isEmpty())
        throw pgError(422, "22023", "a sale needs at least one item with a quantity");
    checkPayment(p, toHalala(priced.totals.total));

    // Both read through an index, so a sale costs the same with 50 or 50,000 orders stored.
    const auto last = ctx.db.one(QStringLiteral("SELECT MAX(invoice_seq) FROM t_orders WHERE tenant_id = ?"), {tenant});
    const qint64 seq = (last ? sqlInt((*last)[0]) : 0) + 1;
    const QString stamp = saleTime(p);
    const qint64 daily = nextDailyNumber(ctx.db, tenant, stamp);

    QJsonObject row{
        {"id", id},
        {"invoice_no", QStringLiteral("INV-%1").arg(seq, 8, 10, QLatin1Char('0'))},
        {"invoice_seq", seq},
        {"order_number", orNull(p, "order_number")},
        {"daily_order_number", daily},
        {"invoiced_at", stamp},
        {"total", priced.totals.total},
        {"subtotal", priced.totals.subtotal},
        {"tax_amount", priced.totals.vat},
        {"rounding_amount", priced.totals.rounding},
        {"discount_amount", priced.totals.discount},
        {"discount_net", priced.totals.discountNet},
        {"lines_net", priced.totals.linesNet},
        {"tax_breakdown", priced.breakdown},
        {"payment_method", p.value("payment_method").isString() ? p.value("payment_method") : QJsonValue("cash")},
        {"status", "completed"},
        {"zatca_status", "pending"},
        {"is_b2b", p.value("is_b2b") == QJsonValue(true)},
        {"buyer", buyerOf(ctx, p)},
        {"customer_id", orNull(p, "customer_id")},
        {"customer_name", orNull(p, "customer_name")},
        {"cashier_name", orNull(p, "cashier_name")},
        {"order_type", orNull(p, "order_type")},
        {"table_number", orNull(p, "table_number")},
        {"delivery_address", orNull(p, "delivery_address")},
        {"items", priced.items},
        {"amount_paid", orNull(p, "amount_paid")},
        {"change_due", orNull(p, "change_due")},
        {"source", "pos"},
        {"branch_id", orNull(p, "branch_id")},
        {"device_id", orNull(p, "device_id")},
        {"device_seq", orNull(p, "device_seq")},
    };
    const QJsonObject stored = tables::insert(ctx.db, orders, tenant, {row}).first();
    takeStock(ctx, tenant, stored);
    addStamp(ctx, tenant, p);
    if (p.value("shift_id").isString())
        linkOrderToShift(ctx.db, tenant, id, p.value("shift_id").toString());
    return answerOf(stored);
}};

} // namespace
