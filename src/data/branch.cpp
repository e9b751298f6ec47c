/*
 * Fills a branch from its row once, with a fixed fallback name.
 */
#include "data/branch.h"

#include "core/api.h"
#include "data/record_fields.h"

using namespace Qt::StringLiterals;

Branch::Branch(const QJsonObject &row)
    : id(textOf(row.value(u"id"_s))),
      name(textOrNone(row.value(u"name"_s)).value_or(u"فرع"_s))
{
}
