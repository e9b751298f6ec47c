#include "data/seller.h"

#include "core/api.h"

using namespace Qt::StringLiterals;

Seller Seller::from(const QJsonObject &m)
{
    return Seller{
        toS(m.value(u"name"_s)).value_or(QString()),
        toS(m.value(u"vat_number"_s)).value_or(QString()),
        toS(m.value(u"cr_number"_s)),
        toS(m.value(u"address"_s)),
        toS(m.value(u"phone"_s)),
        toS(m.value(u"logo_url"_s)),
    };
}
