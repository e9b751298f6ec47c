/*
 * Totals a tenant's credit notes over an interval of time by selecting the matching rows and
 * adding them up here.
 */
#include "dashboard_returns.h"

#include "schema.h"
#include "table_store.h"

ReturnsTotal returnsBetween(Db &db, const QString &tenant, const QDateTime &from, const QDateTime &to,
                            const std::optional<QString> &branch)
{
    // The upper bound is exclusive, so back-to-back intervals count a note on their shared edge
    // once.
    QList<Condition> where{Condition::cmp("invoiced_at", Condition::Op::gte, from.toString(Qt::ISODateWithMs)),
                           Condition::cmp("invoiced_at", Condition::Op::lt, to.toString(Qt::ISODateWithMs))};
    if (branch)
        where << Condition::eq("branch_id", *branch);
    ReturnsTotal out;
    for (const QJsonObject &n : tables::select(db, *findTable("credit_notes"), tenant, Selection{{"total"}, where, {}, {}, 0})) {
        ++out.count;
        out.total += n.value("total").toDouble();
    }
    return out;
}
