/*
 * Builds the seller from a JSON map; an absent name or VAT number becomes an empty string, the
 * other four fields stay unset.
 */
#include "data/seller.h"

#include "core/api.h"

using namespace Qt::StringLiterals;

Seller Seller::from(const QJsonObject &m)
{
    return Seller{
        textOrNone(m.value(u"name"_s)).value_or(QString()),
        textOrNone(m.value(u"vat_number"_s)).value_or(QString()),
        textOrNone(m.value(u"cr_number"_s)),
        textOrNone(m.value(u"address"_s)),
        textOrNone(m.value(u"phone"_s)),
        textOrNone(m.value(u"logo_url"_s)),
    };
}
