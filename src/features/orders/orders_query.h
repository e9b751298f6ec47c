#pragma once
// The reads of the server table `orders`: one column list for every read of an order, the invoice list
// with its search, and the read of one order by id.
#include "core/api.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace orders {

// The 26 columns every read of an order asks for, in this order.
QString orderColumns();

// The typed search as it goes into the list's `or` filter: trimmed, each of , ( ) * : % and backslash made
// a space so the text cannot change the filter's structure, trimmed again. Nothing else is changed.
QString cleanSearch(const QString &typed);

// The list select for a cleaned search text: numbered orders only, the `or` over invoice number, customer
// name and order number when q is not empty, newest first, at most 100.
Api::SelectOptions listQuery(const QString &q);
// The select of one order by its id.
Api::SelectOptions oneQuery(const QString &id);

QCoro::Task<QList<QJsonObject>> loadList(Api &api, QString q);
// None when the server does not hold the order.
QCoro::Task<std::optional<QJsonObject>> fetchOne(Api &api, QString id);

// When an order was invoiced: `invoiced_at`, else `created_at`, whichever first reads as an ISO time (the
// receipt reads it the same way); now when neither does.
QDateTime invoiceTime(const QJsonObject &row, const QDateTime &now);

} // namespace orders
