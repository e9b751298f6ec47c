/*
 * Keeps one tax profile per tenant and branch as JSON text, and in a separate table the last
 * refusal of linking that branch. Saving does not validate: saveBranchProfile writes the object it
 * is given, and profileProblem is a check on its own that touches no database and must be called
 * before the profile is relied on. documentSeller reads the saved profile first and falls back to
 * the tenant's settings. Saving a profile leaves the stored refusal alone; only setOnboardError
 * changes it.
 */
#include "einvoice_profile.h"

#include "db.h"
#include "schema.h"
#include "table_store.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const SchemaRegistration profileSchema{R"(
CREATE TABLE IF NOT EXISTS einvoice_profiles (
  tenant_id TEXT NOT NULL, branch_id TEXT NOT NULL, profile TEXT NOT NULL, updated_at TEXT NOT NULL,
  PRIMARY KEY (tenant_id, branch_id));
CREATE TABLE IF NOT EXISTS einvoice_onboard_errors (
  tenant_id TEXT NOT NULL, branch_id TEXT NOT NULL, error TEXT NOT NULL, at TEXT NOT NULL,
  PRIMARY KEY (tenant_id, branch_id));
)"};

// True only when the whole text is exactly n characters from 0 to 9: with n = 4, "1234" passes,
// while "123", "12345" and an empty text fail.
bool digits(const QString &text, int n)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{%1}").arg(n))).match(text).hasMatch();
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference can be
// kept. invoice_types is not in it, although profileProblem demands it, so code that walks these
// keys has to handle it separately.
const QStringList &profileKeys()
{
    static const QStringList keys{"business_name", "vat_number",       "cr_number",      "branch_name",
                                  "short_address", "address_building", "address_postal", "address_street",
                                  "address_district", "address_city"};
    return keys;
}

// None means no row. A row whose text does not parse as a JSON object comes back as an empty
// object instead, which profileProblem then refuses at the VAT number.
std::optional<QJsonObject> branchProfile(Db &db, const QString &tenant, const QString &branch)
{
    const auto row = db.one(QStringLiteral("SELECT profile FROM einvoice_profiles WHERE tenant_id = ? AND branch_id = ?"),
                            {tenant, branch});
    if (!row)
        return std::nullopt;
    return QJsonDocument::fromJson(sqlText((*row)[0]).toUtf8()).object();
}

// The name and VAT number come from the same source, never one from each: a profile with a name
// but a blank VAT number is passed over and both are read from app_settings. With no settings row
// either, the result is an empty object.
QJsonObject documentSeller(Db &db, const QString &tenant, const std::optional<QString> &branch)
{
    if (branch) {
        const std::optional<QJsonObject> profile = branchProfile(db, tenant, *branch);
        if (profile && !profile->value("business_name").toString().trimmed().isEmpty() &&
            !profile->value("vat_number").toString().trimmed().isEmpty())
            return QJsonObject{{"business_name", profile->value("business_name").toString().trimmed()},
                               {"vat_number", profile->value("vat_number").toString().trimmed()}};
    }
    const QList<QJsonObject> rows =
        tables::select(db, *findTable("app_settings"), tenant, Selection{{"business_name", "vat_number"}, {}, {}, 1, 0});
    return rows.isEmpty() ? QJsonObject() : rows.first();
}

// Replaces the whole stored object without merging, so a key absent from the new profile is lost.
void saveBranchProfile(Db &db, const QString &tenant, const QString &branch, const QJsonObject &profile)
{
    db.execute(QStringLiteral("INSERT INTO einvoice_profiles (tenant_id, branch_id, profile, updated_at) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT (tenant_id, branch_id) DO UPDATE SET profile = excluded.profile, "
                              "updated_at = excluded.updated_at"),
               {tenant, branch, QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact)), tables::now()});
}

// Stops at the first problem, so the order of the checks decides which message the user sees.
std::optional<QString> profileProblem(const QJsonObject &p)
{
    // A value that is not a JSON string reads as empty, so a cr_number given as a number is
    // reported as missing.
    const auto text = [&](const char *key) { return p.value(QLatin1String(key)).toString().trimmed(); };
    const QString vat = text("vat_number");
    // Accepts a 3, any thirteen digits and a final 3.
    if (!digits(vat, 15) || !vat.startsWith(QLatin1Char('3')) || !vat.endsWith(QLatin1Char('3')))
        return QStringLiteral("الرقم الضريبي 15 رقم يبدأ وينتهي بـ 3");
    const QString shortAddress = text("short_address");
    // The short address is optional, but if given it must be four letters and then four digits:
    // "ABCD1234" passes, "ABC12345" does not.
    if (!shortAddress.isEmpty() && !QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{4}[0-9]{4}"))).match(shortAddress).hasMatch())
        return QStringLiteral("العنوان المختصر: 4 حروف + 4 أرقام");
    // Presence is tested before the formats below, so a blank postal code is named as a missing
    // field instead of being called the wrong length.
    for (const char *key : {"business_name", "cr_number", "branch_name", "address_building", "address_postal",
                            "address_street", "address_district", "address_city"})
        if (text(key).isEmpty())
            return QStringLiteral("حقل مطلوب ناقص: %1").arg(QLatin1String(key));
    if (!digits(text("cr_number"), 10))
        return QStringLiteral("السجل التجاري 10 أرقام");
    if (!digits(text("address_building"), 4))
        return QStringLiteral("رقم المبنى 4 أرقام");
    if (!digits(text("address_postal"), 5))
        return QStringLiteral("الرمز البريدي 5 أرقام");
    // A missing invoice_types reads as empty and is refused here; there is no default.
    const QString types = text("invoice_types");
    if (types != QLatin1String("0100") && types != QLatin1String("1100"))
        return QStringLiteral("نوع الفواتير غير معروف");
    return std::nullopt;
}

std::optional<QString> lastOnboardError(Db &db, const QString &tenant, const QString &branch)
{
    const auto row = db.one(QStringLiteral("SELECT error FROM einvoice_onboard_errors WHERE tenant_id = ? AND branch_id = ?"),
                            {tenant, branch});
    return row ? std::optional<QString>(sqlText((*row)[0])) : std::nullopt;
}

// None deletes the row; a text overwrites it, so only the latest refusal is kept, not a history.
void setOnboardError(Db &db, const QString &tenant, const QString &branch, const std::optional<QString> &error)
{
    if (!error) {
        db.execute(QStringLiteral("DELETE FROM einvoice_onboard_errors WHERE tenant_id = ? AND branch_id = ?"), {tenant, branch});
        return;
    }
    db.execute(QStringLiteral("INSERT INTO einvoice_onboard_errors (tenant_id, branch_id, error, at) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT (tenant_id, branch_id) DO UPDATE SET error = excluded.error, at = excluded.at"),
               {tenant, branch, *error, tables::now()});
}
