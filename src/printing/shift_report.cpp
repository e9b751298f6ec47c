/*
 * Draws a shift report as one tall image from the server's JSON map, starting with the seller's
 * name and ending with the signature lines. A single RasterPage is filled from top to bottom, so
 * the order of the calls is the order on paper. Totals and differences are printed as the map
 * gives them; none is recomputed here. Optional sections and rows depend on whether their key has
 * a value or their amount is above zero, so an open shift and a closed one share the same path.
 */
#include "printing/shift_report.h"

#include "core/api.h"
#include "core/format.h"
#include "core/word_table.h"
#include "data/cash_move.h"
#include "data/record_fields.h"
#include "data/sale_choices.h"
#include "data/seller.h"
#include "data/shift_methods.h"
#include "printing/raster_page.h"

using namespace Qt::StringLiterals;

// Shift reports word some methods as the drawer counts them, unlike the receipt.
constexpr LabelRow<PaymentMethod> shiftMethodLabels[] = {
    {PaymentMethod::cash, u"نقدي"},
    {PaymentMethod::card, u"شبكة"},
    {PaymentMethod::mada, u"مدى"},
    {PaymentMethod::visa, u"فيزا"},
    {PaymentMethod::mastercard, u"ماستركارد"},
    {PaymentMethod::applePay, u"Apple Pay"},
    {PaymentMethod::stcPay, u"STC Pay"},
    {PaymentMethod::transfer, u"تحويل بنكي"},
    {PaymentMethod::credit, u"آجل"},
    {PaymentMethod::platform, u"منصات التوصيل"},
};

QString shiftMethodLabel(const QString &code)
{
    // Two lookups can come up empty, code to method and method to label; either way the optional
    // is empty and the code itself is returned.
    const std::optional<PaymentMethod> method = paymentMethodOf(code);
    return (method ? labelOf(shiftMethodLabels, *method) : std::nullopt).value_or(code);
}

namespace {

double num(const QJsonObject &m, const char *key)
{
    return numberOf(m.value(QLatin1String(key)));
}

QString diff(const QJsonValue &v)
{
    const double x = numberOf(v);
    // The sign is written here and money gets a positive amount: -12.5 becomes "-", then
    // money(12.5), then the shortage label.
    if (x == 0)
        return u"0.00 (مطابق)"_s;
    if (x > 0)
        return u"+"_s + money(x) + u" (زيادة)"_s;
    return u"-"_s + money(-x) + u" (عجز)"_s;
}

} // namespace

QImage renderShiftReport(const QJsonObject &r, const Seller &seller, int widthPx)
{
    RasterPage page(widthPx, PageStyle::shiftReport());
    // The bold flag changes the label's weight only, 900 instead of 400; the value is 700 in both
    // cases.
    const auto row = [&](const QString &label, const QString &value, bool bold = false) {
        page.row(label, value, {21, bold ? 900 : 400}, {21, 700});
    };

    page.center(seller.name.isEmpty() ? u"تارفو"_s : seller.name, {30, 900});
    page.line();
    // An empty optional compares unequal to "closed", so a report without a status is titled as an
    // open shift.
    const bool closed = textOrNone(r.value(u"status"_s)) == u"closed"_s;
    page.center(closed ? u"تقرير إقفال الوردية"_s : u"تقرير وردية (مفتوحة)"_s, {26, 900});
    page.line();

    const std::pair<const char *, const char *> people[] = {
        {"branch", "الفرع"}, {"terminal", "الجهاز"}, {"opened_by", "فتحها"}, {"closed_by", "أقفلها"}};
    // A person or place without a value loses its whole row rather than printing an empty one.
    for (const auto &[key, label] : people) {
        if (hasValue(r.value(QLatin1String(key))))
            row(QString::fromUtf8(label), textOrNone(r.value(QLatin1String(key))).value_or(QString()));
    }
    if (const auto start = instantOf(r.value(u"start_time"_s)))
        row(u"من"_s, dateTimeKsa(*start));
    if (const auto end = instantOf(r.value(u"end_time"_s)))
        row(u"إلى"_s, dateTimeKsa(*end));
    page.line();

    row(u"عدد الفواتير"_s, QString::number(intOf(r.value(u"orders"_s))));
    row(u"إجمالي المبيعات"_s, money(num(r, "sales")), true);
    for (const ShiftMethod &m : shiftMethods(r))
        row(u"  "_s + shiftMethodLabel(m.code) + u" ("_s + QString::number(m.count)
                + u")"_s,
            money(m.amount));
    // Refunds count as a positive amount in the map, so the minus sign is added here.
    if (num(r, "refunds") > 0)
        row(u"المرتجعات"_s, u"-"_s + money(num(r, "refunds")));
    page.line();

    page.center(u"الصندوق النقدي"_s, {23, 900});
    row(u"العهدة الافتتاحية"_s, money(num(r, "opening_cash")));
    row(u"+ مبيعات نقدية"_s, money(num(r, "cash_sales")));
    if (num(r, "cash_refunds") > 0)
        row(u"- مرتجعات نقدية"_s, money(num(r, "cash_refunds")));
    if (num(r, "cash_in") > 0)
        row(u"+ إيداع"_s, money(num(r, "cash_in")));
    if (num(r, "cash_out") > 0)
        row(u"- سحب"_s, money(num(r, "cash_out")));
    row(u"النقد المتوقع"_s, money(num(r, "expected_cash")), true);
    // Decided by the presence of a count, not its size; without one there is no difference to
    // print either.
    if (hasValue(r.value(u"counted_cash"_s))) {
        row(u"النقد المعدود"_s, money(num(r, "counted_cash")), true);
        row(u"الفرق"_s, diff(r.value(u"cash_difference"_s)), true);
    }

    // With nothing expected and no count the card section is left out. With 150 expected and no
    // count it prints the expected row alone.
    if (num(r, "expected_card") != 0 || hasValue(r.value(u"counted_card"_s))) {
        page.line();
        page.center(u"الشبكة"_s, {23, 900});
        row(u"المتوقع"_s, money(num(r, "expected_card")));
        if (hasValue(r.value(u"counted_card"_s))) {
            row(u"حسب تقرير الجهاز"_s, money(num(r, "counted_card")));
            row(u"الفرق"_s, diff(r.value(u"card_difference"_s)), true);
        }
    }

    const QList<QJsonObject> moves = objectsOf(r.value(u"moves"_s));
    if (!moves.isEmpty()) {
        page.line();
        page.center(u"حركات الصندوق"_s, {22, 900});
        for (const QJsonObject &move : moves) {
            const std::optional<QString> kind = textOrNone(move.value(u"kind"_s));
            // Everything that does not resolve to the inward direction, a missing kind included,
            // takes the withdrawal label.
            const bool in = kind && cashDirectionOf(*kind) == CashDirection::in;
            row((in ? u"إيداع"_s : u"سحب"_s) + u" — "_s + textOrNone(move.value(u"reason"_s)).value_or(QString()),
                money(num(move, "amount")));
        }
    }

    const std::optional<QString> notes = textOrNone(r.value(u"notes"_s));
    if (notes && !notes->isEmpty()) {
        page.line();
        // The paragraph returns its height, and the pen is moved by it here so that what follows
        // starts below the notes, however many lines they wrap to.
        page.pen += page.rightParagraph(u"ملاحظات: "_s + *notes, {20, 400}, page.contentWidth).height;
    }

    page.line();
    // Blank space to sign in, multiplied by the page's scale so that it keeps its proportion at
    // either paper width.
    page.pen += 30 * page.scale;
    page.center(u"توقيع الكاشير: ............"_s, {20, 400});
    page.pen += 20 * page.scale;
    page.center(u"توقيع المدير: ............"_s, {20, 400});
    return page.finish();
}
