/*
 * Turns a catalogue row into typed fields once, at construction, and prices the product from those
 * fields on request. The other ways of building a product end in the constructor that takes a row
 * and its text: one makes the text from the row, the other parses the row from the text. The text
 * is only hashed there, not kept.
 */
#include "data/product.h"

#include "core/api.h"
#include "core/json_text.h"
#include "data/record_fields.h"

using namespace Qt::StringLiterals;

namespace {

// Fixed for the program's run: a hash is only ever compared with another of the same run.
constexpr size_t kRowSeed = 0x7a11e5c0ffee;

} // namespace

QByteArray productText(const QJsonObject &row)
{
    // The encoder leaves room to grow; a write of a whole catalogue holds only what it needs.
    QByteArray text = jsonText(row);
    text.squeeze();
    return text;
}

Product::Product(const QJsonObject &row) : Product(row, productText(row)) {}

Product Product::fromText(const QByteArray &text)
{
    const std::optional<QJsonValue> row = parseJsonText(text);
    return Product(row ? row->toObject() : QJsonObject(), text);
}

// The hash covers the bytes as given, so the text must be the one productText makes for this row;
// the same row spelled differently would look changed.
Product::Product(const QJsonObject &row, const QByteArray &text)
    : rowHash(qHashBits(text.constData(), size_t(text.size()), kRowSeed))
{
    id = textOf(row.value(u"id"_s));
    name = textOrNone(row.value(u"name"_s));
    const std::optional<QString> nameAr = textOrNone(row.value(u"name_ar"_s));
    displayName = !isBlank(nameAr) ? *nameAr : name.value_or(u"صنف"_s);
    basePrice = numberOf(row.value(u"base_price"_s));
    taxInclusive = row.value(u"tax_inclusive"_s) == QJsonValue(true);
    const QJsonValue rate = row.value(u"tax_rate"_s);
    vatCategory = vatCategoryOf(textOrNone(row.value(u"vat_category"_s)),
                                rate.isDouble() ? std::optional<double>(rate.toDouble()) : std::nullopt);
    vatExemptionCode = textOrNone(row.value(u"vat_exemption_code"_s));
    categoryId = textOrNone(row.value(u"category_id"_s));
    barcode = textOrNone(row.value(u"barcode"_s));
    sku = textOrNone(row.value(u"sku"_s));
    imageUrl = textOrNone(row.value(u"image_url"_s));
    // Only a literal false turns a product off, so a missing flag leaves it active; tax_inclusive
    // and track_inventory work the other way and need a literal true.
    isActive = row.value(u"is_active"_s) != QJsonValue(false);
    trackInventory = row.value(u"track_inventory"_s) == QJsonValue(true);
    stockQuantity = numberOf(row.value(u"stock_quantity"_s));
    const QJsonValue minStock = row.value(u"min_stock_alert"_s);
    // A missing or null threshold becomes 5, while a stored 0 stays 0.
    minStockAlert = minStock.isNull() || minStock.isUndefined() ? 5.0 : numberOf(minStock);
    costPrice = numberOf(row.value(u"cost_price"_s));
    sortOrder = intOf(row.value(u"sort_order"_s));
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
