/*
 * Plays the authority inside this process: one flag decides whether a send succeeds, and the
 * buyer's kind decides the status of a success. A send looks up the document's row, then either
 * updates its outcome or inserts it with a new counter. The test route flips the flag for all
 * tenants at once. No transaction is opened here, so the lookup, the counter and the write depend
 * on the caller's to stay together.
 */
#include "einvoice_ledger.h"

#include "db.h"
#include "route_registry.h"
#include "schema.h"
#include "table_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

#include <atomic>

namespace {

// Atomic because the server's handler threads may set and read it at the same time.
std::atomic<bool> reachable{true};

// Test-only: POST /__test/authority {"reachable": false} makes every send fail until switched back.
const RouteRegistration authorityRoutes([](httplib::Server &s, const RouteContext &ctx) {
    s.Post("/__test/authority", [ctx](const httplib::Request &req, httplib::Response &res) {
        if (!ctx.testAllowed(req, res))
            return;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // A body that is not JSON, or has no boolean "reachable", counts as true, so an empty POST
        // switches the authority back on.
        reachable = body.value("reachable").toBool(true);
        res.set_content(R"({"ok":true})", "application/json; charset=utf-8");
    });
});

qint64 nextCounter(Db &db, const QString &tenant, const std::optional<QString> &branch)
{
    // Documents without a branch need a query of their own, since `branch_id = NULL` matches no
    // row in SQL.
    const auto last = branch ? db.one(QStringLiteral("SELECT MAX(invoice_counter) FROM t_zatca_invoices "
                                                     "WHERE tenant_id = ? AND branch_id = ?"),
                                      {tenant, *branch})
                             : db.one(QStringLiteral("SELECT MAX(invoice_counter) FROM t_zatca_invoices "
                                                     "WHERE tenant_id = ? AND branch_id IS NULL"),
                                      {tenant});
    // With 41 as the highest counter this gives 42, and 1 when there is none.
    return (last ? sqlInt((*last)[0]) : 0) + 1;
}

} // namespace

bool authorityReachable()
{
    return reachable;
}

EinvoiceOutcome reportEinvoice(Db &db, const QString &tenant, const EinvoiceDoc &doc)
{
    const TableDef &table = *findTable("zatca_invoices");
    const bool credit = doc.kind == EinvoiceDoc::Kind::credit;
    const Condition mine = Condition::eq(credit ? "credit_note_id" : "order_id", doc.id);
    // The kind is needed as well, because a credit note's row can also carry the order_id of its
    // invoice.
    const QList<Condition> where{mine, Condition::eq("doc_kind", credit ? "credit" : "invoice")};
    const QList<QJsonObject> known = tables::select(db, table, tenant, Selection{{"id", "invoice_counter"}, where, {}, 1, 0});

    EinvoiceOutcome out;
    if (authorityReachable()) {
        out.status = doc.b2b ? QStringLiteral("cleared") : QStringLiteral("reported");
    } else {
        out.status = QStringLiteral("error");
        out.errors.append(QJsonObject{{"code", "authority_unreachable"},
                                      {"message", QStringLiteral("منصة فاتورة لا ترد — يعاد الإرسال")}});
    }
    const QJsonObject values{{"zatca_status", out.status}, {"zatca_errors", out.errors}, {"zatca_warnings", out.warnings}};
    // A resend changes only the outcome columns; the counter and total of the first send stay.
    if (!known.isEmpty()) {
        out.counter = known.first().value("invoice_counter").toInteger();
        tables::update(db, table, tenant, values, {Condition::eq("id", known.first().value("id").toString())});
        return out;
    }
    // A failed first send takes a counter too, as its row is stored with the error.
    out.counter = nextCounter(db, tenant, doc.branch);
    QJsonObject row = values;
    row.insert("invoice_number", doc.number);
    row.insert("invoice_type", doc.b2b ? QStringLiteral("standard") : QStringLiteral("simplified"));
    row.insert("invoice_counter", out.counter);
    row.insert("total", doc.total);
    row.insert("doc_kind", credit ? QStringLiteral("credit") : QStringLiteral("invoice"));
    row.insert("branch_id", doc.branch ? QJsonValue(*doc.branch) : QJsonValue());
    if (credit) {
        row.insert("credit_note_id", doc.id);
        row.insert("order_id", doc.orderId ? QJsonValue(*doc.orderId) : QJsonValue());
    } else {
        row.insert("order_id", doc.id);
    }
    tables::insert(db, table, tenant, {row}, {}, false);
    return out;
}
