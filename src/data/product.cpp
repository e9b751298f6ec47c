#include "data/product.h"

#include "core/api.h"
#include "data/record_fields.h"

Product::Product(const QJsonObject &row) : json(row)
{
    id = textOf(row.value(QStringLiteral("id")));
    name = toS(row.value(QStringLiteral("name")));
    const std::optional<QString> nameAr = toS(row.value(QStringLiteral("name_ar")));
    displayName = !isBlank(nameAr) ? *nameAr : name.value_or(QStringLiteral("صنف"));
    basePrice = toD(row.value(QStringLiteral("base_price")));
    taxInclusive = row.value(QStringLiteral("tax_inclusive")) == QJsonValue(true);
    const QJsonValue rate = row.value(QStringLiteral("tax_rate"));
    vatCategory = vatCategoryOf(toS(row.value(QStringLiteral("vat_category"))),
                                rate.isDouble() ? std::optional<double>(rate.toDouble()) : std::nullopt);
    vatExemptionCode = toS(row.value(QStringLiteral("vat_exemption_code")));
    categoryId = toS(row.value(QStringLiteral("category_id")));
    barcode = toS(row.value(QStringLiteral("barcode")));
    sku = toS(row.value(QStringLiteral("sku")));
    imageUrl = toS(row.value(QStringLiteral("image_url")));
    isActive = row.value(QStringLiteral("is_active")) != QJsonValue(false);
    trackInventory = row.value(QStringLiteral("track_inventory")) == QJsonValue(true);
    stockQuantity = toD(row.value(QStringLiteral("stock_quantity")));
    const QJsonValue minStock = row.value(QStringLiteral("min_stock_alert"));
    minStockAlert = minStock.isNull() || minStock.isUndefined() ? 5.0 : toD(minStock);
    costPrice = toD(row.value(QStringLiteral("cost_price")));
    sortOrder = toI(row.value(QStringLiteral("sort_order")));
}

std::optional<UnitPrice> Product::price() const
{
    try {
        return unitPrice(basePrice, taxInclusive, vatCategory, vatExemptionCode);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

UnitPrice Product::unit() const
{
    return price().value_or(UnitPrice{});
}
