// zatca-einvoice for credit notes: the simulated authority reports a retail credit note and clears a
// business buyer's one, once the branch is linked, keeping its zatca_invoices row (einvoice_ledger.h); an
// unlinked branch answers "not_onboarded".
#include "calls.h"
#include "einvoice.h"
#include "einvoice_ledger.h"
#include "einvoice_profile.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

using namespace Qt::StringLiterals;

namespace {

// States in which a note is done. "error" is left out, which is what allows a failed note to be
// sent again.
const QStringList kFinal{u"reported"_s, u"cleared"_s, u"reported_warnings"_s, u"cleared_warnings"_s};

} // namespace

QJsonValue issueCreditNote(CallContext &ctx, const QJsonObject &p)
{
    const QString tenant = ctx.user().tenantId;
    const QString id = textParam(p, "id");
    const TableDef &notes = *findTable("credit_notes");
    // An empty id skips the lookup and ends in the same 404 as an unknown one.
    const QList<QJsonObject> rows =
        id.isEmpty() ? QList<QJsonObject>() : tables::select(ctx.db, notes, tenant, Selection{{}, {Condition::eq("id", id)}, {}, 1, 0});
    if (rows.isEmpty())
        throw HttpError(404, QJsonObject{{"error", u"الإشعار الدائن غير موجود"_s}});
    const QJsonObject note = rows.first();
    const QString status = note.value("zatca_status").toString();
    // Repeating the call for a finished note gives back the stored status and QR text and sends
    // nothing.
    if (kFinal.contains(status))
        return QJsonObject{{"status", status}, {"qr", note.value("zatca_qr")}};
    const QJsonValue branch = note.value("branch_id");
    // Checked before anything is written, so the note stays as it was and can be issued once the
    // branch is linked.
    if (!branchOnboarded(ctx.db, tenant, branch.isString() ? std::optional<QString>(branch.toString()) : std::nullopt))
        return QJsonObject{{"status", "not_onboarded"}};
    EinvoiceDoc doc;
    doc.kind = EinvoiceDoc::Kind::credit;
    doc.id = id;
    doc.number = note.value("number").toString();
    doc.b2b = note.value("is_b2b").toBool();
    doc.total = note.value("total").toDouble();
    doc.branch = branch.toString();
    if (note.value("order_id").isString())
        doc.orderId = note.value("order_id").toString();
    const EinvoiceOutcome sent = reportEinvoice(ctx.db, tenant, doc);
    // Only the status is saved, with no QR text. The next call passes the check on final states,
    // and reportEinvoice reuses the ledger row with its counter.
    if (sent.status == QLatin1String("error")) {
        tables::update(ctx.db, notes, tenant, QJsonObject{{"zatca_status", sent.status}}, {Condition::eq("id", id)});
        return QJsonObject{{"status", sent.status}};
    }
    // Built only after the send has succeeded; the present time serves as the stamp.
    const QString qr = issuedQr(documentSeller(ctx.db, tenant, doc.branch), note, tables::now());
    tables::update(ctx.db, notes, tenant, QJsonObject{{"zatca_status", sent.status}, {"zatca_qr", qr}}, {Condition::eq("id", id)});
    return QJsonObject{{"status", sent.status}, {"qr", qr}};
}
