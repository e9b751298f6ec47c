#pragma once
// The VAT category of a product, a sale line and a VAT group, and its stored letter.
#include "core/word_table.h"

#include <QString>
#include <optional>

// Declared in the order a document lists its VAT groups: standard first, then by letter (E, O, Z).
enum class VatCategory { standard, exempt, outOfScope, zero };

struct VatCategoryRow {
    VatCategory key;
    QStringView word;       // "S", "Z", "E", "O"
    QStringView label;      // the product form's choice
    QStringView shortLabel; // beside a price: receipt lines, cart rows, product cards
};

inline constexpr VatCategoryRow vatCategories[] = {
    {VatCategory::standard, u"S", u"خاضع للضريبة 15%", u"15%"},
    {VatCategory::zero, u"Z", u"نسبة صفرية 0%", u"صفري"},
    {VatCategory::exempt, u"E", u"معفى من الضريبة", u"معفى"},
    {VatCategory::outOfScope, u"O", u"خارج نطاق الضريبة", u"خارج النطاق"},
};

inline QString vatCategoryWord(VatCategory c) { return wordOf(vatCategories, c); }

// Reads a stored VAT category letter ("S", "Z", "E" or "O", any case, spaces around); anything else is
// standard unless the rate says 0, which is out of scope.
inline VatCategory vatCategoryOf(const std::optional<QString> &category, std::optional<double> rate)
{
    if (const auto known = keyOf(vatCategories, category.value_or(QString()).trimmed().toUpper()))
        return *known;
    return rate.value_or(15.0) == 0.0 ? VatCategory::outOfScope : VatCategory::standard;
}

inline QString vatCategoryShortLabel(VatCategory c)
{
    for (const VatCategoryRow &row : vatCategories)
        if (row.key == c)
            return row.shortLabel.toString();
    return QString();
}
