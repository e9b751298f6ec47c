// Linking a branch with the simulated authority. The portal's one-time code is six digits and is accepted
// once; the profile must be complete. A refusal answers 422 with the steps that ran, the failed one last,
// and is kept as the branch's last error. No real authority is contacted.
#include "einvoice_actions.h"

#include "calls.h"
#include "db.h"
#include "einvoice_ledger.h"
#include "einvoice_profile.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// The key is tenant plus code, not branch: a code spent on one branch is spent for the tenant's
// other branches too, while another tenant can still use the same six digits.
const SchemaRegistration otpSchema{R"(
CREATE TABLE IF NOT EXISTS einvoice_otps (
  tenant_id TEXT NOT NULL, otp TEXT NOT NULL, used_at TEXT NOT NULL, PRIMARY KEY (tenant_id, otp));
)"};

// The simulated certificates are valid for a year from the link.
constexpr int kCertDays = 365;

// An empty detail leaves the key out of the object altogether; refuse reads a missing detail as an
// empty text.
QJsonObject step(const QString &name, bool ok, const QString &detail = {})
{
    QJsonObject s{{"step", name}, {"ok", ok}};
    if (!detail.isEmpty())
        s.insert("detail", detail);
    return s;
}

// Takes the reason from the last element of steps, so the caller must append the failed step
// before calling. It never returns, and callers lean on that: what follows a refuse call may
// assume the check passed. The stored text is the step name, a dash and the detail.
[[noreturn]] void refuse(CallContext &ctx, const QString &branch, const QJsonArray &steps, int status = 422)
{
    const QJsonObject failed = steps.last().toObject();
    const QString reason = failed.value("step").toString() + QStringLiteral(" — ") + failed.value("detail").toString();
    setOnboardError(ctx.db, ctx.user().tenantId, branch, reason);
    // The exception is marked committed so that the error row written just above outlives the
    // refusal.
    throw committed(HttpError(status, QJsonObject{{"error", reason}, {"ok", false}, {"steps", steps}}));
}

// The lookup is made under the caller's own tenant, so a branch id of another tenant gets the same
// 400 as one that does not exist. An empty id is refused without a query.
QString branchParam(CallContext &ctx, const QJsonObject &p)
{
    const QString branch = textParam(p, "branch_id");
    if (branch.isEmpty() || tables::select(ctx.db, *findTable("branches"), ctx.user().tenantId,
                                           Selection{{"id"}, {Condition::eq("id", branch)}, {}, 1, 0}).isEmpty())
        throw HttpError(400, QJsonObject{{"error", "unknown branch"}});
    return branch;
}

} // namespace

// Returns none when the branch has no row, which is how the rest of the code tells an unlinked
// branch.
std::optional<EinvoiceLink> branchLink(Db &db, const QString &tenant, const QString &branch)
{
    const auto row = db.one(QStringLiteral("SELECT environment, linked_at FROM einvoice_branches WHERE tenant_id = ? AND branch_id = ?"),
                            {tenant, branch});
    if (!row)
        return std::nullopt;
    const QString linkedAt = sqlText((*row)[1]);
    const QDateTime at = QDateTime::fromString(linkedAt, Qt::ISODateWithMs);
    // The expiry is not stored but worked out from linked_at on each read, so changing kCertDays
    // also moves the expiry of existing links. It counts 365 days, not a calendar year: a span
    // containing 29 February ends one day before the anniversary.
    return EinvoiceLink{sqlText((*row)[0]), linkedAt, at.addDays(kCertDays).toUTC().toString(Qt::ISODateWithMs)};
}

// Only reads. Without a saved profile "config" is present as null, whereas "environment" is left
// out entirely for an unlinked branch.
QJsonValue einvoiceStatusAction(CallContext &ctx, const QJsonObject &p)
{
    const QString branch = branchParam(ctx, p);
    const QString tenant = ctx.user().tenantId;
    const std::optional<QJsonObject> profile = branchProfile(ctx.db, tenant, branch);
    const std::optional<EinvoiceLink> link = branchLink(ctx.db, tenant, branch);
    QJsonObject out{{"config", profile ? QJsonValue(*profile) : QJsonValue()},
                    {"status", link ? "active" : "not_onboarded"}};
    if (link)
        out.insert("environment", link->environment);
    return out;
}

// Runs its checks in a fixed order: existing link, profile, code, reachability. The first failure
// leaves through refuse with the steps so far; only when all have passed are the code and the link
// written. An unknown branch or environment is a plain 400 thrown before any step, so it does not
// replace the branch's last error.
QJsonValue einvoiceOnboardAction(CallContext &ctx, const QJsonObject &p)
{
    const QString tenant = ctx.user().tenantId;
    const QString branch = branchParam(ctx, p);
    const QString environment = optTextParam(p, "environment").value_or(QStringLiteral("production"));
    if (environment != QLatin1String("production") && environment != QLatin1String("simulation"))
        throw HttpError(400, QJsonObject{{"error", "environment must be production or simulation"}});
    // Only a JSON true counts; the text "true" or the number 1 is taken as no force.
    const bool force = p.value("force") == QJsonValue(true);
    QJsonArray steps;

    // This refusal leaves the existing link row as it is, but is still recorded as the branch's
    // last error.
    if (branchLink(ctx.db, tenant, branch) && !force) {
        steps.append(step(QStringLiteral("الفرع مربوط مسبقاً"), false, QStringLiteral("إعادة الربط تحتاج تأكيداً (force)")));
        refuse(ctx, branch, steps, 409);
    }
    const std::optional<QJsonObject> profile = branchProfile(ctx.db, tenant, branch);
    // A missing profile becomes a problem text like any invalid field, so once the refusal below
    // is passed, profile is known to hold a value and may be dereferenced.
    const std::optional<QString> problem = profile ? profileProblem(*profile) : QStringLiteral("احفظ البيانات الضريبية أولاً");
    steps.append(step(QStringLiteral("البيانات الضريبية والعنوان الوطني"), !problem, problem.value_or(QString())));
    if (problem)
        refuse(ctx, branch, steps);

    const QString otp = textParam(p, "otp");
    // The pattern must cover the whole text: "12345" and "1234567" both fail.
    const bool sixDigits = QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}"))).match(otp).hasMatch();
    // The table is asked only about well-formed codes, so used implies sixDigits and the detail
    // chosen below can tell a spent code from a malformed one.
    const bool used = sixDigits && ctx.db.one(QStringLiteral("SELECT 1 FROM einvoice_otps WHERE tenant_id = ? AND otp = ?"),
                                              {tenant, otp}).has_value();
    if (!sixDigits || used) {
        steps.append(step(QStringLiteral("رمز OTP"), false,
                          used ? QStringLiteral("الرمز مستخدم من قبل — اطلب رمزاً جديداً من البوابة")
                               : QStringLiteral("الرمز 6 أرقام")));
        refuse(ctx, branch, steps);
    }
    // Checked before the code is stored as used, so an outage does not cost the user their code
    // and the same one works on the next try.
    if (!authorityReachable()) {
        steps.append(step(QStringLiteral("الاتصال بمنصة فاتورة"), false, QStringLiteral("المنصة لا ترد — حاول بعد قليل")));
        refuse(ctx, branch, steps);
    }
    steps.append(step(QStringLiteral("رمز OTP"), true, QStringLiteral("مقبول")));
    // From here the code is spent for this tenant. The primary key would reject a second insert of
    // the same pair.
    ctx.db.execute(QStringLiteral("INSERT INTO einvoice_otps (tenant_id, otp, used_at) VALUES (?, ?, ?)"), {tenant, otp, tables::now()});

    // "1100" adds the tax invoice to the listed compliance checks; with "0100" the list starts at
    // the simplified invoice.
    const bool b2b = profile->value("invoice_types").toString() == QLatin1String("1100");
    steps.append(step(QStringLiteral("شهادة الامتثال (CSID)"), true, QStringLiteral("صدرت")));
    steps.append(step(QStringLiteral("فحوصات الامتثال"), true,
                      b2b ? QStringLiteral("فاتورة ضريبية، فاتورة مبسطة، إشعار دائن، إشعار مدين")
                          : QStringLiteral("فاتورة مبسطة، إشعار دائن، إشعار مدين")));
    steps.append(step(QStringLiteral("شهادة الإنتاج (PCSID)"), true,
                      environment == QLatin1String("production") ? QStringLiteral("الإنتاج") : QStringLiteral("المحاكاة")));
    // A forced relink overwrites the branch's single row, so the environment may change and the
    // 365 days start again from now.
    ctx.db.execute(QStringLiteral("INSERT INTO einvoice_branches (tenant_id, branch_id, environment, linked_at) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (tenant_id, branch_id) DO UPDATE SET environment = excluded.environment, "
                                  "linked_at = excluded.linked_at"),
                   {tenant, branch, environment, tables::now()});
    // Clears the refusal left by earlier attempts, so lastOnboardError returns none after a
    // successful link.
    setOnboardError(ctx.db, tenant, branch, std::nullopt);
    return QJsonObject{{"ok", true}, {"steps", steps}};
}

// One reachability answer decides the whole result. When it is down, the reply is a normal one
// with "ok" false and that single failed step, not an HTTP error, and nothing is stored.
QJsonValue einvoiceSelftestAction(CallContext &, const QJsonObject &)
{
    QJsonArray steps;
    const bool up = authorityReachable();
    steps.append(step(QStringLiteral("الاتصال ببيئة المحاكاة"), up, up ? QString() : QStringLiteral("المنصة لا ترد")));
    if (up) {
        steps.append(step(QStringLiteral("فاتورة مبسطة تجريبية"), true, QStringLiteral("مُبلّغة")));
        steps.append(step(QStringLiteral("فاتورة ضريبية تجريبية"), true, QStringLiteral("معتمدة")));
        steps.append(step(QStringLiteral("إشعار دائن تجريبي"), true, QStringLiteral("مُبلّغ")));
    }
    return QJsonObject{{"ok", up}, {"steps", steps}};
}
