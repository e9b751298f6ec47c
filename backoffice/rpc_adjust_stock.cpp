// adjust_stock: a delivery (positive delta) or a loss (negative) of one tracked product, with its movement
// in inventory_logs; answers the new stock.
#include "calls.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <cmath>

namespace {

// Checks both numbers before touching the database, then reads the current stock, writes the new
// one and logs the movement. The log row takes its figures from the same variables as the update,
// so previous_stock plus quantity_change gives new_stock.
const RpcRegistration adjustStock{"adjust_stock", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QString productId = textParam(p, "p_product");
    const QJsonValue deltaValue = p.value("p_delta");
    // isDouble is also false for a missing value and for a number sent as text, such as "5".
    if (!deltaValue.isDouble() || !std::isfinite(deltaValue.toDouble()) || deltaValue.toDouble() == 0)
        throw pgError(400, "22023", "p_delta must be a number other than 0");
    // A missing cost and an explicit null both mean that no cost was given.
    const QJsonValue costValue = p.value("p_unit_cost");
    if (!costValue.isNull() && !costValue.isUndefined() && !costValue.isDouble())
        throw pgError(400, "22023", "p_unit_cost must be a number or null");
    const double delta = deltaValue.toDouble();

    const TableDef &products = *findTable("products");
    const QList<QJsonObject> rows = tables::select(
        ctx.db, products, tenant,
        Selection{{"id", "name", "name_ar", "stock_quantity"}, {Condition::eq("id", productId)}, {}, 1, 0});
    if (rows.isEmpty())
        throw pgError(404, "P0002", QStringLiteral("المنتج غير موجود — حدّث القائمة"));
    const QJsonObject product = rows.first();
    // A stock that is null or not a number counts as 0, so a first delivery of 12 gives 12.
    const double previous = product.value("stock_quantity").toDouble();
    // The result is not held at zero: a stock of 3 with a loss of 5 becomes -2.
    const double next = previous + delta;

    // Adjusting a product also switches its tracking on, which brings it under the low-stock check
    // of app_alerts.
    QJsonObject values{{"stock_quantity", next}, {"track_inventory", true}};
    // Only a delivery changes the product's cost price. A cost sent with a loss is still kept in
    // the log row below.
    if (delta > 0 && costValue.isDouble())
        values.insert("cost_price", costValue);
    tables::update(ctx.db, products, tenant, values, {Condition::eq("id", productId)});

    // The log keeps the product's name as it is now, the Arabic one first, with the plain name
    // standing in when that is empty.
    const QString nameAr = product.value("name_ar").toString();
    const QString reason = textParam(p, "p_reason");
    tables::insert(ctx.db, *findTable("inventory_logs"), tenant,
                   {QJsonObject{{"product_id", productId},
                                {"product_name", nameAr.isEmpty() ? product.value("name") : QJsonValue(nameAr)},
                                {"type", delta > 0 ? "restock" : "adjustment"},
                                {"quantity_change", delta},
                                {"previous_stock", previous},
                                {"new_stock", next},
                                {"unit_cost", costValue.isDouble() ? costValue : QJsonValue(QJsonValue::Null)},
                                {"reason", reason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(reason)}}},
                   {}, false);
    return QJsonObject{{"stock", next}};
}};

} // namespace
