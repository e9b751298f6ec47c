// Device registration: one device id belongs to one tenant; each gets a short code and learns the last
// invoice sequence the server holds for it.
#include "calls.h"
#include "db.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

namespace {

// Keeps a devices table and the app_register_device call that fills it. The call checks the device
// id and branch first, then looks the id up: a known device keeps its code and has its details
// refreshed, a new one is inserted under the next free code. The reply is built from the stored
// row and the tenant's orders, so registering again is also how a client picks up its code and
// sequence.
const SchemaRegistration deviceSchema{R"(
CREATE TABLE IF NOT EXISTS devices (
  device_id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, code TEXT NOT NULL, name TEXT, platform TEXT, version TEXT,
  branch_id TEXT, last_seq INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  UNIQUE (tenant_id, code));
)"};

const RpcRegistration registerDevice{"app_register_device", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QString device = textParam(p, "p_device").trimmed();
    if (device.isEmpty() || device.size() > 64)
        throw pgError(400, "22023", "p_device is required");
    const std::optional<QString> branch = optTextParam(p, "p_branch");
    if (branch && tables::select(ctx.db, *findTable("branches"), tenant, Selection{{"id"}, {Condition::eq("id", *branch)}, {}, 1, 0}).isEmpty())
        throw pgError(400, "P0001", "unknown branch");

    // The lookup is by device id alone, not by tenant, because the id is the table's primary key.
    // A row of another tenant is thus answered with a 409 before anything is written.
    const auto known = ctx.db.one(QStringLiteral("SELECT tenant_id, code, branch_id, last_seq FROM devices WHERE device_id = ?"), {device});
    if (known && sqlText((*known)[0]) != tenant)
        throw pgError(409, "P0001", "device_other_tenant");
    const QString now = tables::now();
    QString code;
    if (known) {
        code = sqlText((*known)[1]);
        // COALESCE keeps the stored branch when the call names none; name, platform and version
        // are overwritten on every call.
        ctx.db.execute(QStringLiteral("UPDATE devices SET name = ?, platform = ?, version = ?, branch_id = COALESCE(?, branch_id), "
                                      "updated_at = ? WHERE device_id = ?"),
                       {textParam(p, "p_name"), textParam(p, "p_platform"), textParam(p, "p_version"),
                        branch ? SqlValue(*branch) : SqlValue(std::monostate{}), now, device});
    } else {
        // The count is only a starting guess: with two devices the first try is D03, and if that
        // code is taken the loop goes on to D04. Two digits are a minimum width, so the hundredth
        // is D100.
        const auto n = ctx.db.one(QStringLiteral("SELECT COUNT(*) FROM devices WHERE tenant_id = ?"), {tenant});
        qint64 next = sqlInt((*n)[0]) + 1;
        do
            code = QStringLiteral("D%1").arg(next++, 2, 10, QLatin1Char('0'));
        while (ctx.db.one(QStringLiteral("SELECT 1 FROM devices WHERE tenant_id = ? AND code = ?"), {tenant, code}));
        ctx.db.execute(QStringLiteral("INSERT INTO devices (device_id, tenant_id, code, name, platform, version, branch_id, "
                                      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {device, tenant, code, textParam(p, "p_name"), textParam(p, "p_platform"), textParam(p, "p_version"),
                        branch ? SqlValue(*branch) : SqlValue(std::monostate{}), now, now});
    }
    // Read back after the write, since the branch in force may be the one COALESCE kept.
    const auto row = ctx.db.one(QStringLiteral("SELECT branch_id, last_seq FROM devices WHERE device_id = ?"), {device});
    const auto seq = ctx.db.one(QStringLiteral("SELECT MAX(device_seq) FROM t_orders WHERE tenant_id = ? AND device_id = ?"),
                                {tenant, device});
    // The higher of the device row's figure and the highest sequence among its orders wins: 40 in
    // the row and 57 in the orders answer 57.
    const qint64 lastSeq = std::max(sqlInt((*row)[1]), seq ? sqlInt((*seq)[0]) : 0);
    return QJsonObject{{"device_id", device}, {"code", code}, {"last_seq", lastSeq},
                       {"branch_id", isNull((*row)[0]) ? QJsonValue::Null : QJsonValue(sqlText((*row)[0]))}};
}};

} // namespace
