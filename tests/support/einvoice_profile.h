#pragma once
// A complete seller profile for linking a branch with the simulated authority.
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace testing_support {

inline QJsonObject einvoiceProfile(const QString &invoiceTypes = u"0100"_s)
{
    return QJsonObject{{"business_name", u"مقهى السحابة"_s}, {"vat_number", "310123456700003"},
                       {"cr_number", "1010123456"}, {"branch_name", u"الفرع الرئيسي"_s},
                       {"short_address", "RRRD2929"}, {"address_building", "1234"}, {"address_postal", "12345"},
                       {"address_street", u"طريق الملك فهد"_s}, {"address_district", u"العليا"_s},
                       {"address_city", u"الرياض"_s}, {"invoice_types", invoiceTypes}};
}

} // namespace testing_support
