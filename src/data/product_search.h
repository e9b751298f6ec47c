#pragma once
// What the product lists search by, and the till's filter over it as a pure function.
#include "data/product.h"

#include <QString>

// A product's search texts, lower-cased once so that a filter over a long catalogue does not redo it on
// every keystroke.
struct ProductSearchKeys {
    ProductSearchKeys() = default;
    explicit ProductSearchKeys(const Product &p);

    QString displayName; // lower case
    QString name;        // lower case; empty when the product has none
    QString sku;         // lower case
    // The barcode is searched as stored (barcodeContains), so the product's own is read.
};

// The category key that lets every product through: "all".
QString allCategories();

// The till's form of a search text: trimmed, lower case.
QString tillQuery(const QString &text);

// Whether the till shows the product for the category ("all" or a category id) and a query made by tillQuery:
// an empty query, or the display name, name or SKU (lower case) or the barcode (as stored) containing it.
bool tillMatches(const Product &p, const ProductSearchKeys &keys, const QString &category, const QString &query);

// Whether the product's barcode, as stored, contains the query.
bool barcodeContains(const Product &p, const QString &query);
