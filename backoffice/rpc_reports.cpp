// The accounting reports of a period, computed from the tenant's orders, credit notes, expenses and purchase
// invoices: vat_return, income_statement and trial_balance. p_from and p_to are calendar dates (UTC+3), both
// included.
#include "calls.h"
#include "errors.h"
#include "schema.h"
#include "table_store.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <cmath>

namespace {

// Turns stored documents into period totals in two ways. For vat_return, tax breakdowns are summed
// by category and set against purchase VAT; for income_statement and trial_balance, ledgerOf posts
// every document into one Ledger, which the two reports then read differently. Both ways share the
// date range, the table reader and the filters for sales, credit notes and purchases. Tables are
// read per tenant and filtered by date in memory, and nothing is stored, so each call computes its
// figures afresh.
double r2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Amounts may be stored as JSON numbers or as numeric text; null, missing or unreadable values
// count as 0 rather than failing the report.
double num(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : 0;
}

struct Range {
    QDate from;
    QDate to;
    // An invalid date is in no period, so a document whose date can't be parsed drops out of the
    // totals.
    bool holds(const QDate &d) const { return d.isValid() && d >= from && d <= to; }
};

Range rangeOf(const QJsonObject &p)
{
    const QDate from = QDate::fromString(textParam(p, "p_from"), Qt::ISODate);
    const QDate to = QDate::fromString(textParam(p, "p_to"), Qt::ISODate);
    // Equal dates pass and make a one-day period; a missing or malformed date is refused here, so
    // the filters can rely on both ends being valid.
    if (!from.isValid() || !to.isValid() || to < from)
        throw pgError(400, "22007", "p_from and p_to must be dates with p_from <= p_to");
    return {from, to};
}

// The business date (UTC+3) of a stored time stamp.
QDate businessDate(const QJsonValue &stamp)
{
    // The shift decides the day at the edges of a period: 2024-03-31T21:30:00Z becomes 00:30 on 1
    // April and so belongs to April.
    const QDateTime t = QDateTime::fromString(stamp.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC().addSecs(3 * 3600).date() : QDate();
}

// The empty selection sets no condition beyond the tenant, so callers must apply status and date
// themselves.
QList<QJsonObject> all(CallContext &ctx, const char *table)
{
    return tables::select(ctx.db, *findTable(QString::fromLatin1(table)), ctx.user().tenantId, Selection{});
}

// Only completed orders count as sales. The caller passes the orders in, so ledgerOf can use the
// same list again to look up payment methods.
QList<QJsonObject> salesIn(const QList<QJsonObject> &orders, const Range &r)
{
    QList<QJsonObject> out;
    for (const QJsonObject &o : orders)
        if (o.value("status").toString() == QLatin1String("completed") && r.holds(businessDate(o.value("invoiced_at"))))
            out << o;
    return out;
}

// The credit notes of returns dated in the period: they take back their part of the sales.
QList<QJsonObject> creditNotesIn(CallContext &ctx, const Range &r)
{
    QList<QJsonObject> out;
    for (const QJsonObject &n : all(ctx, "credit_notes"))
        if (r.holds(businessDate(n.value("invoiced_at"))))
            out << n;
    return out;
}

// Amounts by VAT category of invoices or of credit notes, from their tax breakdowns.
struct VatGroups {
    double standard = 0, vat = 0, zero = 0, exports = 0, exempt = 0, outOfScope = 0;
    void add(const QJsonArray &breakdown)
    {
        for (const QJsonValue &g : breakdown) {
            const QJsonObject b = g.toObject();
            const QString cat = b.value("category").toString();
            const double taxable = num(b.value("taxable"));
            // Tax is added up for category S only; the other categories contribute just their
            // taxable amount.
            if (cat == QLatin1String("S")) {
                standard += taxable;
                vat += num(b.value("tax"));
            } else if (cat == QLatin1String("Z")) {
                (b.value("code").toString().startsWith(QLatin1String("VATEX-SA-32")) ? exports : zero) += taxable;
            } else if (cat == QLatin1String("E")) {
                exempt += taxable;
            } else {
                // Whatever is not S, Z or E lands here, including a group without a category.
                outOfScope += taxable;
            }
        }
    }
};

QList<QJsonObject> purchasesIn(CallContext &ctx, const Range &r)
{
    QList<QJsonObject> out;
    // claim_date is a plain calendar date, so it is compared as it stands, without the UTC+3 shift
    // that time stamps need.
    for (const QJsonObject &p : all(ctx, "purchase_invoices"))
        if (r.holds(QDate::fromString(p.value("claim_date").toString(), Qt::ISODate)))
            out << p;
    return out;
}

// An unpaid invoice's VAT is reversed in the period where 12 months from its due date end; paid later, it
// is recovered in the period of the payment.
QDate reversalDate(const QJsonObject &p)
{
    // addMonths falls back to the last day of a shorter month: due on 2024-02-29 gives 2025-02-28.
    // Without a readable due date the result is invalid and the invoice is never reversed.
    const QDate due = QDate::fromString(p.value("due_date").toString(), Qt::ISODate);
    return due.isValid() ? due.addMonths(12) : QDate();
}

const RpcRegistration vatReturn{"vat_return", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const Range r = rangeOf(p);
    VatGroups sold, returned;
    const auto sales = salesIn(all(ctx, "orders"), r);
    for (const QJsonObject &o : sales)
        sold.add(o.value("tax_breakdown").toArray());
    const auto notes = creditNotesIn(ctx, r);
    for (const QJsonObject &n : notes)
        returned.add(n.value("tax_breakdown").toArray());
    double purchasesNet = 0, purchasesVat = 0, importsNet = 0, importsVat = 0;
    const auto bought = purchasesIn(ctx, r);
    for (const QJsonObject &b : bought) {
        // Only an explicit false excludes an invoice; a missing flag counts as deductible.
        // Excluded invoices still count in purchases_count.
        if (b.value("deductible") == QJsonValue(false))
            continue;
        const double net = num(b.value("net_amount")), vat = num(b.value("vat_amount"));
        purchasesNet += net;
        purchasesVat += vat;
        // Customs invoices are in the purchase totals already; the import figures show them
        // separately and must not be added on top.
        if (b.value("invoice_kind").toString() == QLatin1String("customs")) {
            importsNet += net;
            importsVat += vat;
        }
    }
    double reversalNet = 0, reversalVat = 0, recoveryNet = 0, recoveryVat = 0;
    int reversals = 0, recoveries = 0;
    // This goes through all purchase invoices, not just those claimed in the period, because the
    // reversal falls a year after the due date and the payment may come later still.
    for (const QJsonObject &b : all(ctx, "purchase_invoices")) {
        if (b.value("deductible") == QJsonValue(false))
            continue;
        const QDate rev = reversalDate(b);
        if (!rev.isValid())
            continue;
        const bool paid = b.value("paid") == QJsonValue(true);
        // The first ten characters are the date part, so a plain date and a full time stamp both
        // parse.
        const QDate paidAt = QDate::fromString(b.value("paid_at").toString().left(10), Qt::ISODate);
        // Payment on the reversal date itself is still too late. An invoice marked paid without a
        // readable payment date is taken as paid in time, so it is neither reversed nor recovered.
        const bool unpaidAtReversal = !paid || (paidAt.isValid() && paidAt >= rev);
        if (unpaidAtReversal && r.holds(rev)) {
            reversalNet += num(b.value("net_amount"));
            reversalVat += num(b.value("vat_amount"));
            ++reversals;
        }
        // Tested apart from the reversal because both can fall in one period. Due 2024-01-15 and
        // paid 2025-03-10, an invoice is reversed in January 2025 and recovered in March; a report
        // for that whole quarter shows both, and they cancel out.
        if (paid && paidAt.isValid() && paidAt >= rev && r.holds(paidAt)) {
            recoveryNet += num(b.value("net_amount"));
            recoveryVat += num(b.value("vat_amount"));
            ++recoveries;
        }
    }
    const double outputVat = r2(sold.vat - returned.vat);
    // With 150 of purchase VAT, 30 reversed and 15 recovered, input VAT is 135; against output VAT
    // of 255 the net due is 120. A negative net due means more input than output VAT.
    const double inputVat = r2(purchasesVat - reversalVat + recoveryVat);
    return QJsonObject{
        {"sales_standard", r2(sold.standard)}, {"returns_standard", r2(returned.standard)},
        {"sales_vat", r2(sold.vat)}, {"returns_vat", r2(returned.vat)},
        {"sales_zero_rated", r2(sold.zero)}, {"returns_zero_rated", r2(returned.zero)},
        {"sales_exports", r2(sold.exports)}, {"returns_exports", r2(returned.exports)},
        {"sales_exempt", r2(sold.exempt)}, {"returns_exempt", r2(returned.exempt)}, {"output_vat", outputVat},
        {"purchases_net", r2(purchasesNet)}, {"purchases_vat", r2(purchasesVat)}, {"imports_net", r2(importsNet)},
        {"imports_vat", r2(importsVat)}, {"input_recovery_net", r2(recoveryNet)}, {"input_reversal_net", r2(reversalNet)},
        {"input_recovery_vat", r2(recoveryVat)}, {"input_reversal_vat", r2(reversalVat)}, {"input_vat", inputVat},
        {"net_due", r2(outputVat - inputVat)}, {"input_reversal_count", reversals}, {"input_recovery_count", recoveries},
        {"sales_out_of_scope", r2(sold.outOfScope)}, {"sales_count", int(sales.size())},
        {"returns_count", int(notes.size())}, {"purchases_count", int(bought.size())},
    };
}, Effect::reads};

// The period's postings by account: sales (cash or bank against revenue and output VAT), the cost of tracked
// items, purchases (their account and input VAT against cash or payables) and expenses.
struct Ledger {
    // Debits and credits are summed separately and netted only by the reports. Each document has
    // to post equal amounts on both sides, or the trial balance totals drift apart.
    QMap<QString, std::pair<double, double>> lines; // code -> debit, credit
    void post(const QString &code, double debit, double credit)
    {
        // The index operator creates a missing account at zero, so an account exists once
        // something is posted to it; debit and credit read 0 for one that doesn't.
        auto &l = lines[code];
        l.first += debit;
        l.second += credit;
    }
    double debit(const QString &code) const { return lines.value(code).first; }
    double credit(const QString &code) const { return lines.value(code).second; }
};

// Display names for the trial balance only; an account missing here still gets posted to and
// reported.
const QMap<QString, QString> &accountNames()
{
    static const QMap<QString, QString> names = {
        {"1100", QString::fromUtf8("الصندوق")},          {"1110", QString::fromUtf8("البنك")},
        {"1300", QString::fromUtf8("مخزون بضاعة للبيع")}, {"1400", QString::fromUtf8("ضريبة المدخلات")},
        {"2100", QString::fromUtf8("الموردون")},          {"2200", QString::fromUtf8("ضريبة المخرجات")},
        {"4100", QString::fromUtf8("المبيعات")},          {"5100", QString::fromUtf8("تكلفة المواد / البضاعة")},
        {"5200", QString::fromUtf8("مصروفات تشغيلية")},   {"5220", QString::fromUtf8("إيجار")},
    };
    return names;
}

Ledger ledgerOf(CallContext &ctx, const Range &r)
{
    Ledger l;
    // Holds tracked products only, so an untracked or deleted product looks up as 0 and adds no
    // cost. The cost is the product's present cost_price, so changing it also changes the reports
    // of past periods.
    QMap<QString, double> cost;
    for (const QJsonObject &p : all(ctx, "products"))
        if (p.value("track_inventory") == QJsonValue(true))
            cost.insert(p.value("id").toString(), num(p.value("cost_price")));
    const auto itemsCost = [&cost](const QJsonArray &items) {
        double sum = 0;
        for (const QJsonValue &i : items) {
            const QJsonObject item = i.toObject();
            sum += cost.value(item.value("product_id").toString()) * num(item.value("quantity"));
        }
        return sum;
    };
    // Anything but "cash", including an empty method, goes to the bank account.
    const auto drawer = [](const QJsonValue &method) { return method.toString() == QLatin1String("cash") ? "1100" : "1110"; };
    const QList<QJsonObject> orders = all(ctx, "orders");
    for (const QJsonObject &o : salesIn(orders, r)) {
        const double total = num(o.value("total")), vat = num(o.value("tax_amount"));
        l.post(drawer(o.value("payment_method")), total, 0);
        // A cash sale of 115 with 15 VAT debits 1100 with 115 and credits 4100 with 100 and 2200
        // with 15, so both sides agree.
        l.post("4100", 0, r2(total - vat));
        l.post("2200", 0, vat);
        if (const double c = itemsCost(o.value("items").toArray()); c > 0) {
            l.post("5100", c, 0);
            l.post("1300", 0, c);
        }
    }
    // A credit note reverses its share of the sale: the money goes back the way the order was paid and the
    // returned items go back into stock at their cost.
    if (const QList<QJsonObject> notes = creditNotesIn(ctx, r); !notes.isEmpty()) {
        // Built from all orders rather than the period's sales, since a return can be dated in a
        // later period than the order it belongs to.
        QHash<QString, QJsonValue> paidBy;
        for (const QJsonObject &o : orders)
            paidBy.insert(o.value("id").toString(), o.value("payment_method"));
        for (const QJsonObject &n : notes) {
            const double total = num(n.value("total")), vat = num(n.value("tax_amount"));
            // The sale's postings with the sides swapped. They are dated by the note, so the
            // period of the original sale keeps its figures.
            l.post(drawer(paidBy.value(n.value("order_id").toString())), 0, total);
            l.post("4100", r2(total - vat), 0);
            l.post("2200", vat, 0);
            if (const double c = itemsCost(n.value("items").toArray()); c > 0) {
                l.post("1300", c, 0);
                l.post("5100", 0, c);
            }
        }
    }
    for (const QJsonObject &b : purchasesIn(ctx, r)) {
        const double net = num(b.value("net_amount")), vat = num(b.value("vat_amount"));
        const QString account = b.value("expense_account").toString().isEmpty() ? QStringLiteral("5100")
                                                                                 : b.value("expense_account").toString();
        const bool deductible = b.value("deductible") != QJsonValue(false);
        // VAT that can't be deducted becomes part of the cost: 100 net with 15 VAT posts 115 to
        // the account, while a deductible invoice posts 100 there and 15 to 1400. The credit is
        // 115 either way.
        l.post(account, deductible ? net : net + vat, 0);
        if (deductible)
            l.post("1400", vat, 0);
        // Only an explicit false leaves the amount owed to suppliers; otherwise it is taken from
        // cash.
        l.post(b.value("paid") == QJsonValue(false) ? "2100" : "1100", 0, net + vat);
    }
    for (const QJsonObject &e : all(ctx, "expenses"))
        if (r.holds(businessDate(e.value("created_at")))) {
            const double amount = num(e.value("amount"));
            l.post("5200", amount, 0);
            // Expenses store their payment method as the Arabic word for cash, unlike orders, so
            // the drawer helper above can't be used here.
            l.post(e.value("payment_method").toString() == QString::fromUtf8("نقدي") ? "1100" : "1110", 0, amount);
        }
    return l;
}

const RpcRegistration incomeStatement{"income_statement", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const Ledger l = ledgerOf(ctx, rangeOf(p));
    // Revenue is a credit account, so its debits, which come from credit notes, are subtracted;
    // the cost and expense accounts below are netted the other way round.
    const double revenue = r2(l.credit("4100") - l.debit("4100"));
    const double cogs = r2(l.debit("5100") - l.credit("5100"));
    // 5220 gets its postings from purchase invoices that name it as their expense account, 5200
    // also from the expenses table.
    const double expenses = r2(l.debit("5200") + l.debit("5220") - l.credit("5200") - l.credit("5220"));
    return QJsonObject{{"revenue", revenue}, {"cogs", cogs}, {"gross_profit", r2(revenue - cogs)},
                       {"expenses", expenses}, {"net_profit", r2(revenue - cogs - expenses)}};
}, Effect::reads};

const RpcRegistration trialBalance{"trial_balance", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const Ledger l = ledgerOf(ctx, rangeOf(p));
    QJsonArray accounts;
    double debit = 0, credit = 0;
    for (auto it = l.lines.cbegin(); it != l.lines.cend(); ++it) {
        // Each account shows its balance on one side only: debits of 500 and credits of 120 give a
        // debit of 380. Accounts that net to zero after rounding are left out, and the map's key
        // order lists the rest by code.
        const double net = it->first - it->second;
        const double d = net > 0 ? r2(net) : 0, c = net < 0 ? r2(-net) : 0;
        if (d == 0 && c == 0)
            continue;
        accounts.append(QJsonObject{{"code", it.key()}, {"name", accountNames().value(it.key(), it.key())},
                                    {"debit", d}, {"credit", c}});
        // The totals add the rounded balances, so they match the sum of the rows shown.
        debit += d;
        credit += c;
    }
    return QJsonObject{{"accounts", accounts}, {"total_debit", r2(debit)}, {"total_credit", r2(credit)}};
}, Effect::reads};

} // namespace
