#include "data/product_search.h"

using namespace Qt::StringLiterals;

namespace {

// Ends each text in a product's search text; a query carrying it is looked for text by text.
constexpr QChar kEnd = QChar(0);

} // namespace

ProductSearchKeys::ProductSearchKeys(const Product &p)
{
    const QString displayName = p.displayName.toLower();
    const QString name = p.name.value_or(QString()).toLower();
    const QString sku = p.sku.value_or(QString()).toLower();
    const QString barcode = p.barcode.value_or(QString());
    // Exactly as long as the texts: 50,000 keys grown by appending would each keep room to spare.
    _text.reserve(displayName.size() + name.size() + sku.size() + barcode.size() + 4);
    const auto add = [this](const QString &part) {
        _text += part;
        _text += kEnd;
        return int(_text.size());
    };
    _nameAt = add(displayName);
    _skuAt = add(name);
    _barcodeAt = add(sku);
    add(barcode);
    _displayNameLower = displayName == p.displayName;
}

QStringView ProductSearchKeys::_field(int from, int to) const
{
    return _text.isEmpty() ? QStringView() : QStringView(_text).sliced(from, to - from - 1);
}

QStringView ProductSearchKeys::displayName() const
{
    return _field(0, _nameAt);
}

QStringView ProductSearchKeys::name() const
{
    return _field(_nameAt, _skuAt);
}

QStringView ProductSearchKeys::sku() const
{
    return _field(_skuAt, _barcodeAt);
}

QStringView ProductSearchKeys::barcode() const
{
    return _field(_barcodeAt, int(_text.size()));
}

bool ProductSearchKeys::contains(QStringView query) const
{
    // Without the mark, a match cannot run from one text into the next: one search over them all.
    if (!query.contains(kEnd))
        return QStringView(_text).contains(query);
    return displayName().contains(query) || name().contains(query) || sku().contains(query) ||
           barcode().contains(query);
}

bool ProductSearchKeys::displayNameContains(const Product &p, QStringView query) const
{
    return _displayNameLower ? displayName().contains(query) : p.displayName.contains(query);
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
    return keys.contains(query);
}

bool barcodeContains(const Product &p, const QString &query)
{
    return p.barcode && p.barcode->contains(query);
}
