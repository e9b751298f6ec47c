/*
 * Fills the table from UTF-8 literals and searches it in row order, so the first of two equal
 * codes wins.
 */
#include "printing/label_table.h"

LabelTable::LabelTable(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    for (const auto &[code, label] : rows)
        _rows.append({QString::fromUtf8(code), QString::fromUtf8(label)});
}

std::optional<QString> LabelTable::find(const QString &code) const
{
    for (const auto &[c, label] : _rows) {
        if (c == code)
            return label;
    }
    return std::nullopt;
}
