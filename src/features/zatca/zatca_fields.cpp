/*
 * Holds the table of seller profile fields and the checks on what is typed into them. The table
 * drives the general rule through each entry's digit count, while the VAT number and the short
 * address are picked out by key and have rules of their own.
 */
#include "features/zatca/zatca_fields.h"

#include "core/zatca_qr.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Compares with '0' to '9' because QChar::isDigit would also accept Arabic-Indic digits, which
// must not pass here.
bool asciiDigits(const QString &text, int n)
{
    if (text.size() != n)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

const QList<ZatcaField> &zatcaFields()
{
    // Built on the first call and kept while the program runs, so the pointers findZatcaField
    // returns stay valid.
    static const QList<ZatcaField> fields{
        {u"business_name"_s, u"الاسم القانوني للمنشأة"_s, u"كما في شهادة التسجيل في ضريبة القيمة المضافة"_s, false, {}, {}},
        {u"vat_number"_s, u"الرقم الضريبي"_s, u"3XXXXXXXXXXXXX3"_s, true, 15, {}},
        {u"cr_number"_s, u"السجل التجاري"_s, u"10 أرقام"_s, true, 10, 10},
        {u"branch_name"_s, u"اسم الفرع"_s, u"الفرع الرئيسي"_s, false, {}, {}},
        {u"short_address"_s, u"العنوان المختصر (اختياري)"_s, u"RRRD2929"_s, true, 8, {}},
        {u"address_building"_s, u"رقم المبنى"_s, u"4 أرقام"_s, true, 4, 4},
        {u"address_postal"_s, u"الرمز البريدي"_s, u"5 أرقام"_s, true, 5, 5},
        {u"address_street"_s, u"الشارع"_s, std::nullopt, false, {}, {}},
        {u"address_district"_s, u"الحي"_s, std::nullopt, false, {}, {}},
        {u"address_city"_s, u"المدينة"_s, u"الرياض"_s, false, {}, {}},
    };
    return fields;
}

const ZatcaField *findZatcaField(const QString &key)
{
    for (const ZatcaField &f : zatcaFields())
        if (f.key == key)
            return &f;
    return nullptr;
}

std::optional<QString> validateZatcaField(const ZatcaField &field, const QString &value)
{
    const QString v = value.trimmed();
    if (field.key == "vat_number"_L1)
        return isValidVat(v) ? std::nullopt : std::optional<QString>(u"الرقم الضريبي 15 رقم يبدأ وينتهي بـ 3"_s);
    // Handled before the general empty check because this field is optional: "" and "RRRD2929"
    // pass, "RRD2929" does not.
    if (field.key == "short_address"_L1) {
        static const QRegularExpression shortAddress(QRegularExpression::anchoredPattern(u"[A-Za-z]{4}[0-9]{4}"_s));
        if (v.isEmpty() || shortAddress.match(v).hasMatch())
            return std::nullopt;
        return u"4 حروف + 4 أرقام"_s;
    }
    if (v.isEmpty())
        return u"مطلوب"_s;
    if (field.digits && !asciiDigits(v, *field.digits))
        return QString::number(*field.digits) + u" أرقام"_s;
    return std::nullopt;
}

// The code is not trimmed here, unlike the profile values, so "12345 " fails although it has six
// characters.
bool isZatcaOtp(const QString &code)
{
    return asciiDigits(code, 6);
}
