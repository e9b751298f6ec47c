/*
 * Changes the stock of one product and writes the matching log row, by a read, an update and an
 * insert through the tables functions on the caller's connection.
 */
#include "stock_moves.h"

#include "calls.h"
#include "schema.h"
#include "table_store.h"

#include <QJsonObject>

void moveTrackedStock(CallContext &ctx, const QString &tenant, const QString &productId, double change,
                      const QString &type, const QJsonValue &reason, const QJsonValue &orderId)
{
    const TableDef &products = *findTable("products");
    const QList<QJsonObject> rows = tables::select(
        ctx.db, products, tenant,
        Selection{{"id", "name", "name_ar", "stock_quantity", "track_inventory"}, {Condition::eq("id", productId)}, {}, 1, 0});
    // A null flag counts as not tracked, because only a JSON true equals QJsonValue(true).
    if (rows.isEmpty() || rows.first().value("track_inventory") != QJsonValue(true))
        return;
    const QJsonObject product = rows.first();
    // A null stock reads as 0. With a stock of 5 and a change of -2 the log gets 5 and 3.
    const double previous = product.value("stock_quantity").toDouble();
    const double next = previous + change;
    // The new stock is written as an absolute value, so a write between the read and this update
    // would be lost without the caller's transaction.
    tables::update(ctx.db, products, tenant, QJsonObject{{"stock_quantity", next}}, {Condition::eq("id", productId)});
    const QString nameAr = product.value("name_ar").toString();
    tables::insert(ctx.db, *findTable("inventory_logs"), tenant,
                   {QJsonObject{{"product_id", productId},
                                {"product_name", nameAr.isEmpty() ? product.value("name") : QJsonValue(nameAr)},
                                {"type", type},
                                {"quantity_change", change},
                                {"previous_stock", previous},
                                {"new_stock", next},
                                {"reason", reason},
                                {"order_id", orderId}}},
                   {}, false);
}
