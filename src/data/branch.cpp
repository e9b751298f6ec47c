#include "data/branch.h"

#include "core/api.h"
#include "data/record_fields.h"

Branch::Branch(const QJsonObject &row)
    : id(textOf(row.value(QStringLiteral("id")))),
      name(toS(row.value(QStringLiteral("name"))).value_or(QStringLiteral("فرع")))
{
}
