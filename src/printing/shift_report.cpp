#include "printing/shift_report.h"

#include "core/api.h"
#include "core/format.h"
#include "data/record_fields.h"
#include "data/seller.h"
#include "data/shift_methods.h"
#include "printing/raster_page.h"

const LabelTable shiftMethodLabels{
    {"cash", "نقدي"},          {"card", "شبكة"},          {"mada", "مدى"},
    {"visa", "فيزا"},          {"mastercard", "ماستركارد"}, {"applepay", "Apple Pay"},
    {"stcpay", "STC Pay"},     {"transfer", "تحويل بنكي"}, {"credit", "آجل"},
    {"platform", "منصات التوصيل"},
};

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

bool present(const QJsonObject &m, const char *key)
{
    const QJsonValue v = m.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

double num(const QJsonObject &m, const char *key)
{
    return toD(m.value(QLatin1String(key)));
}

QString diff(const QJsonValue &v)
{
    const double x = toD(v);
    if (x == 0)
        return u8("0.00 (مطابق)");
    if (x > 0)
        return QStringLiteral("+") + money(x) + u8(" (زيادة)");
    return QStringLiteral("-") + money(-x) + u8(" (عجز)");
}

} // namespace

QImage renderShiftReport(const QJsonObject &r, const Seller &seller, int widthPx)
{
    RasterPage page(widthPx, PageStyle::shiftReport());
    const auto row = [&](const QString &label, const QString &value, bool bold = false) {
        page.row(label, value, {21, bold ? 900 : 400}, {21, 700});
    };

    page.center(seller.name.isEmpty() ? u8("تارفو") : seller.name, {30, 900});
    page.line();
    const bool closed = toS(r.value(QLatin1String("status"))) == QStringLiteral("closed");
    page.center(closed ? u8("تقرير إقفال الوردية") : u8("تقرير وردية (مفتوحة)"), {26, 900});
    page.line();

    const std::pair<const char *, const char *> people[] = {
        {"branch", "الفرع"}, {"terminal", "الجهاز"}, {"opened_by", "فتحها"}, {"closed_by", "أقفلها"}};
    for (const auto &[key, label] : people) {
        if (present(r, key))
            row(u8(label), toS(r.value(QLatin1String(key))).value_or(QString()));
    }
    if (const auto start = instantOf(r.value(QLatin1String("start_time"))))
        row(u8("من"), dateTimeKsa(*start));
    if (const auto end = instantOf(r.value(QLatin1String("end_time"))))
        row(u8("إلى"), dateTimeKsa(*end));
    page.line();

    row(u8("عدد الفواتير"), QString::number(toI(r.value(QLatin1String("orders")))));
    row(u8("إجمالي المبيعات"), money(num(r, "sales")), true);
    for (const ShiftMethod &m : shiftMethods(r))
        row(QStringLiteral("  ") + shiftMethodLabels(m.code) + QStringLiteral(" (") + QString::number(m.count)
                + QStringLiteral(")"),
            money(m.amount));
    if (num(r, "refunds") > 0)
        row(u8("المرتجعات"), QStringLiteral("-") + money(num(r, "refunds")));
    page.line();

    page.center(u8("الصندوق النقدي"), {23, 900});
    row(u8("العهدة الافتتاحية"), money(num(r, "opening_cash")));
    row(u8("+ مبيعات نقدية"), money(num(r, "cash_sales")));
    if (num(r, "cash_refunds") > 0)
        row(u8("- مرتجعات نقدية"), money(num(r, "cash_refunds")));
    if (num(r, "cash_in") > 0)
        row(u8("+ إيداع"), money(num(r, "cash_in")));
    if (num(r, "cash_out") > 0)
        row(u8("- سحب"), money(num(r, "cash_out")));
    row(u8("النقد المتوقع"), money(num(r, "expected_cash")), true);
    if (present(r, "counted_cash")) {
        row(u8("النقد المعدود"), money(num(r, "counted_cash")), true);
        row(u8("الفرق"), diff(r.value(QLatin1String("cash_difference"))), true);
    }

    if (num(r, "expected_card") != 0 || present(r, "counted_card")) {
        page.line();
        page.center(u8("الشبكة"), {23, 900});
        row(u8("المتوقع"), money(num(r, "expected_card")));
        if (present(r, "counted_card")) {
            row(u8("حسب تقرير الجهاز"), money(num(r, "counted_card")));
            row(u8("الفرق"), diff(r.value(QLatin1String("card_difference"))), true);
        }
    }

    const QList<QJsonObject> moves = asList(r.value(QLatin1String("moves")));
    if (!moves.isEmpty()) {
        page.line();
        page.center(u8("حركات الصندوق"), {22, 900});
        for (const QJsonObject &move : moves) {
            const bool in = toS(move.value(QLatin1String("kind"))) == QStringLiteral("in");
            row((in ? u8("إيداع") : u8("سحب")) + u8(" — ") + toS(move.value(QLatin1String("reason"))).value_or(QString()),
                money(num(move, "amount")));
        }
    }

    const std::optional<QString> notes = toS(r.value(QLatin1String("notes")));
    if (notes && !notes->isEmpty()) {
        page.line();
        page.pen += page.rightParagraph(u8("ملاحظات: ") + *notes, {20, 400}, page.C).height;
    }

    page.line();
    page.pen += 30 * page.s;
    page.center(u8("توقيع الكاشير: ............"), {20, 400});
    page.pen += 20 * page.s;
    page.center(u8("توقيع المدير: ............"), {20, 400});
    return page.finish();
}
