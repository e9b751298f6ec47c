/*
 * Copies a customer's main fields out of its row once and keeps the row itself. The name and
 * company checks use the copied fields, while b2bMissing also reads the address from the kept row.
 * Changing json later therefore affects the address checks but not the copied fields.
 */
#include "data/customer.h"

#include "core/api.h"
#include "data/record_fields.h"

using namespace Qt::StringLiterals;

namespace {

// The trimmed text is exactly n ASCII digits.
bool isDigits(const std::optional<QString> &text, qsizetype n)
{
    // A missing text becomes empty and fails the size test. With n = 4, " 1234 " passes, while
    // "123" and Arabic-Indic digits fail.
    const QString t = text.value_or(QString()).trimmed();
    if (t.size() != n)
        return false;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

Customer::Customer(const QJsonObject &row) : json(row)
{
    id = textOf(row.value(u"id"_s));
    name = textOrNone(row.value(u"name"_s)).value_or(QString());
    legalName = textOrNone(row.value(u"legal_name"_s));
    phone = textOrNone(row.value(u"phone"_s));
    customerType = textOrNone(row.value(u"customer_type"_s)).value_or(u"individual"_s);
    vatNumber = textOrNone(row.value(u"vat_number"_s));
    crNumber = textOrNone(row.value(u"cr_number"_s));
    stamps = intOf(row.value(u"stamps"_s));
}

QString Customer::displayName() const
{
    return legalName && !legalName->isEmpty() ? *legalName : name;
}

bool Customer::isCompany() const
{
    // A number counts by being present, whatever its text; b2bMissing also requires that it is not
    // blank.
    return customerType == u"corporate" || vatNumber.has_value() || crNumber.has_value();
}

QStringList Customer::b2bMissing() const
{
    QStringList missing;
    // A blank number is no buyer id: a standard invoice must not go out on an empty text.
    if (isBlank(vatNumber) && isBlank(crNumber))
        missing << u"الرقم الضريبي أو السجل التجاري"_s;
    if (isBlank(textOrNone(json.value(u"addr_street"_s))))
        missing << u"الشارع"_s;
    // A building number needs exactly four digits, so "12" is listed as missing just like an
    // absent one.
    if (!isDigits(textOrNone(json.value(u"addr_building"_s)), 4))
        missing << u"رقم المبنى"_s;
    if (isBlank(textOrNone(json.value(u"addr_district"_s))))
        missing << u"الحي"_s;
    if (isBlank(textOrNone(json.value(u"addr_city"_s))))
        missing << u"المدينة"_s;
    if (!isDigits(textOrNone(json.value(u"addr_postal"_s)), 5))
        missing << u"الرمز البريدي"_s;
    return missing;
}
