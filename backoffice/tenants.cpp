/*
 * Creates a tenant in dependency order: input checks, the tenant row, the sign-in user, the
 * optional settings row, then employees with their PINs. The tenant id made at the start ties all
 * of these together. PINs are kept only as hashes, apart from the profiles, and setEmployeePin
 * serves both new and changed ones.
 */
#include "tenants.h"

#include "auth.h"
#include "crypto.h"
#include "db.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QRegularExpression>

namespace {

// The two-column primary key allows one PIN per employee and is the conflict target that the
// upsert in setEmployeePin relies on.
const SchemaRegistration pinSchema{R"(
CREATE TABLE IF NOT EXISTS employee_pins (
  tenant_id TEXT NOT NULL, employee_id TEXT NOT NULL, pin_hash TEXT NOT NULL, PRIMARY KEY (tenant_id, employee_id));
)"};

} // namespace

// Accepts exactly 64 lowercase hex digits; uppercase fails. setEmployeePin does not call this, so
// callers holding a hash from outside check it first.
bool isPinHash(const QString &h)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return re.match(h).hasMatch();
}

void setEmployeePin(Db &db, const QString &tenantId, const QString &employeeId, const QString &pinHash)
{
    db.execute(QStringLiteral("INSERT INTO employee_pins (tenant_id, employee_id, pin_hash) VALUES (?, ?, ?) "
                              "ON CONFLICT(tenant_id, employee_id) DO UPDATE SET pin_hash = excluded.pin_hash"),
               {tenantId, employeeId, pinHash});
}

TenantCreated createTenant(Db &db, Auth &auth, const NewTenant &t)
{
    static const QRegularExpression pinRe(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}")));
    if (t.email.trimmed().isEmpty() || t.password.size() < 8)
        throw pgError(400, "P0001", "email and a password of at least 8 characters are needed");
    // Checked before anything is written, so a taken address leaves no tenant row behind. 23505 is
    // PostgreSQL's unique violation code.
    if (auth.userByEmail(t.email))
        throw pgError(409, "23505", "duplicate key value violates unique constraint \"users_email_key\"");
    if (t.adminPin && !pinRe.match(*t.adminPin).hasMatch())
        throw pgError(400, "P0001", "the admin PIN must be four digits");
    TenantCreated out;
    out.tenantId = crypto::uuidV4();
    // Draws again until no tenant has the number.
    do
        out.accountNumber = crypto::randomDigits(8);
    while (db.one(QStringLiteral("SELECT 1 FROM tenants WHERE account_number = ?"), {out.accountNumber}));
    // adminPinHash counts only when adminPin is set too; without adminPin the column is null.
    db.execute(QStringLiteral("INSERT INTO tenants (id, name, account_number, admin_pin_hash, onboarded, created_at) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {out.tenantId, t.name, out.accountNumber,
                t.adminPin ? SqlValue(t.adminPinHash ? *t.adminPinHash : crypto::pinHash(*t.adminPin)) : SqlValue(std::monostate{}),
                qint64(t.onboarded ? 1 : 0), tables::now()});
    out.userId = auth.createUser(out.tenantId, t.email, t.password, t.confirmed, t.role);
    if (t.onboarded)
        tables::insert(db, *findTable("app_settings"), out.tenantId, {QJsonObject{{"business_name", t.name}}}, {}, false);
    for (const QJsonValue &v : t.employees) {
        const QJsonObject e = v.toObject();
        const QString pin = e.value(QLatin1String("pin")).toString();
        if (!pinRe.match(pin).hasMatch())
            throw pgError(400, "P0001", "an employee PIN must be four digits");
        QJsonObject row = e;
        row.remove(QLatin1String("pin"));
        // The id is generated by the insert, so the profile must be stored before its PIN can be.
        const QJsonObject stored = tables::insert(db, *findTable("employee_profiles"), out.tenantId, {row}).first();
        setEmployeePin(db, out.tenantId, stored.value(QLatin1String("id")).toString(), crypto::pinHash(pin));
        out.employees.append(stored);
    }
    return out;
}
