// zatca-einvoice, a stand-in for the tax authority behind the server: a linked branch's simplified
// invoices are "reported" and its company invoices "cleared" (einvoice_ledger.h); an unlinked branch
// answers "not_onboarded". Linking, the profile and the self-test are in einvoice_onboarding.cpp.
// Errors on demand come from the fault injection.
#include "calls.h"
#include "db.h"
#include "einvoice.h"
#include "einvoice_actions.h"
#include "einvoice_ledger.h"
#include "einvoice_profile.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QByteArray>
#include <QJsonArray>
#include <QDateTime>

namespace {

// The presence of a row is the link itself; there is no separate flag. The upsert in
// einvoiceOnboardAction depends on this primary key.
const SchemaRegistration einvoiceSchema{R"(
CREATE TABLE IF NOT EXISTS einvoice_branches (
  tenant_id TEXT NOT NULL, branch_id TEXT NOT NULL, environment TEXT NOT NULL, linked_at TEXT NOT NULL,
  PRIMARY KEY (tenant_id, branch_id));
)"};

// Statuses that end an order's reporting. "error" is not among them, so a failed order can be
// issued again.
const QStringList kFinal{"reported", "cleared", "reported_warnings", "cleared_warnings"};

// Encodes one field as a tag byte, a length and the UTF-8 value. The length counts bytes, not
// characters, which matters for Arabic names, where a letter takes two. Below 128 it is a single
// byte; 200 is written as 81 C8 and 300 as 82 01 2C, where the first byte tells how many length
// bytes follow.
QByteArray tlv(int tag, const QString &text)
{
    const QByteArray v = text.toUtf8();
    QByteArray out(1, char(tag));
    if (v.size() < 128) {
        out += char(v.size());
    } else if (v.size() < 256) {
        out += char(0x81);
        out += char(v.size());
    } else {
        out += char(0x82);
        // High byte first; the reader puts the length together in that order.
        out += char((v.size() >> 8) & 0xFF);
        out += char(v.size() & 0xFF);
    }
    return out + v;
}

} // namespace

// Joins six fields with tags 1 to 6 and encodes the whole as Base64. Amounts are written with two
// decimals and a point whatever the locale, so 115 becomes "115.00"; a missing amount becomes
// "0.00" and a missing text an empty field.
QString issuedQr(const QJsonObject &seller, const QJsonObject &order, const QString &stamp)
{
    QByteArray b = tlv(1, seller.value("business_name").toString()) + tlv(2, seller.value("vat_number").toString())
        + tlv(3, order.value("invoiced_at").toString()) + tlv(4, QString::number(order.value("total").toDouble(), 'f', 2))
        + tlv(5, QString::number(order.value("tax_amount").toDouble(), 'f', 2)) + tlv(6, stamp);
    return QString::fromLatin1(b.toBase64());
}

namespace {

// Credit notes are handed over whole to issueCreditNote. An invoice is loaded, returned as stored
// if already final, reported if its branch is linked, and then gets its status and QR written back
// together.
QJsonValue issue(CallContext &ctx, const QJsonObject &p)
{
    const QString tenant = ctx.user().tenantId;
    const QString kind = textParam(p, "kind");
    if (kind == QLatin1String("credit"))
        return issueCreditNote(ctx, p);
    if (kind != QLatin1String("invoice"))
        throw HttpError(400, QJsonObject{{"error", QStringLiteral("unsupported kind: %1").arg(kind)}});
    const QString id = textParam(p, "id");
    const TableDef &orders = *findTable("orders");
    // Selected under the caller's tenant, so another tenant's order id ends in the 404 below.
    const QList<QJsonObject> rows = tables::select(ctx.db, orders, tenant, Selection{{}, {Condition::eq("id", id)}, {}, 1, 0});
    if (id.isEmpty() || rows.isEmpty())
        throw HttpError(404, QJsonObject{{"error", QStringLiteral("الفاتورة غير موجودة")}});
    const QJsonObject order = rows.first();
    const QString status = order.value("zatca_status").toString();
    // Makes a repeated call harmless: a client that lost the first answer gets the stored status
    // and QR, with no second report and no new stamp.
    if (kFinal.contains(status))
        return QJsonObject{{"status", status}, {"qr", order.value("zatca_qr")}};
    const QJsonValue branch = order.value("branch_id");
    // An order without a branch counts as unlinked. The order row is not changed here, so it can
    // be issued once the branch is linked.
    if (!branchOnboarded(ctx.db, tenant, branch.isString() ? std::optional<QString>(branch.toString()) : std::nullopt))
        return QJsonObject{{"status", "not_onboarded"}};
    EinvoiceDoc doc;
    doc.id = id;
    doc.number = order.value("invoice_no").toString();
    doc.b2b = order.value("is_b2b").toBool();
    doc.total = order.value("total").toDouble();
    doc.branch = branch.toString();
    const EinvoiceOutcome sent = reportEinvoice(ctx.db, tenant, doc);
    // The failure is saved on the order without a QR, and the answer has no "qr" key. The next
    // issue call goes through reporting again.
    if (sent.status == QLatin1String("error")) {
        tables::update(ctx.db, orders, tenant, QJsonObject{{"zatca_status", sent.status}}, {Condition::eq("id", id)});
        return QJsonObject{{"status", sent.status}};
    }
    // Built only after a successful report. The seller is read at this moment, so later changes to
    // the profile do not alter the QR stored on the order.
    const QString qr = issuedQr(documentSeller(ctx.db, tenant, doc.branch), order, tables::now());
    tables::update(ctx.db, orders, tenant, QJsonObject{{"zatca_status", sent.status}, {"zatca_qr", qr}}, {Condition::eq("id", id)});
    return QJsonObject{{"status", sent.status}, {"qr", qr}};
}

const FunctionRegistration zatcaEinvoice{"zatca-einvoice", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString action = textParam(p, "action");
    if (action == QLatin1String("issue"))
        return issue(ctx, p);
    if (action == QLatin1String("status"))
        return einvoiceStatusAction(ctx, p);
    if (action == QLatin1String("onboard"))
        return einvoiceOnboardAction(ctx, p);
    if (action == QLatin1String("selftest"))
        return einvoiceSelftestAction(ctx, p);
    throw HttpError(400, QJsonObject{{"error", QStringLiteral("unknown action: %1").arg(action)}});
}};

} // namespace

// Any link row counts, whichever environment it names and however old it is; the expiry worked out
// by branchLink is not consulted.
bool branchOnboarded(Db &db, const QString &tenant, const std::optional<QString> &branch)
{
    if (!branch)
        return false;
    return db.one(QStringLiteral("SELECT 1 FROM einvoice_branches WHERE tenant_id = ? AND branch_id = ?"), {tenant, *branch})
        .has_value();
}

// The status is that of the given branch, but the pending count covers the orders of the whole
// tenant, so an unlinked branch can still show a number above zero.
QJsonObject einvoiceState(Db &db, const QString &tenant, const std::optional<QString> &branch)
{
    const bool linked = branchOnboarded(db, tenant, branch);
    const auto pending = db.one(QStringLiteral("SELECT COUNT(*) FROM t_orders WHERE tenant_id = ? AND zatca_status = 'pending'"),
                                {tenant});
    return QJsonObject{{"status", linked ? "active" : "not_onboarded"}, {"supports_b2b", true},
                       {"pending", pending ? sqlInt((*pending)[0]) : 0}};
}
