#pragma once
// What the product lists search by, and the till's filter over it as a pure function.
#include "data/product.h"

#include <QString>

// A product's search texts, lower-cased once so that a filter over a long catalogue does not redo it on
// every keystroke. A text already in lower case (an Arabic name) is read from the product itself: the keys
// hold no second copy of it, nor keep the text of a record the catalogue has let go.
class ProductSearchKeys {
public:
    ProductSearchKeys() = default;
    explicit ProductSearchKeys(const Product &p);

    // In lower case, each of the product the keys were made of; name and SKU empty when it has none.
    const QString &displayName(const Product &p) const;
    const QString &name(const Product &p) const;
    const QString &sku(const Product &p) const;
    // The barcode is searched as stored (barcodeContains), so the product's own is read.

private:
    // The lower-case form, or null when it is the product's own text.
    QString _displayName;
    QString _name;
    QString _sku;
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
