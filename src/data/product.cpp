#include "data/product.h"

#include "core/api.h"
#include "core/json_text.h"
#include "data/record_fields.h"

namespace {

// The encoder leaves room to grow; a catalogue of these keeps only what it needs.
QByteArray compactText(const QJsonObject &row)
{
    QByteArray text = jsonText(row);
    text.squeeze();
    return text;
}

} // namespace

Product::Product(const QJsonObject &row) : Product(row, compactText(row)) {}

Product Product::fromText(const QByteArray &text)
{
    const std::optional<QJsonValue> row = parseJsonText(text);
    return Product(row ? row->toObject() : QJsonObject(), text);
}

Product::Product(const QJsonObject &row, QByteArray rowText) : text(std::move(rowText))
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

QJsonObject Product::json() const
{
    const std::optional<QJsonValue> row = parseJsonText(text);
    return row ? row->toObject() : QJsonObject();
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
