// zatca_branch_status and zatca_save_profile: how a branch's e-invoicing runs day to day, and its seller
// profile. Pending documents are the branch's invoices and credit notes not yet accepted by the authority
// (not sent, or sent while it did not answer); overdue ones are pending for more than 20 hours (the
// authority allows 24).
#include "calls.h"
#include "db.h"
#include "einvoice_actions.h"
#include "einvoice_profile.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QDateTime>

namespace {

// Reports how a branch stands with its e-invoicing and stores its seller profile once it passes
// the checks. Both calls resolve the branch through branchOf first. The status call stops early
// for a branch with no link; otherwise it counts rows on demand, taking waiting documents from the
// orders and credit notes themselves and outcomes from the e-invoice records. Nothing is cached,
// so each answer reflects the tables at that moment.
constexpr int kOverdueHours = 20;

// A missing branch and one outside the caller's tenant get the same 400, so later queries can rely
// on the id.
QString branchOf(CallContext &ctx, const QJsonObject &p)
{
    const QString branch = textParam(p, "p_branch");
    if (branch.isEmpty() || tables::select(ctx.db, *findTable("branches"), ctx.user().tenantId,
                                           Selection{{"id"}, {Condition::eq("id", branch)}, {}, 1, 0}).isEmpty())
        throw pgError(400, "22023", "unknown branch");
    return branch;
}

// Reads the first column of the first row. MAX over no rows still returns one row holding NULL, so
// that case goes through sqlInt and not the 0 fallback.
qint64 count(Db &db, const QString &sql, const QList<SqlValue> &binds)
{
    const auto row = db.one(sql, binds);
    return row ? sqlInt((*row)[0]) : 0;
}

const RpcRegistration branchStatus{"zatca_branch_status", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QString branch = branchOf(ctx, p);
    const std::optional<EinvoiceLink> link = branchLink(ctx.db, tenant, branch);
    QJsonObject out{{"status", link ? "active" : "not_onboarded"}};
    // Added before the early return, so a branch whose onboarding failed shows the error even
    // though it has no link.
    if (const auto error = lastOnboardError(ctx.db, tenant, branch))
        out.insert("error", *error);
    if (!link)
        return out;
    // Both limits come from one reading of the clock. At 12:00 on the 10th, dayAgo is 12:00 on the
    // 9th and overdueBefore is 16:00 on the 9th.
    const QString now = tables::now();
    const QDateTime nowTime = QDateTime::fromString(now, Qt::ISODateWithMs);
    const QString dayAgo = nowTime.addSecs(-24 * 3600).toString(Qt::ISODateWithMs);
    const QString overdueBefore = nowTime.addSecs(-kOverdueHours * 3600).toString(Qt::ISODateWithMs);
    // Shared by the four queries below, so the overdue documents are always a subset of the
    // pending ones. It is fixed text, so joining it into the SQL brings in no caller input.
    const QString waiting = QStringLiteral("('pending', 'signed', 'error')");
    out.insert("environment", link->environment);
    out.insert("cert_expires_at", link->certExpiresAt);
    out.insert("counter", count(ctx.db, QStringLiteral("SELECT MAX(invoice_counter) FROM t_zatca_invoices WHERE tenant_id = ? AND branch_id = ?"),
                                {tenant, branch}));
    // Goes by the last update, not the invoice time: an older invoice whose accepted record was
    // updated within the day counts. Acceptance with warnings counts too.
    out.insert("reported_24h",
               count(ctx.db, QStringLiteral("SELECT COUNT(*) FROM t_zatca_invoices WHERE tenant_id = ? AND branch_id = ? AND updated_at >= ? "
                                            "AND zatca_status IN ('reported', 'cleared', 'reported_warnings', 'cleared_warnings')"),
                     {tenant, branch, dayAgo}));
    // Counted on the orders because app_submit_sale stores each sale as "pending", so one that has
    // not been sent yet is included.
    const qint64 invoices = count(ctx.db, QStringLiteral("SELECT COUNT(*) FROM t_orders WHERE tenant_id = ? AND branch_id = ? "
                                                         "AND zatca_status IN ") + waiting,
                                  {tenant, branch});
    const qint64 credits = count(ctx.db, QStringLiteral("SELECT COUNT(*) FROM t_credit_notes WHERE tenant_id = ? AND branch_id = ? "
                                                        "AND zatca_status IN ") + waiting,
                                 {tenant, branch});
    out.insert("pending", invoices + credits);
    // Age runs from the invoice time, which for an offline sale can be the device's own: one
    // uploaded 21 hours after it was made is overdue on arrival. Exactly 20 hours is not yet
    // overdue.
    const qint64 lateInvoices = count(ctx.db, QStringLiteral("SELECT COUNT(*) FROM t_orders WHERE tenant_id = ? AND branch_id = ? "
                                                             "AND invoiced_at < ? AND zatca_status IN ") + waiting,
                                      {tenant, branch, overdueBefore});
    const qint64 lateCredits = count(ctx.db, QStringLiteral("SELECT COUNT(*) FROM t_credit_notes WHERE tenant_id = ? AND branch_id = ? "
                                                            "AND invoiced_at < ? AND zatca_status IN ") + waiting,
                                     {tenant, branch, overdueBefore});
    out.insert("overdue", lateInvoices + lateCredits);
    // Has no time limit, unlike reported_24h.
    out.insert("rejected", count(ctx.db, QStringLiteral("SELECT COUNT(*) FROM t_zatca_invoices WHERE tenant_id = ? AND branch_id = ? "
                                                        "AND zatca_status = 'rejected'"),
                                 {tenant, branch}));
    return out;
}, Effect::reads};

const RpcRegistration saveProfile{"zatca_save_profile", [](CallContext &ctx, const QJsonObject &params) -> QJsonValue {
    const QString branch = branchOf(ctx, params);
    const QJsonValue given = params.value("p");
    if (!given.isObject())
        throw pgError(400, "22023", "p must be an object");
    QJsonObject profile;
    // Copies only the known keys and drops the rest. A missing or non-text value becomes empty, so
    // a partial profile is checked as sent and not merged here with the stored one.
    for (const QString &key : profileKeys())
        profile.insert(key, given.toObject().value(key).toString().trimmed());
    // Set after the loop so that the default applies when the value is absent or not text; an
    // empty string that was sent is kept and goes to the check.
    profile.insert("invoice_types", given.toObject().value("invoice_types").toString(QStringLiteral("0100")));
    // The check runs on the cleaned values and before the save, so a refused profile leaves the
    // stored one as it was.
    if (const auto problem = profileProblem(profile))
        throw pgError(400, "22023", *problem);
    saveBranchProfile(ctx.db, ctx.user().tenantId, branch, profile);
    return QJsonObject{{"ok", true}};
}};

} // namespace
