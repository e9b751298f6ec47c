// app_alerts: what the server sees that needs the manager: stock at or below its alert level, invoices
// the authority has not accepted, and a branch not yet linked for e-invoicing.
#include "calls.h"
#include "db.h"
#include "einvoice.h"
#include "schema.h"
#include "table_store.h"

#include <QJsonArray>

namespace {

// Callers put the reported figure or branch into the key, so a changed situation gets a new key: a
// product falling from 4 to 3 goes from "low_stock:<id>:4" to "low_stock:<id>:3".
QJsonObject alert(const QString &key, const QString &type, const QString &severity, const QString &title,
                  const QString &body, const QString &route)
{
    return QJsonObject{{"key", key}, {"type", type}, {"severity", severity}, {"title", title}, {"body", body}, {"route", route}};
}

// Builds the list afresh from the current rows on each call and stores nothing, so an alert is
// gone from the answer once its cause is. Low stock comes first, then rejected invoices, then the
// branch that is not linked.
const RpcRegistration appAlerts{"app_alerts", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    QJsonArray out;
    for (const QJsonObject &r : tables::select(ctx.db, *findTable("products"), tenant,
                                               Selection{{"id", "name", "name_ar", "stock_quantity", "min_stock_alert"},
                                                         {Condition::cmp("track_inventory", Condition::Op::is, "true"),
                                                          Condition::cmp("is_active", Condition::Op::is, "true")},
                                                         {{"name", false, {}}}, {}, 0})) {
        const double stock = r.value("stock_quantity").toDouble();
        // A product without a level of its own uses 5. A level of 0 is a number and is kept, so
        // such a product is reported only once it has run out.
        const double level = r.value("min_stock_alert").isDouble() ? r.value("min_stock_alert").toDouble() : 5.0;
        // The level itself still alerts: with a level of 5, a stock of 5 is reported and 5.5 is
        // not.
        if (stock > level)
            continue;
        // An Arabic name of nothing but spaces counts as missing; trimming is only for this test,
        // and the name is shown as stored.
        const QString name = r.value("name_ar").toString().trimmed().isEmpty() ? r.value("name").toString() : r.value("name_ar").toString();
        // Nothing left, or a negative stock, is critical; anything above zero up to the level is a
        // warning.
        out.append(alert(QStringLiteral("low_stock:%1:%2").arg(r.value("id").toString()).arg(stock), "low_stock",
                         stock <= 0 ? "critical" : "warning", QStringLiteral("مخزون منخفض: %1").arg(name),
                         QStringLiteral("المتبقي %1").arg(stock), "/inventory"));
    }
    // Gives one alert for all rejected invoices together, counted over the whole tenant and not
    // narrowed to p_branch.
    const auto rejected = ctx.db.one(QStringLiteral("SELECT COUNT(*) FROM t_orders WHERE tenant_id = ? AND zatca_status = 'rejected'"), {tenant});
    if (rejected && sqlInt((*rejected)[0]) > 0)
        out.append(alert(QStringLiteral("zatca_rejected:%1").arg(sqlInt((*rejected)[0])), "zatca_rejected", "critical",
                         QStringLiteral("%1 فاتورة رفضتها الهيئة").arg(sqlInt((*rejected)[0])), QStringLiteral("راجع الفوترة الإلكترونية"),
                         "/zatca"));
    // Without p_branch there is no branch to judge, so the linking alert is left out.
    const std::optional<QString> branch = optTextParam(p, "p_branch");
    if (branch && !branchOnboarded(ctx.db, tenant, branch))
        out.append(alert(QStringLiteral("zatca_not_onboarded:%1").arg(*branch), "zatca_onboarding", "info",
                         QStringLiteral("الفرع غير مربوط بالفوترة الإلكترونية"), QStringLiteral("اربط الفرع من شاشة الفوترة"),
                         "/zatca"));
    return out;
}, Effect::reads};

} // namespace
