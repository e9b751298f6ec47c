#include "dashboard_returns.h"

#include "schema.h"
#include "table_store.h"

ReturnsTotal returnsBetween(Db &db, const QString &tenant, const QDateTime &from, const QDateTime &to,
                            const std::optional<QString> &branch)
{
    ReturnsTotal out;
    // A back office without returns has no such table yet.
    const TableDef *notes = findTable(QStringLiteral("credit_notes"));
    if (!notes)
        return out;
    QList<Condition> where{Condition::cmp("created_at", Condition::Op::Gte, from.toString(Qt::ISODateWithMs)),
                           Condition::cmp("created_at", Condition::Op::Lt, to.toString(Qt::ISODateWithMs))};
    if (branch && notes->column(QStringLiteral("branch_id")))
        where << Condition::eq("branch_id", *branch);
    for (const QJsonObject &n : tables::select(db, *notes, tenant, Selection{{"total"}, where, {}, {}, 0})) {
        ++out.count;
        out.total += n.value("total").toDouble();
    }
    return out;
}
