// The account and PIN procedures of the signed-in tenant: my_account, app_pin_status, verify_app_pin_v2,
// set_initial_admin_pin.
#include "calls.h"
#include "db.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"
#include "tenants.h"
#include "throttle.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

// Wrong PINs are counted per signed-in account, whatever device the caller names: a guesser cannot get
// fresh tries by changing p_device.
const ThrottleRule kPinGuesses{QStringLiteral("pin_user"), 10, 900};

const RpcRegistration myAccount{"my_account", [](CallContext &ctx, const QJsonObject &) -> QJsonValue {
    const Caller &u = ctx.user();
    const auto t = ctx.db.one(QStringLiteral("SELECT name, account_number FROM tenants WHERE id = ?"), {u.tenantId});
    // A tenant id without a row is answered with an empty object, not an error.
    if (!t)
        return QJsonObject{};
    return QJsonObject{{"tenant_id", u.tenantId}, {"name", sqlText((*t)[0])}, {"email", u.email},
                       {"role", u.role}, {"account_number", sqlText((*t)[1])}};
}, Effect::reads};

const RpcRegistration pinStatus{"app_pin_status", [](CallContext &ctx, const QJsonObject &) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const auto t = ctx.db.one(QStringLiteral("SELECT onboarded, admin_pin_hash FROM tenants WHERE id = ?"), {tenant});
    // Asks for one id only, since just the existence of a settings row matters.
    const bool hasSettings = !tables::select(ctx.db, *findTable("app_settings"), tenant, Selection{{"id"}, {}, {}, 1, 0}).isEmpty();
    // Without a tenant row both onboarded and has_admin_pin come out false.
    return QJsonObject{{"has_settings", hasSettings},
                       {"onboarded", t && sqlInt((*t)[0]) != 0},
                       {"has_admin_pin", t && !isNull((*t)[1])}};
}, Effect::reads};

// Compares the hash the caller sends with the stored ones, the admin's first and then the
// employees', and answers who it belongs to. The throttle calls surround the lookup in a fixed
// order: ask for a running pause, look up, then clear the count on a match or add a failure. All
// three must use the same rule, guesser and database, or the count would not belong to the account
// being checked.
const RpcRegistration verifyPin{"verify_app_pin_v2", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QString hash = textParam(p, "p_hash");
    const QString guesser = ctx.user().userId;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Asked before the hash is looked at, so during a pause even the right PIN is answered with
    // retry_after and no hint that it was right.
    if (const qint64 wait = throttleWait(ctx.db, kPinGuesses, guesser, now); wait > 0)
        return QJsonObject{{"ok", false}, {"retry_after", wait}};

    QJsonObject match;
    // A malformed hash skips both lookups but still falls through to throttleFail, so it costs a
    // try like any wrong PIN.
    if (isPinHash(hash)) {
        // The admin is looked up first, so when an employee has the same PIN the answer is the
        // admin role.
        const auto admin = ctx.db.one(QStringLiteral("SELECT 1 FROM tenants WHERE id = ? AND admin_pin_hash = ?"), {tenant, hash});
        if (admin) {
            match = QJsonObject{{"ok", true}, {"role", "admin"}, {"emp_id", QJsonValue::Null}, {"emp_name", QJsonValue::Null},
                                {"permissions", QJsonObject{}}, {"branch_id", QJsonValue::Null}};
        } else {
            // The join matches on the tenant as well as the employee id, so a PIN row cannot pick
            // up another tenant's profile with the same id. IS NOT 0 also lets through a profile
            // whose is_active is NULL; only an explicit 0 shuts the employee out.
            const auto emp = ctx.db.one(QStringLiteral("SELECT e.id, e.name, e.role, e.permissions, e.branch_id FROM employee_pins p "
                                                       "JOIN t_employee_profiles e ON e.tenant_id = p.tenant_id AND e.id = p.employee_id "
                                                       "WHERE p.tenant_id = ? AND p.pin_hash = ? AND e.is_active IS NOT 0 LIMIT 1"),
                                        {tenant, hash});
            // Permissions are stored as JSON text; text that does not parse to an object becomes
            // an empty object.
            if (emp)
                match = QJsonObject{{"ok", true}, {"role", sqlText((*emp)[2])}, {"emp_id", sqlText((*emp)[0])},
                                    {"emp_name", sqlText((*emp)[1])},
                                    {"permissions", QJsonDocument::fromJson(sqlText((*emp)[3]).toUtf8()).object()},
                                    {"branch_id", isNull((*emp)[4]) ? QJsonValue::Null : QJsonValue(sqlText((*emp)[4]))}};
        }
    }
    // Every match holds at least "ok", so an empty object can only mean that nobody was found.
    if (!match.isEmpty()) {
        throttleClear(ctx.db, kPinGuesses, guesser);
        return match;
    }
    // The failure that starts a pause is answered with its length at once, in place of the tries
    // remaining.
    const ThrottleCount count = throttleFail(ctx.db, kPinGuesses, guesser, now);
    if (count.pause > 0)
        return QJsonObject{{"ok", false}, {"retry_after", count.pause}};
    return QJsonObject{{"ok", false}, {"remaining", count.remaining}};
}};

// The NULL test is part of the UPDATE, so checking and setting are one statement and a second
// caller cannot overwrite a PIN set in between. No changed row becomes the 409 answer.
const RpcRegistration initialAdminPin{"set_initial_admin_pin", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString hash = textParam(p, "p_hash");
    // verify_app_pin_v2 looks up only values that pass this same test, so anything else stored
    // here could never be matched, and the NULL test below would then block a second attempt.
    if (!isPinHash(hash))
        throw pgError(400, "22023", "p_hash must be a PIN hash (64 lowercase hex digits)");
    // Only the first PIN: changing an existing one is the web back office's work.
    if (ctx.db.execute(QStringLiteral("UPDATE tenants SET admin_pin_hash = ? WHERE id = ? AND admin_pin_hash IS NULL"),
                       {hash, ctx.user().tenantId}) == 0)
        throw pgError(409, "P0001", "admin pin already set");
    return QJsonObject{{"ok", true}};
}};

} // namespace
