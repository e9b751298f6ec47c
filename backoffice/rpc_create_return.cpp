// create_return: takes back some or all of the quantities of one order. In one transaction: the quantities
// are checked against what was sold and what earlier returns took back, the return and its credit note
// (with a number of its own) are written, and tracked products get their stock back with a "return"
// movement. The refund goes into the calling terminal's own open shift; a business buyer's invoice is
// returned from only once the authority has cleared it (while e-invoicing is on for its branch).
#include "calls.h"
#include "core/pricing.h"
#include "db.h"
#include "einvoice.h"
#include "errors.h"
#include "sale_pricing.h"
#include "stock_moves.h"
#include "schema.h"
#include "table_store.h"

#include <QJsonArray>
#include <QMap>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using T = ColType;

// One return: which lines of the order it took back ({line, product_id, quantity}), why, and in which shift.
const TableRegistration returns{{
    .name = "returns",
    .columns = {{"order_id", T::text}, {"credit_note_id", T::text}, {"items", T::json, QJsonArray{}}, {"reason", T::text},
     {"total", T::number, 0}, {"shift_id", T::text}, {"branch_id", T::text}},
    .indexes = {{"order_id"}},
    .clientWrites = false,
}};

// The credit note of a return, priced like a sale and issued to the authority like an invoice.
const TableRegistration creditNotes{{
    .name = "credit_notes",
    .columns = {{"number", T::text}, {"note_seq", T::integer}, {"order_id", T::text}, {"original_invoice_no", T::text},
     {"invoiced_at", T::timestamp}, {"total", T::number, 0}, {"subtotal", T::number, 0}, {"tax_amount", T::number, 0},
     {"rounding_amount", T::number, 0}, {"discount_amount", T::number, 0}, {"discount_net", T::number, 0},
     {"lines_net", T::number, 0}, {"tax_breakdown", T::json, QJsonArray{}}, {"items", T::json, QJsonArray{}},
     {"is_b2b", T::boolean, false}, {"buyer", T::json}, {"reason", T::text}, {"zatca_status", T::text, "pending"},
     {"zatca_qr", T::text}, {"branch_id", T::text}, {"shift_id", T::text}},
    .unique = {{"number"}},
    .indexes = {{"order_id"}},
    .clientWrites = false,
}};

constexpr qint64 kMaxQty = 1000000;

HttpError refused(const QString &message)
{
    return pgError(400, u"P0001"_s, message);
}

// What the client asked for, one entry per product in the order first named.
QList<std::pair<QString, qint64>> requestedLines(const QJsonValue &v)
{
    if (!v.isArray() || v.toArray().isEmpty())
        throw pgError(400, u"22023"_s, u"p_items must be a non-empty list"_s);
    QList<std::pair<QString, qint64>> out;
    for (const QJsonValue &e : v.toArray()) {
        const QJsonObject o = e.toObject();
        const QJsonValue pid = o.value("product_id");
        const double q = o.value("quantity").toDouble(std::nan(""));
        if (!pid.isString() || pid.toString().isEmpty())
            throw pgError(400, u"22023"_s, u"every return line needs a product_id"_s);
        if (!std::isfinite(q) || q != std::trunc(q) || q <= 0 || q > kMaxQty)
            throw pgError(400, u"22023"_s, u"return quantities must be positive whole numbers"_s);
        bool merged = false;
        for (auto &[id, qty] : out)
            if (id == pid.toString()) {
                qty += qint64(q);
                merged = true;
            }
        if (!merged)
            out.append({pid.toString(), qint64(q)});
    }
    return out;
}

// Quantities already taken back from each line of the order by earlier returns.
QMap<int, qint64> returnedByLine(CallContext &ctx, const QString &orderId)
{
    QMap<int, qint64> out;
    const QList<QJsonObject> rows = tables::select(ctx.db, *findTable("returns"), ctx.user().tenantId,
                                                   Selection{{"items"}, {Condition::eq("order_id", orderId)}, {}, {}, 0});
    for (const QJsonObject &r : rows)
        for (const QJsonValue &e : r.value("items").toArray())
            out[e.toObject().value("line").toInt()] += qint64(e.toObject().value("quantity").toDouble());
    return out;
}

qint64 lineQty(const QJsonObject &line)
{
    const double q = line.value("quantity").toDouble();
    return std::isfinite(q) && q > 0 ? qint64(q) : 0;
}

// The line of the credit note: the sold line with the quantity taken back.
QJsonObject creditLine(const QJsonObject &sold, qint64 qty)
{
    QJsonObject l;
    for (const char *key : {"product_id", "name", "price", "vat_category", "vat_exemption_code", "free", "specialist_id",
                            "specialist_name"})
        if (sold.contains(QLatin1String(key)))
            l.insert(QLatin1String(key), sold.value(QLatin1String(key)));
    l.insert("quantity", qty);
    return l;
}

// The open shift the refund is booked into (null when none): it must be the calling terminal's own, or
// another till's drawer report would count it.
QJsonValue ownShift(CallContext &ctx, const QJsonValue &shift, const QString &terminal)
{
    if (!shift.isString())
        return QJsonValue::Null;
    const QList<QJsonObject> rows = tables::select(
        ctx.db, *findTable("shifts"), ctx.user().tenantId,
        Selection{{"id", "terminal_id"}, {Condition::eq("id", shift.toString()), Condition::eq("status", "open")}, {}, 1, 0});
    if (rows.isEmpty())
        return QJsonValue::Null;
    if (terminal.isEmpty() || rows.first().value("terminal_id").toString() != terminal)
        throw pgError(409, u"P0001"_s, u"الوردية المرسلة ليست وردية هذا الجهاز — حدّث صفحة الوردية وحاول مرة ثانية"_s);
    return shift;
}

// A business buyer's invoice that the authority has not cleared yet takes no credit note: the note would
// be cleared before the invoice it reverses.
void requireCleared(CallContext &ctx, const QJsonObject &order)
{
    if (order.value("is_b2b") != QJsonValue(true) || order.value("zatca_status").toString().startsWith(u"cleared"_s))
        return;
    const QJsonValue branch = order.value("branch_id");
    if (!branchOnboarded(ctx.db, ctx.user().tenantId, branch.isString() ? std::optional<QString>(branch.toString()) : std::nullopt))
        return;
    throw pgError(409, u"P0001"_s, u"فاتورة الشركة ما اعتمدتها الهيئة بعد — أرسلها للهيئة وبعد الاعتماد سوّ المرتجع"_s);
}

std::optional<QString> textOf(const QJsonObject &line, const char *key)
{
    const QJsonValue v = line.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// The sold line as the invoice priced it.
PriceLine priceLine(const QJsonObject &line)
{
    const double price = line.value("free") == QJsonValue(true) ? 0 : line.value("price").toDouble();
    return PriceLine{lineQty(line), unitPrice(price, true, vatCategoryOf(textOf(line, "vat_category"), std::nullopt), textOf(line, "vat_exemption_code"))};
}

void restoreStock(CallContext &ctx, const QString &orderId, const QString &reason,
                  const QList<std::pair<QString, qint64>> &lines)
{
    for (const auto &[productId, qty] : lines)
        moveTrackedStock(ctx, ctx.user().tenantId, productId, double(qty), u"return"_s, reason, orderId);
}

// The order a return is asked for, once it may take one.
QJsonObject orderToReturn(CallContext &ctx, const QString &orderId)
{
    const QList<QJsonObject> found =
        orderId.isEmpty() ? QList<QJsonObject>()
                          : tables::select(ctx.db, *findTable("orders"), ctx.user().tenantId,
                                           Selection{{}, {Condition::eq("id", orderId)}, {}, 1, 0});
    if (found.isEmpty())
        throw pgError(404, u"P0002"_s, u"الفاتورة غير موجودة"_s);
    requireCleared(ctx, found.first());
    return found.first();
}

// What one return takes from the order's lines.
struct TakenBack {
    QMap<int, qint64> before; // per line, what earlier returns took
    QMap<int, qint64> after;  // per line, the same with this return
    QJsonArray creditLines;   // the note's lines, as sold but for the quantity
    QJsonArray takenNow;      // {line, product_id, quantity} of this return
};

// Each product's quantity is taken from the order's lines of that product in order, never beyond what
// a line sold less what earlier returns took from it.
TakenBack takeBack(const QJsonArray &sold, const QMap<int, qint64> &before,
                   const QList<std::pair<QString, qint64>> &asked)
{
    TakenBack out{before, before, {}, {}};
    for (const auto &[productId, qty] : asked) {
        qint64 left = qty;
        qint64 remaining = 0;
        QString name;
        for (int i = 0; i < sold.size(); ++i) {
            const QJsonObject line = sold.at(i).toObject();
            if (line.value("product_id").toString() != productId)
                continue;
            name = line.value("name").toString();
            const qint64 open = lineQty(line) - out.after.value(i);
            remaining += std::max<qint64>(open, 0);
            const qint64 take = std::min(left, std::max<qint64>(open, 0));
            if (take <= 0)
                continue;
            out.creditLines.append(creditLine(line, take));
            out.takenNow.append(QJsonObject{{"line", i}, {"product_id", productId}, {"quantity", take}});
            out.after[i] += take;
            left -= take;
        }
        if (name.isEmpty())
            throw refused(u"الصنف ليس في الفاتورة"_s);
        if (left > 0)
            throw refused(u"الكمية المرتجعة من \"%1\" أكثر من المتبقي بالفاتورة (%2)"_s.arg(name).arg(remaining));
    }
    return out;
}

// The note is the invoice priced at the quantities returned with it less those returned before it, with
// the invoice's own discount share: the notes of an invoice returned in full add up to it exactly.
DocTotals noteFigures(const QJsonObject &order, const TakenBack &taken)
{
    const QJsonArray sold = order.value("items").toArray();
    QList<PriceLine> soldLines;
    QList<int64_t> was, now;
    for (int i = 0; i < sold.size(); ++i) {
        soldLines.append(priceLine(sold.at(i).toObject()));
        was.append(taken.before.value(i));
        now.append(taken.after.value(i));
    }
    return creditNoteTotals(soldLines, order.value("discount_amount").toDouble(), was, now);
}

// The stored credit note of the order, numbered next in the tenant's sequence.
QJsonObject writeNote(CallContext &ctx, const QJsonObject &order, const DocTotals &figures, const QJsonArray &breakdown,
                      const QJsonArray &lines, const QString &reason, const QJsonValue &shift)
{
    const QString tenant = ctx.user().tenantId;
    const auto last = ctx.db.one(u"SELECT MAX(note_seq) FROM t_credit_notes WHERE tenant_id = ?"_s, {tenant});
    const qint64 seq = (last ? sqlInt((*last)[0]) : 0) + 1;
    const QJsonValue buyer = order.value("buyer").isObject() ? order.value("buyer") : QJsonValue(QJsonValue::Null);
    return tables::insert(ctx.db, *findTable("credit_notes"), tenant,
                          {QJsonObject{{"number", u"CN-%1"_s.arg(seq, 8, 10, QLatin1Char('0'))},
                                       {"note_seq", seq},
                                       {"order_id", order.value("id")},
                                       {"original_invoice_no", order.value("invoice_no")},
                                       {"invoiced_at", tables::now()},
                                       {"total", figures.total},
                                       {"subtotal", figures.subtotal},
                                       {"tax_amount", figures.vat},
                                       {"rounding_amount", figures.rounding},
                                       {"discount_amount", figures.discount},
                                       {"discount_net", figures.discountNet},
                                       {"lines_net", figures.linesNet},
                                       {"tax_breakdown", breakdown},
                                       {"items", lines},
                                       {"is_b2b", order.value("is_b2b") == QJsonValue(true)},
                                       {"buyer", buyer},
                                       {"reason", reason},
                                       {"branch_id", order.value("branch_id")},
                                       {"shift_id", shift}}})
        .first();
}

const RpcRegistration createReturn{"create_return", [](CallContext &ctx, const QJsonObject &p) -> QJsonValue {
    const QString tenant = ctx.user().tenantId;
    const QString orderId = textParam(p, "p_order");
    const QJsonObject order = orderToReturn(ctx, orderId);
    const QString reason = textParam(p, "p_reason").trimmed();
    if (reason.isEmpty())
        throw pgError(400, u"22023"_s, u"سبب الإرجاع مطلوب"_s);
    const QList<std::pair<QString, qint64>> asked = requestedLines(p.value("p_items"));
    const TakenBack taken = takeBack(order.value("items").toArray(), returnedByLine(ctx, orderId), asked);

    const DocTotals figures = noteFigures(order, taken);
    QJsonArray breakdown;
    for (const TaxGroup &g : figures.groups)
        breakdown.append(g.toJson());
    const QJsonArray lines = priceSale(taken.creditLines, 0).items;
    const QJsonValue shift = ownShift(ctx, p.value("p_shift"), textParam(p, "p_terminal"));
    const QJsonObject note = writeNote(ctx, order, figures, breakdown, lines, reason, shift);
    tables::insert(ctx.db, *findTable("returns"), tenant,
                   {QJsonObject{{"order_id", orderId},
                                {"credit_note_id", note.value("id")},
                                {"items", taken.takenNow},
                                {"reason", reason},
                                {"total", figures.total},
                                {"shift_id", shift},
                                {"branch_id", order.value("branch_id")}}},
                   {}, false);
    restoreStock(ctx, orderId, reason, asked);

    return QJsonObject{{"credit_note_id", note.value("id")},
                       {"number", note.value("number")},
                       {"is_b2b", note.value("is_b2b")},
                       {"items", lines},
                       {"subtotal", figures.subtotal},
                       {"vat", figures.vat},
                       {"total", figures.total},
                       {"rounding", figures.rounding},
                       {"discount", figures.discount},
                       {"discount_net", figures.discountNet},
                       {"lines_net", figures.linesNet},
                       {"breakdown", breakdown},
                       {"buyer", note.value("buyer")},
                       {"original", order.value("invoice_no")}};
}};

} // namespace
