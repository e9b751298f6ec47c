#include "data/seller.h"

#include "core/api.h"

Seller Seller::from(const QJsonObject &m)
{
    return Seller{
        toS(m.value(QStringLiteral("name"))).value_or(QString()),
        toS(m.value(QStringLiteral("vat_number"))).value_or(QString()),
        toS(m.value(QStringLiteral("cr_number"))),
        toS(m.value(QStringLiteral("address"))),
        toS(m.value(QStringLiteral("phone"))),
        toS(m.value(QStringLiteral("logo_url"))),
    };
}
