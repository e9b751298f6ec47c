#include "data/product_category.h"

#include "core/api.h"
#include "data/record_fields.h"

ProductCategory::ProductCategory(const QJsonObject &row)
{
    id = textOf(row.value(QStringLiteral("id")));
    const std::optional<QString> nameAr = toS(row.value(QStringLiteral("name_ar")));
    if (nameAr && !nameAr->isEmpty())
        name = *nameAr;
    else
        name = toS(row.value(QStringLiteral("name"))).value_or(QString());
    isActive = row.value(QStringLiteral("is_active")) != QJsonValue(false);
    sortOrder = toI(row.value(QStringLiteral("sort_order")));
}
