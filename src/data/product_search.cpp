#include "data/product_search.h"

using namespace Qt::StringLiterals;

namespace {

const QString &textOf(const std::optional<QString> &s)
{
    static const QString none;
    return s ? *s : none;
}

// The lower-case form of a text, null when it is lower case already.
QString lowerUnlessSame(const QString &s)
{
    QString lower = s.toLower();
    return lower == s ? QString() : lower;
}

} // namespace

ProductSearchKeys::ProductSearchKeys(const Product &p)
    : _displayName(lowerUnlessSame(p.displayName)), _name(lowerUnlessSame(textOf(p.name))),
      _sku(lowerUnlessSame(textOf(p.sku)))
{
}

const QString &ProductSearchKeys::displayName(const Product &p) const
{
    return _displayName.isNull() ? p.displayName : _displayName;
}

const QString &ProductSearchKeys::name(const Product &p) const
{
    return _name.isNull() ? textOf(p.name) : _name;
}

const QString &ProductSearchKeys::sku(const Product &p) const
{
    return _sku.isNull() ? textOf(p.sku) : _sku;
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
    return keys.displayName(p).contains(query) || keys.name(p).contains(query) || barcodeContains(p, query) ||
           keys.sku(p).contains(query);
}

bool barcodeContains(const Product &p, const QString &query)
{
    return p.barcode && p.barcode->contains(query);
}
