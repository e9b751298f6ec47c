/*
 * Takes a category's fields out of its row at construction; only a literal false in is_active
 * makes it inactive, so a missing flag leaves it active.
 */
#include "data/product_category.h"

#include "core/api.h"
#include "data/record_fields.h"

using namespace Qt::StringLiterals;

ProductCategory::ProductCategory(const QJsonObject &row)
{
    id = textOf(row.value(u"id"_s));
    const std::optional<QString> nameAr = textOrNone(row.value(u"name_ar"_s));
    if (nameAr && !nameAr->isEmpty())
        name = *nameAr;
    else
        name = textOrNone(row.value(u"name"_s)).value_or(QString());
    isActive = row.value(u"is_active"_s) != QJsonValue(false);
    sortOrder = intOf(row.value(u"sort_order"_s));
}
