#include "printing/kitchen_ticket.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "data/sale.h"
#include "data/sale_choices.h"
#include "printing/raster_page.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString ticketNumber(const Sale &sale)
{
    const QJsonValue daily = sale.value(u"daily_order_number"_s);
    if (!daily.isUndefined() && !daily.isNull())
        return toS(daily).value_or(QString());
    QString number = toS(sale.value(u"order_number"_s)).value_or(sale.invoiceNo());
    if (number.size() > 4)
        number = number.right(4);
    return number;
}

QString quantityText(double q)
{
    return QString::number(q, 'f', q == std::trunc(q) ? 0 : 2) + u" ×"_s;
}

} // namespace

QImage renderKitchenTicket(const Sale &sale, int widthPx)
{
    RasterPage page(widthPx, PageStyle::kitchen());
    const double s = page.s, m = page.m, C = page.C;

    const QString type = sale.orderType();

    page.center(u"المطبخ"_s, {24, 900});
    page.center(u"طلب رقم"_s, {22, 700});
    page.center(ticketNumber(sale), {96, 900});

    // The order type as a black badge with white text.
    const TextStyle badge = TextStyle{34, 900}.white();
    const Paragraph label = page.layout(orderTypeLabel(type), badge, C, Qt::AlignHCenter);
    page.fillRoundedRect(QRectF(QPointF(m, page.pen), QPointF(m + C, page.pen + label.height + 12 * s)), 10 * s,
                         Qt::black);
    page.paint(label, m + (C - label.width) / 2, page.pen + 6 * s, badge.color);
    page.pen += label.height + 12 * s + 8 * s;

    const std::optional<QString> table = toS(sale.value(u"table_number"_s));
    if (filled(table))
        page.center(u"طاولة "_s + *table, {40, 900});
    const std::optional<QString> address = toS(sale.value(u"delivery_address"_s));
    if (filled(address))
        page.center(u"توصيل: "_s + *address, {22, 700});
    const std::optional<QString> customer = toS(sale.value(u"customer_name"_s));
    if (filled(customer))
        page.center(*customer, {22, 700});
    page.center(ltr(dateTimeKsa(sale.issuedAt(Clock::now()))), {19, 400});
    const std::optional<QString> cashier = toS(sale.value(u"cashier_name"_s));
    if (filled(cashier))
        page.center(u"الكاشير: "_s + *cashier, {19, 400});
    page.line();

    for (const QJsonObject &item : sale.items()) {
        const QJsonValue q = item.value(u"quantity"_s);
        const Paragraph quantity = page.layout(quantityText(q.isUndefined() ? 1 : toD(q)), {34, 900}, 0.28 * C);
        page.paint(quantity, m, page.pen, Qt::black);
        const QString name = toS(item.value(u"name"_s)).value_or(u"صنف"_s);
        const Paragraph nameLine = page.rightParagraph(name, {30, 900}, 0.72 * C - 8 * s);
        page.pen += std::max(quantity.height, nameLine.height) + 2 * s;

        QStringList subLines;
        const QJsonValue modifiers = item.value(u"modifiers"_s);
        if (modifiers.isArray()) {
            for (const QJsonObject &mod : asList(modifiers)) {
                const std::optional<QString> text =
                    toS(mod.value(u"name"_s)) ? toS(mod.value(u"name"_s))
                                                          : toS(mod.value(u"label"_s));
                if (text)
                    subLines << u"+ "_s + *text;
            }
        }
        std::optional<QString> note = toS(item.value(u"note"_s));
        if (!filled(note))
            note = toS(item.value(u"notes"_s));
        if (filled(note))
            subLines << u"📝 "_s + *note;
        if (item.value(u"free"_s) == QJsonValue(true))
            subLines << u"🎁 مجاني"_s;
        for (const QString &text : subLines) {
            const Paragraph sub = page.layout(text, {22, 700}, C - 30 * s);
            page.paint(sub, m + C - 24 * s - sub.width, page.pen, Qt::black);
            page.pen += sub.height;
        }

        page.pen += 6 * s;
        page.strokeLine({m, page.pen}, {m + C, page.pen}, 1 * s, QColor::fromRgba(0xFF888888));
        page.pen += 8 * s;
    }

    const std::optional<QString> notes = toS(sale.value(u"notes"_s));
    if (filled(notes)) {
        page.line();
        page.pen += page.rightParagraph(u"ملاحظات: "_s + *notes, {26, 900}, C).height;
    }
    return page.finish();
}
