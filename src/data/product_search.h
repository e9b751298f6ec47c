#pragma once
// What the product lists search by, and the till's filter over it as a pure function.
#include "data/product.h"

#include <QString>

// A product's search texts, made once per product so that a filter over a long catalogue does not redo it on
// every keystroke: the display name, name and SKU in lower case and the barcode as stored, one after another
// in one text. A filter over 50,000 products then reads one block of memory a product, where following each
// text of the product to its own block cost the till most of a keystroke.
class ProductSearchKeys {
public:
    ProductSearchKeys() = default;
    explicit ProductSearchKeys(const Product &p);

    // In lower case; name and SKU empty when the product has none.
    QStringView displayName() const;
    QStringView name() const;
    QStringView sku() const;
    // The barcode as stored.
    QStringView barcode() const;
    // Whether one of the texts contains `query`.
    bool contains(QStringView query) const;
    // Whether the product's display name, its case kept, contains `query`: read here when the name is its own
    // lower case (as an Arabic name is), so a filter need not follow the product to its name.
    bool displayNameContains(const Product &p, QStringView query) const;

private:
    QStringView _field(int from, int to) const;

    // The texts, each ended by a mark; where each after the first begins.
    QString _text;
    int _nameAt = 0;
    int _skuAt = 0;
    int _barcodeAt = 0;
    bool _displayNameLower = false;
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
