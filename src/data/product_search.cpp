#include "data/product_search.h"

using namespace Qt::StringLiterals;

ProductSearchKeys::ProductSearchKeys(const Product &p)
    : displayName(p.displayName.toLower()), name(p.name.value_or(QString()).toLower()),
      sku(p.sku.value_or(QString()).toLower())
{
}

QString allCategories()
{
    return u"all"_s;
}

QString tillQuery(const QString &text)
{
    return text.trimmed().toLower();
}

bool tillMatches(const Product &p, const ProductSearchKeys &keys, const QString &category, const QString &query)
{
    if (category != allCategories() && p.categoryId.value_or(QString()) != category)
        return false;
    if (query.isEmpty())
        return true;
    return keys.displayName.contains(query) || keys.name.contains(query) || barcodeContains(p, query) ||
           keys.sku.contains(query);
}

bool barcodeContains(const Product &p, const QString &query)
{
    return p.barcode && p.barcode->contains(query);
}
