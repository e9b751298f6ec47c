// zatca-einvoice for credit notes: the simulated authority reports a retail credit note and clears a
// business buyer's one, once the branch is linked; an unlinked branch answers "not_onboarded".
#include "calls.h"
#include "einvoice.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

using namespace Qt::StringLiterals;

namespace {

const QStringList kFinal{u"reported"_s, u"cleared"_s, u"reported_warnings"_s, u"cleared_warnings"_s};

QJsonObject sellerOf(CallContext &ctx)
{
    const QList<QJsonObject> rows = tables::select(ctx.db, *findTable("app_settings"), ctx.user().tenantId,
                                                   Selection{{"business_name", "vat_number"}, {}, {}, 1, 0});
    return rows.isEmpty() ? QJsonObject() : rows.first();
}

} // namespace

QJsonValue issueCreditNote(CallContext &ctx, const QJsonObject &p)
{
    const QString tenant = ctx.user().tenantId;
    const QString id = textParam(p, "id");
    const TableDef &notes = *findTable("credit_notes");
    const QList<QJsonObject> rows =
        id.isEmpty() ? QList<QJsonObject>() : tables::select(ctx.db, notes, tenant, Selection{{}, {Condition::eq("id", id)}, {}, 1, 0});
    if (rows.isEmpty())
        throw HttpError(404, QJsonObject{{"error", "credit note not found"}});
    const QJsonObject note = rows.first();
    const QString status = note.value("zatca_status").toString();
    if (kFinal.contains(status))
        return QJsonObject{{"status", status}, {"qr", note.value("zatca_qr")}};
    const QJsonValue branch = note.value("branch_id");
    if (!branchOnboarded(ctx.db, tenant, branch.isString() ? std::optional<QString>(branch.toString()) : std::nullopt))
        return QJsonObject{{"status", "not_onboarded"}};
    const QString next = note.value("is_b2b").toBool() ? u"cleared"_s : u"reported"_s;
    const QString qr = issuedQr(sellerOf(ctx), note, tables::now());
    tables::update(ctx.db, notes, tenant, QJsonObject{{"zatca_status", next}, {"zatca_qr", qr}}, {Condition::eq("id", id)});
    return QJsonObject{{"status", next}, {"qr", qr}};
}
