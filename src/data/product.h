#pragma once
// A catalogue product, read once from its row (server or catalogue document); never fails on odd rows.
#include "core/pricing.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The row as the catalogue stores it: compact JSON text, as short as it can be held.
QByteArray productText(const QJsonObject &row);

struct Product {
    explicit Product(const QJsonObject &row);
    // The product of a row and its text (productText(row)), when the text is wanted too.
    Product(const QJsonObject &row, const QByteArray &text);
    // The product of a row's stored text; a text that does not parse reads as an empty row.
    static Product fromText(const QByteArray &text);

    // The price of one unit as the till charges it, computed from the fields on each call; none when the
    // stored price cannot be held in exact halalas (beyond 2^53 halalas, not a number). Never throws.
    std::optional<UnitPrice> price() const;
    // A product without a usable price is shown as unpriced and must not be sold.
    bool unpriced() const { return !price(); }
    // price(), or a zero price for an unpriced product: the till refuses those before it asks.
    UnitPrice unit() const;

    // A hash of the row's stored text, to tell a row that changed without holding its text (which is on
    // disk): two rows of a product with the same hash are the same row.
    size_t rowHash = 0;
    QString id;
    QString displayName; // "name_ar" unless blank, else "name", else "صنف"
    std::optional<QString> name;
    double basePrice = 0;
    bool taxInclusive = false;
    VatCategory vatCategory = VatCategory::standard;
    std::optional<QString> vatExemptionCode;
    std::optional<QString> categoryId;
    std::optional<QString> barcode;
    std::optional<QString> sku;
    std::optional<QString> imageUrl;
    bool isActive = true;
    bool trackInventory = false;
    double stockQuantity = 0;
    double minStockAlert = 5.0;
    double costPrice = 0;
    int64_t sortOrder = 0;
};

// Moved as its bytes when the sorted list makes room, so an insertion does not move each product in turn.
Q_DECLARE_TYPEINFO(Product, Q_RELOCATABLE_TYPE);
