/*
 * Builds a fixed JSON object with the seller's names, VAT and registration numbers and the address
 * in parts; the caller can vary only the invoice types.
 */
#pragma once
// A complete seller profile for linking a branch with the simulated authority.
#include <QJsonObject>

namespace testing_support {

inline QJsonObject einvoiceProfile(const QString &invoiceTypes = QStringLiteral("0100"))
{
    // Numbers are held as strings, so the leading zero of "0100" survives.
    return QJsonObject{{"business_name", QStringLiteral("مقهى السحابة")}, {"vat_number", "310123456700003"},
                       {"cr_number", "1010123456"}, {"branch_name", QStringLiteral("الفرع الرئيسي")},
                       {"short_address", "RRRD2929"}, {"address_building", "1234"}, {"address_postal", "12345"},
                       {"address_street", QStringLiteral("طريق الملك فهد")},
                       {"address_district", QStringLiteral("العليا")}, {"address_city", QStringLiteral("الرياض")},
                       {"invoice_types", invoiceTypes}};
}

} // namespace testing_support
