// Account management of the signed-in user (server function account-manage). The one action is
// delete_account: the owner, with the tenant's account number and their password, deletes the business
// with every row it holds and every sign-in it has.
#include "auth.h"
#include "calls.h"
#include "db.h"
#include "errors.h"

#include <QStringList>

namespace {

HttpError refused(int status, const char *code, const QString &text)
{
    return HttpError(status, QJsonObject{{"code", QString::fromLatin1(code)}, {"error", text}});
}

// Every table of the database with a tenant_id column: the served tables and the internal ones alike,
// so a table added later is wiped too.
QStringList tenantTables(Db &db)
{
    QStringList out;
    const auto tables = db.query(QStringLiteral("SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS "
                                                "(SELECT 1 FROM pragma_table_info(m.name) c WHERE c.name = 'tenant_id')"));
    for (const SqlRow &r : tables)
        out << sqlText(r[0]);
    return out;
}

void deleteTenant(Db &db, const QString &tenantId)
{
    db.execute(QStringLiteral("DELETE FROM refresh_tokens WHERE session_id IN (SELECT s.id FROM sessions s JOIN users u "
                              "ON u.id = s.user_id WHERE u.tenant_id = ?)"),
               {tenantId});
    db.execute(QStringLiteral("DELETE FROM sessions WHERE user_id IN (SELECT id FROM users WHERE tenant_id = ?)"), {tenantId});
    // The counts of guesses at its accounts go with them (an e-mail may sign up again).
    db.execute(QStringLiteral("DELETE FROM guess_counts WHERE key IN (SELECT email FROM users WHERE tenant_id = ? "
                              "UNION SELECT id FROM users WHERE tenant_id = ?)"),
               {tenantId, tenantId});
    for (const QString &table : tenantTables(db)) {
        if (table == QLatin1String("users"))
            continue;
        db.execute(QStringLiteral("DELETE FROM %1 WHERE tenant_id = ?").arg(ident(table)), {tenantId});
    }
    db.execute(QStringLiteral("DELETE FROM users WHERE tenant_id = ?"), {tenantId});
    db.execute(QStringLiteral("DELETE FROM tenants WHERE id = ?"), {tenantId});
}

const FunctionRegistration accountManage{"account-manage", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const Caller &u = ctx.user();
    const QString action = textParam(p, "action");
    if (action != QLatin1String("delete_account"))
        throw refused(400, "invalid_request", QStringLiteral("unsupported action: %1").arg(action));
    if (u.role != QLatin1String("owner"))
        throw refused(403, "not_owner", QString::fromUtf8("حذف المنشأة متاح لمالكها فقط"));
    const auto t = ctx.db.one(QStringLiteral("SELECT account_number FROM tenants WHERE id = ?"), {u.tenantId});
    if (!t || sqlText((*t)[0]) != textParam(p, "confirm_account").trimmed())
        throw refused(400, "account_mismatch", QString::fromUtf8("رقم الحساب غير مطابق"));
    if (!ctx.auth.checkPassword(u.userId, textParam(p, "password")))
        throw refused(400, "invalid_password", QString::fromUtf8("كلمة المرور غير صحيحة"));
    deleteTenant(ctx.db, u.tenantId);
    return QJsonObject{{"ok", true}};
}};

} // namespace
