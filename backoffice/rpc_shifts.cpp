// The cash-drawer shifts of a terminal: open, cash moves, close with the drawer reconciled against the
// shift's own sales and moves, and the shift report.
#include "calls.h"
#include "core/pricing.h"
#include "db.h"
#include "errors.h"
#include "schema.h"
#include "shift_links.h"
#include "table_store.h"

#include <QJsonArray>
#include <QMap>

namespace {

// Runs a terminal's drawer from opening float to reconciled close. The shift row holds the state,
// while sales, cash moves and counted amounts sit in three side tables keyed by tenant and shift.
// linkOrderToShift attaches orders as sales are submitted, shift_cash_move adds moves, and
// shift_close stores the count. The side tables hold integer halalas, while JSON and the shift row
// carry riyals. reportOf works the totals out from these rows each time, for an open shift as well
// as a closed one. Moves and closing need an open shift, which openShiftOf checks first.
const SchemaRegistration shiftSchema{R"(
CREATE TABLE IF NOT EXISTS shift_orders (
  tenant_id TEXT NOT NULL, order_id TEXT NOT NULL, shift_id TEXT NOT NULL, PRIMARY KEY (tenant_id, order_id));
CREATE INDEX IF NOT EXISTS shift_orders_shift ON shift_orders (tenant_id, shift_id);
CREATE TABLE IF NOT EXISTS shift_moves (
  tenant_id TEXT NOT NULL, shift_id TEXT NOT NULL, kind TEXT NOT NULL, amount_halalas INTEGER NOT NULL,
  reason TEXT NOT NULL, by_name TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS shift_moves_shift ON shift_moves (tenant_id, shift_id);
CREATE TABLE IF NOT EXISTS shift_closings (
  tenant_id TEXT NOT NULL, shift_id TEXT NOT NULL, counted_cash_halalas INTEGER NOT NULL,
  counted_card_halalas INTEGER, notes TEXT NOT NULL, PRIMARY KEY (tenant_id, shift_id));
)"};

// Payment methods settled by the card terminal.
const QStringList kCardMethods{"card", "mada", "visa", "mastercard", "applepay"};

const TableDef &shiftsTable()
{
    return *findTable("shifts");
}

// Looks only under the caller's tenant, so another tenant's shift id gives nullopt just like an
// unknown one.
std::optional<QJsonObject> shiftById(CallContext &ctx, const QString &id)
{
    const QList<QJsonObject> rows =
        tables::select(ctx.db, shiftsTable(), ctx.user().tenantId, Selection{{}, {Condition::eq("id", id)}, {}, 1, 0});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The gate for calls that change a shift: 404 when it is unknown, 409 when it is no longer open.
// The returned object is a snapshot, so it still says "open" after the caller has closed the
// shift.
QJsonObject openShiftOf(CallContext &ctx, const QString &id)
{
    const std::optional<QJsonObject> s = shiftById(ctx, id);
    if (!s)
        throw pgError(404, "P0002", QStringLiteral("الوردية غير موجودة"));
    if (s->value("status").toString() != QLatin1String("open"))
        throw pgError(409, "P0001", QStringLiteral("الوردية مقفلة — حدّث صفحة الوردية"));
    return *s;
}

// Takes riyals as a JSON number and gives halalas, so 12.5 becomes 1250. An optional amount left
// out gives 0, the same as a sent 0; a caller that must tell them apart has to look at the
// parameter itself.
qint64 amountParam(const QJsonObject &p, const char *key, bool required)
{
    const QJsonValue v = p.value(QLatin1String(key));
    if (!v.isDouble()) {
        // Optional covers only absent or null. A string such as "50" fails even in an optional
        // field, so a badly typed count is not taken for zero.
        if (required || !(v.isNull() || v.isUndefined()))
            throw pgError(400, "22023", QStringLiteral("%1 must be a number").arg(QLatin1String(key)));
        return 0;
    }
    const double d = v.toDouble();
    // Zero passes, since a drawer can open empty or be counted empty; shift_cash_move refuses it
    // on its own.
    if (d < 0 || d > 1e9)
        throw pgError(400, "22023", QStringLiteral("%1 is out of range").arg(QLatin1String(key)));
    return toHalala(d);
}

// The shift as the till reads it: id, orders, opening_cash, start_time, opened_by.
QJsonObject tillShift(CallContext &ctx, const QJsonObject &s)
{
    // Counts the link rows at the time of the call, so a shift just opened answers 0 and the
    // number grows as sales are linked.
    const auto n = ctx.db.one(QStringLiteral("SELECT COUNT(*) FROM shift_orders WHERE tenant_id = ? AND shift_id = ?"),
                              {ctx.user().tenantId, s.value("id").toString()});
    return QJsonObject{{"id", s.value("id")},
                       {"status", s.value("status")},
                       {"orders", n ? sqlInt((*n)[0]) : 0},
                       {"opening_cash", s.value("opening_cash")},
                       {"start_time", s.value("start_time")},
                       {"opened_by", s.value("opened_by_name")},
                       {"terminal_label", s.value("terminal_label")},
                       {"branch_id", s.value("branch_id")}};
}

// A money column as halalas, whether SQLite holds it as a real or an integer.
qint64 amountOf(const SqlValue &v)
{
    // For columns held in riyals, such as an order's total: a real 23.5 gives 2350 and an integer
    // 23 gives 2300. Columns already in halalas are read with sqlInt instead, as this would scale
    // them a second time.
    return toHalala(std::get_if<double>(&v) ? std::get<double>(v) : double(sqlInt(v)));
}

// The report of a shift, open or closed: its sales by method and the drawer reconciled.
QJsonObject reportOf(CallContext &ctx, const QJsonObject &s)
{
    const QString tenant = ctx.user().tenantId;
    const QString id = s.value("id").toString();
    QMap<QString, std::pair<qint64, qint64>> byMethod; // count, halalas
    QStringList methodOrder;
    qint64 sales = 0, orders = 0;
    // The inner join leaves out a link whose order row is not there, so such a link adds to
    // neither the count nor the sales.
    for (const SqlRow &r : ctx.db.query(
             QStringLiteral("SELECT o.payment_method, o.total FROM shift_orders l JOIN t_orders o "
                            "ON o.tenant_id = l.tenant_id AND o.id = l.order_id WHERE l.tenant_id = ? AND l.shift_id = ? "
                            "ORDER BY o.invoiced_at"),
             {tenant, id})) {
        // An order with no method counts as cash. The refund loop below makes the same choice, and
        // the two must agree, or a refund could leave a drawer that its sale never entered.
        const QString method = sqlText(r[0]).isEmpty() ? QStringLiteral("cash") : sqlText(r[0]);
        const qint64 total = amountOf(r[1]);
        if (!byMethod.contains(method))
            methodOrder.append(method);
        auto &m = byMethod[method];
        m.first += 1;
        m.second += total;
        sales += total;
        ++orders;
    }
    // Returns made in the shift pay back the way their order was paid: a cash order's refund leaves the drawer.
    qint64 refunds = 0, cashRefunds = 0;
    // The shift is the one on the return, not the one the order was sold in: a cash order from
    // yesterday's shift returned today lowers today's drawer. Refunds are reported beside the
    // sales and not taken off them.
    for (const SqlRow &r : ctx.db.query(
             QStringLiteral("SELECT o.payment_method, r.total FROM t_returns r JOIN t_orders o "
                            "ON o.tenant_id = r.tenant_id AND o.id = r.order_id WHERE r.tenant_id = ? AND r.shift_id = ?"),
             {tenant, id})) {
        const qint64 total = amountOf(r[1]);
        refunds += total;
        if (sqlText(r[0]).isEmpty() || sqlText(r[0]) == QLatin1String("cash"))
            cashRefunds += total;
    }
    qint64 cashIn = 0, cashOut = 0;
    QJsonArray moves;
    // Row order is insertion order, so the moves are listed as they were recorded.
    for (const SqlRow &r : ctx.db.query(QStringLiteral("SELECT kind, amount_halalas, reason FROM shift_moves "
                                                       "WHERE tenant_id = ? AND shift_id = ? ORDER BY rowid"),
                                        {tenant, id})) {
        // Any kind but "in" is summed as money out; this holds because shift_cash_move stores only
        // "in" and "out".
        const QString kind = sqlText(r[0]);
        (kind == QLatin1String("in") ? cashIn : cashOut) += sqlInt(r[1]);
        moves.append(QJsonObject{{"kind", kind}, {"amount", riyals(sqlInt(r[1]))}, {"reason", sqlText(r[2])}});
    }
    QJsonObject methods;
    qint64 cashSales = 0, cardSales = 0;
    // A method that is neither cash nor in kCardMethods still shows in by_method and in sales, but
    // in neither expected figure. With 100 cash, 50 mada and 30 by another method, sales is 180,
    // cash_sales 100 and expected_card 50.
    for (const QString &m : methodOrder) {
        methods.insert(m, QJsonObject{{"count", byMethod[m].first}, {"amount", riyals(byMethod[m].second)}});
        if (m == QLatin1String("cash"))
            cashSales += byMethod[m].second;
        else if (kCardMethods.contains(m))
            cardSales += byMethod[m].second;
    }
    const qint64 opening = toHalala(s.value("opening_cash").toDouble());
    // Summed in whole halalas, so no fractions build up. Opening 200, cash sales 500, cash refunds
    // 50, 100 put in and 300 taken out: 20000 + 50000 - 5000 + 10000 - 30000 = 45000, reported as
    // 450.
    const qint64 expectedCash = opening + cashSales - cashRefunds + cashIn - cashOut;
    QJsonObject report{{"status", s.value("status")},
                       {"terminal", s.value("terminal_label")},
                       {"opened_by", s.value("opened_by_name")},
                       {"start_time", s.value("start_time")},
                       {"orders", orders},
                       {"sales", riyals(sales)},
                       {"by_method", methods},
                       {"refunds", riyals(refunds)},
                       {"opening_cash", riyals(opening)},
                       {"cash_sales", riyals(cashSales)},
                       {"cash_refunds", riyals(cashRefunds)},
                       {"cash_in", riyals(cashIn)},
                       {"cash_out", riyals(cashOut)},
                       {"expected_cash", riyals(expectedCash)},
                       {"expected_card", riyals(cardSales)},
                       {"moves", moves}};
    // The branch key appears only when the shift has a branch and its row is found; otherwise it
    // is left out, not sent as null.
    if (s.value("branch_id").isString()) {
        const QList<QJsonObject> b = tables::select(ctx.db, *findTable("branches"), tenant,
                                                    Selection{{"name"}, {Condition::eq("id", s.value("branch_id").toString())}, {}, 1, 0});
        if (!b.isEmpty())
            report.insert("branch", b.first().value("name"));
    }
    // Only a closed shift carries counted figures, so shift_close has to set the status before it
    // asks for this report.
    if (s.value("status").toString() == QLatin1String("closed")) {
        report.insert("closed_by", s.value("closed_by_name"));
        report.insert("end_time", s.value("end_time"));
        if (const auto c = ctx.db.one(QStringLiteral("SELECT counted_cash_halalas, counted_card_halalas, notes FROM shift_closings "
                                                     "WHERE tenant_id = ? AND shift_id = ?"),
                                      {tenant, id})) {
            report.insert("counted_cash", riyals(sqlInt((*c)[0])));
            // Counted less expected, so a short drawer is negative: 445 counted against 450
            // expected gives -5.
            report.insert("cash_difference", riyals(sqlInt((*c)[0]) - expectedCash));
            // Null means the card total was not counted, and both card keys are left out. A
            // counted 0 is a real count and gives a difference of minus the card sales.
            if (!isNull((*c)[1])) {
                report.insert("counted_card", riyals(sqlInt((*c)[1])));
                report.insert("card_difference", riyals(sqlInt((*c)[1]) - cardSales));
            }
            report.insert("notes", sqlText((*c)[2]));
        }
    }
    return report;
}

std::optional<QJsonObject> openOnTerminal(CallContext &ctx, const QString &terminal)
{
    const QList<QJsonObject> rows = tables::select(
        ctx.db, shiftsTable(), ctx.user().tenantId,
        Selection{{}, {Condition::eq("terminal_id", terminal), Condition::eq("status", "open")}, {{"start_time", true, {}}}, 1, 0});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// An empty terminal is refused because shifts are found by this text, and tills without one would
// all share a single shift. Up to 64 characters pass.
QString terminalParam(const QJsonObject &p)
{
    const QString t = textParam(p, "p_terminal");
    if (t.isEmpty() || t.size() > 64)
        throw pgError(400, "22023", "p_terminal is required");
    return t;
}

// No open shift is a normal answer, null, and not an error.
const RpcRegistration shiftCurrent{"shift_current", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const std::optional<QJsonObject> s = openOnTerminal(ctx, terminalParam(p));
    return s ? QJsonValue(tillShift(ctx, *s)) : QJsonValue(QJsonValue::Null);
}, Effect::reads};

// Opening twice on one terminal gives the shift already open (a resend after a lost answer).
const RpcRegistration shiftOpen{"shift_open", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString terminal = terminalParam(p);
    // Comes before the other parameters are read, so a repeat changes nothing: a shift opened with
    // 200 and sent again with 300 still answers 200.
    if (const std::optional<QJsonObject> s = openOnTerminal(ctx, terminal))
        return tillShift(ctx, *s);
    const qint64 opening = amountParam(p, "p_opening", true);
    const std::optional<QString> branch = optTextParam(p, "p_branch");
    // The branch must belong to the caller's tenant, and this is checked before the row is
    // written.
    if (branch && tables::select(ctx.db, *findTable("branches"), ctx.user().tenantId,
                                 Selection{{"id"}, {Condition::eq("id", *branch)}, {}, 1, 0}).isEmpty())
        throw pgError(400, "P0001", "unknown branch");
    const QJsonObject row{{"status", "open"},
                          {"start_time", tables::now()},
                          {"opened_by", optTextParam(p, "p_employee") ? QJsonValue(textParam(p, "p_employee")) : QJsonValue::Null},
                          {"opened_by_name", textParam(p, "p_employee_name")},
                          {"opening_cash", riyals(opening)},
                          {"terminal_id", terminal},
                          {"terminal_label", textParam(p, "p_terminal_label")},
                          {"branch_id", branch ? QJsonValue(*branch) : QJsonValue::Null}};
    // The answer is built from the row the insert returns, since the shift's id is not among the
    // values given here.
    return tillShift(ctx, tables::insert(ctx.db, shiftsTable(), ctx.user().tenantId, {row}).first());
}};

const RpcRegistration shiftCashMove{"shift_cash_move", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    // A closed shift takes no more moves, as they would change the expected cash it was reconciled
    // against.
    const QJsonObject s = openShiftOf(ctx, textParam(p, "p_shift"));
    const QString kind = textParam(p, "p_kind");
    if (kind != QLatin1String("in") && kind != QLatin1String("out"))
        throw pgError(400, "22023", "p_kind must be in or out");
    const qint64 amount = amountParam(p, "p_amount", true);
    // The sign lives in kind, so amounts are stored positive. The test is on halalas, so 0.001,
    // which comes to 0, is refused too.
    if (amount <= 0)
        throw pgError(400, "22023", "p_amount must be above zero");
    ctx.db.execute(QStringLiteral("INSERT INTO shift_moves (tenant_id, shift_id, kind, amount_halalas, reason, by_name, created_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {ctx.user().tenantId, s.value("id").toString(), kind, amount, textParam(p, "p_reason"), textParam(p, "p_by"),
                    tables::now()});
    return QJsonObject{{"ok", true}};
}};

// The steps depend on their order: store the count, mark the shift closed, read it again, build
// the report, then copy its results to the shift row.
const RpcRegistration shiftClose{"shift_close", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QJsonObject s = openShiftOf(ctx, textParam(p, "p_shift"));
    const QString id = s.value("id").toString();
    const qint64 cash = amountParam(p, "p_counted_cash", true);
    const QJsonValue cardValue = p.value("p_counted_card");
    // Keeps "not counted" apart from a counted 0, as amountParam gives 0 for both.
    const bool hasCard = cardValue.isDouble();
    const qint64 card = amountParam(p, "p_counted_card", false);
    // The primary key allows one closing per shift; a repeated close is normally stopped earlier
    // by openShiftOf with a 409.
    ctx.db.execute(QStringLiteral("INSERT INTO shift_closings (tenant_id, shift_id, counted_cash_halalas, counted_card_halalas, notes) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {tenant, id, cash, hasCard ? SqlValue(card) : SqlValue(std::monostate{}), textParam(p, "p_notes")});
    tables::update(ctx.db, shiftsTable(), tenant,
                   QJsonObject{{"status", "closed"}, {"end_time", tables::now()}, {"closed_by_name", textParam(p, "p_by")}},
                   {Condition::eq("id", id)});
    // Read again because s still says "open", and with it the report would lack the counted
    // amounts and differences.
    const QJsonObject report = reportOf(ctx, *shiftById(ctx, id));
    // Keeps the sales and differences as they stood at closing on the shift row. The card
    // difference is null when no card count was sent.
    tables::update(ctx.db, shiftsTable(), tenant,
                   QJsonObject{{"total_sales", report.value("sales")}, {"cash_difference", report.value("cash_difference")},
                               {"card_difference", report.contains("card_difference") ? report.value("card_difference") : QJsonValue::Null}},
                   {Condition::eq("id", id)});
    return report;
}};

const RpcRegistration shiftReport{"shift_report", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    // Works on an open shift too, giving the running expected cash without any counted figures.
    const std::optional<QJsonObject> s = shiftById(ctx, textParam(p, "p_shift"));
    if (!s)
        throw pgError(404, "P0002", QStringLiteral("الوردية غير موجودة"));
    return reportOf(ctx, *s);
}, Effect::reads};

} // namespace

// Called by app_submit_sale once the order is stored. An unknown or closed shift is passed over
// without an error: the sale stands, and a late offline sale does not alter a drawer already
// reconciled.
void linkOrderToShift(Db &db, const QString &tenant, const QString &orderId, const QString &shiftId)
{
    const auto open = db.one(QStringLiteral("SELECT 1 FROM t_shifts WHERE tenant_id = ? AND id = ? AND status = 'open'"),
                             {tenant, shiftId});
    if (!open)
        return;
    // An order belongs to one shift at most. The key is tenant and order, so the first link stays
    // and a later one is ignored.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO shift_orders (tenant_id, order_id, shift_id) VALUES (?, ?, ?)"),
               {tenant, orderId, shiftId});
}
