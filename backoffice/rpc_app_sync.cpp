// app_sync: the catalogue and business data a till keeps offline. With p_since it gives only the rows
// changed after that server time and, when a product was deleted since then, the ids of every product
// that still exists (so the deletion reaches the till); without it everything. server_time is taken before any row is read, so a change written later
// is newer than the cursor the till keeps.
#include "calls.h"
#include "db.h"
#include "einvoice.h"
#include "einvoice_profile.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QJsonArray>

namespace {

const SchemaRegistration deletions{R"(
CREATE TABLE IF NOT EXISTS product_deletions (tenant_id TEXT NOT NULL, id TEXT NOT NULL, deleted_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS product_deletions_tenant_time ON product_deletions (tenant_id, deleted_at);
)"};

bool deletedSince(Db &db, const QString &tenant, const QString &since)
{
    return db.one(QStringLiteral("SELECT 1 FROM product_deletions WHERE tenant_id = ? AND deleted_at > ? LIMIT 1"), {tenant, since})
        .has_value();
}

QJsonArray rowsOf(const QList<QJsonObject> &rows)
{
    QJsonArray a;
    for (const QJsonObject &r : rows)
        a.append(r);
    return a;
}

QList<Condition> changedSince(const std::optional<QString> &since)
{
    if (!since)
        return {};
    return {Condition::cmp("updated_at", Condition::Op::gt, *since)};
}

const RpcRegistration appSync{"app_sync", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QString serverTime = tables::now();
    std::optional<QString> since;
    if (const std::optional<QString> given = optTextParam(p, "p_since")) {
        since = tables::normalizeTimestamp(*given);
        if (!since)
            throw pgError(400, "22007", "p_since is not a time stamp");
    }
    const std::optional<QString> branch = optTextParam(p, "p_branch");

    QJsonObject out{{"full", !since}, {"server_time", serverTime}};
    out.insert("products", rowsOf(tables::select(ctx.db, *findTable("products"), tenant, Selection{{}, changedSince(since), {}, {}, 0})));
    out.insert("customers", rowsOf(tables::select(ctx.db, *findTable("customers"), tenant, Selection{{}, changedSince(since), {}, {}, 0})));
    if (since && deletedSince(ctx.db, tenant, *since)) {
        QJsonArray ids;
        for (const QJsonObject &r : tables::select(ctx.db, *findTable("products"), tenant, Selection{{"id"}, {}, {}, {}, 0}))
            ids.append(r.value("id"));
        out.insert("product_ids", ids);
    }
    out.insert("categories", rowsOf(tables::select(ctx.db, *findTable("product_categories"), tenant,
                                                   Selection{{"id", "name", "name_ar", "is_active", "sort_order"}, {}, {{"sort_order", false, {}}}, {}, 0})));
    out.insert("branches", rowsOf(tables::select(ctx.db, *findTable("branches"), tenant,
                                                 Selection{{"id", "name"}, {Condition::cmp("is_active", Condition::Op::is, "true")},
                                                           {{"created_at", false, {}}}, {}, 0})));
    const QList<QJsonObject> settings = tables::select(ctx.db, *findTable("app_settings"), tenant,
                                                       Selection{{}, {}, {{"created_at", true, {}}}, 1, 0});
    if (!settings.isEmpty()) {
        const QJsonObject s = settings.first();
        // The till's phase-1 QR names the seller the server's QR names: the branch's e-invoicing profile first.
        const QJsonObject seller = documentSeller(ctx.db, tenant, branch);
        out.insert("seller", QJsonObject{{"name", seller.value("business_name")}, {"vat_number", seller.value("vat_number")},
                                         {"cr_number", s.value("cr_number")}, {"address", s.value("address")},
                                         {"phone", s.value("phone")}, {"logo_url", s.value("logo_url")}});
        out.insert("industry", s.value("industry_type"));
        out.insert("loyalty_required", s.value("loyalty_required"));
    }
    out.insert("specialists", rowsOf(tables::select(ctx.db, *findTable("booking_specialists"), tenant,
                                                    Selection{{"id", "name", "is_active"}, {}, {{"sort_order", false, {}}, {"name", false, {}}}, 200, 0})));
    out.insert("zatca", einvoiceState(ctx.db, tenant, branch));
    return out;
}};

} // namespace
