#include "data/customer.h"

#include "core/api.h"
#include "data/record_fields.h"

namespace {

// The trimmed text is exactly n ASCII digits.
bool isDigits(const std::optional<QString> &text, qsizetype n)
{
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
    id = textOf(row.value(QStringLiteral("id")));
    name = toS(row.value(QStringLiteral("name"))).value_or(QString());
    legalName = toS(row.value(QStringLiteral("legal_name")));
    phone = toS(row.value(QStringLiteral("phone")));
    customerType = toS(row.value(QStringLiteral("customer_type"))).value_or(QStringLiteral("individual"));
    vatNumber = toS(row.value(QStringLiteral("vat_number")));
    crNumber = toS(row.value(QStringLiteral("cr_number")));
    stamps = toI(row.value(QStringLiteral("stamps")));
}

QString Customer::displayName() const
{
    return legalName && !legalName->isEmpty() ? *legalName : name;
}

bool Customer::isCompany() const
{
    return customerType == u"corporate" || vatNumber.has_value() || crNumber.has_value();
}

QStringList Customer::b2bMissing() const
{
    QStringList missing;
    // A blank number is no buyer id: a standard invoice must not go out on an empty text.
    if (isBlank(vatNumber) && isBlank(crNumber))
        missing << QStringLiteral("الرقم الضريبي أو السجل التجاري");
    if (isBlank(toS(json.value(QStringLiteral("addr_street")))))
        missing << QStringLiteral("الشارع");
    if (!isDigits(toS(json.value(QStringLiteral("addr_building"))), 4))
        missing << QStringLiteral("رقم المبنى");
    if (isBlank(toS(json.value(QStringLiteral("addr_district")))))
        missing << QStringLiteral("الحي");
    if (isBlank(toS(json.value(QStringLiteral("addr_city")))))
        missing << QStringLiteral("المدينة");
    if (!isDigits(toS(json.value(QStringLiteral("addr_postal"))), 5))
        missing << QStringLiteral("الرمز البريدي");
    return missing;
}
