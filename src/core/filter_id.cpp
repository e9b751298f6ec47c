/*
 * Compares each UTF-16 unit with ASCII ranges, so Arabic digits and accented letters are refused,
 * as is an empty text.
 */
#include "core/filter_id.h"

bool isFilterId(const QString &text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!ok)
            return false;
    }
    return true;
}
