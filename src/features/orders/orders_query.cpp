/*
 * Builds the queries for the orders table and runs them. The list and the single fetch ask for the
 * same columns, so a freshly fetched row can replace one from the list.
 */
#include "features/orders/orders_query.h"

#include "data/record_fields.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace orders {

QString orderColumns()
{
    // The literals are joined into one text, so each line but the last must end with its comma.
    return u"id,invoice_no,order_number,created_at,invoiced_at,total,subtotal,tax_amount,rounding_amount,"
           "discount_amount,discount_net,lines_net,tax_breakdown,payment_method,status,zatca_status,zatca_qr,is_b2b,"
           "buyer,customer_name,cashier_name,order_type,items,amount_paid,change_due,source"_s;
}

QString cleanSearch(const QString &typed)
{
    // These characters have a meaning in the filter syntax that listQuery() pastes the text into.
    // "a,b(c)" becomes "a b c", the second trim removing the space left by the bracket.
    static const QRegularExpression structural(u"[,()*:%\\\\]"_s);
    QString q = typed.trimmed();
    q.replace(structural, u" "_s);
    return q.trimmed();
}

Api::SelectOptions listQuery(const QString &q)
{
    Api::SelectOptions o;
    o.columns = orderColumns();
    o.filters.append({u"invoice_seq"_s, u"not.is.null"_s});
    // Expects text already passed through cleanSearch(); neither this nor loadList() cleans it.
    if (!q.isEmpty())
        o.filters.append({u"or"_s, u"(invoice_no.ilike.*"_s + q + u"*,customer_name.ilike.*"_s + q + u"*,order_number.ilike.*"_s + q +
                                       u"*)"_s});
    o.order = u"created_at.desc"_s;
    // Applied after the sort, so only the newest hundred matches come back.
    o.limit = 100;
    return o;
}

Api::SelectOptions oneQuery(const QString &id)
{
    Api::SelectOptions o;
    o.columns = orderColumns();
    o.filters.append({u"id"_s, u"eq."_s + id});
    return o;
}

QCoro::Task<QList<QJsonObject>> loadList(Api &api, QString q)
{
    const Api::SelectOptions query = listQuery(q);
    QList<QJsonObject> rows = co_await api.select(u"orders"_s, query);
    co_return rows;
}

// The id is taken by value, so the coroutine owns it across the wait; api is a reference and must
// outlive the call.
QCoro::Task<std::optional<QJsonObject>> fetchOne(Api &api, QString id)
{
    const Api::SelectOptions query = oneQuery(id);
    const QList<QJsonObject> rows = co_await api.select(u"orders"_s, query);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

QDateTime invoiceTime(const QJsonObject &row, const QDateTime &now)
{
    // Tries invoiced_at, then created_at, and gives now only when neither yields a time.
    return instantOf(row.value(u"invoiced_at"_s)).value_or(instantOf(row.value(u"created_at"_s)).value_or(now));
}

} // namespace orders
