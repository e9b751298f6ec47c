/*
 * Draws a sale as one image, from top to bottom: heading, number and type badge, then whichever
 * details are filled in, then a block per item and the sale's notes. page.pen is the vertical
 * position shared by every step; code that lays out and paints a paragraph itself must also move
 * the pen, or the next piece lands on top of it. Fixed gaps and stroke widths are multiplied by
 * page.scale so that they follow the ticket's width.
 */
#include "printing/kitchen_ticket.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "data/record_fields.h"
#include "data/sale.h"
#include "data/sale_choices.h"
#include "printing/raster_page.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Missing and empty text count alike, so no label is printed with nothing after it.
bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A daily number is printed whole; otherwise the last four characters of the order number, or of
// the invoice number when there is none: "A-001234" gives "1234".
QString ticketNumber(const Sale &sale)
{
    const QJsonValue daily = sale.value(u"daily_order_number"_s);
    if (hasValue(daily))
        return textOrNone(daily).value_or(QString());
    QString number = textOrNone(sale.value(u"order_number"_s)).value_or(sale.invoiceNo());
    if (number.size() > 4)
        number = number.right(4);
    return number;
}

// Whole quantities lose their decimals and others get two: 2 gives "2 ×", 1.5 gives "1.50 ×".
QString quantityText(double q)
{
    return QString::number(q, 'f', q == std::trunc(q) ? 0 : 2) + u" ×"_s;
}

} // namespace

QImage renderKitchenTicket(const Sale &sale, int widthPx)
{
    RasterPage page(widthPx, PageStyle::kitchen());
    const double scale = page.scale, margin = page.margin, content = page.contentWidth;

    const QString type = sale.orderType();

    page.center(u"المطبخ"_s, {24, 900});
    page.center(u"طلب رقم"_s, {22, 700});
    page.center(ticketNumber(sale), {96, 900});

    // The order type as a black badge with white text.
    const TextStyle badge = TextStyle{34, 900}.white();
    // Laid out before the box is drawn, because its height sizes the box. At scale 1 a label 40
    // high gets a box of 52, starts 6 below its top, and moves the pen by 60, which leaves a gap
    // of 8.
    const Paragraph label = page.layout(orderTypeLabel(type), badge, content, Qt::AlignHCenter);
    page.fillRoundedRect(QRectF(QPointF(margin, page.pen), QPointF(margin + content, page.pen + label.height + 12 * scale)), 10 * scale,
                         Qt::black);
    page.paint(label, margin + (content - label.width) / 2, page.pen + 6 * scale, badge.color);
    page.pen += label.height + 12 * scale + 8 * scale;

    const std::optional<QString> table = textOrNone(sale.value(u"table_number"_s));
    if (filled(table))
        page.center(u"طاولة "_s + *table, {40, 900});
    const std::optional<QString> address = textOrNone(sale.value(u"delivery_address"_s));
    if (filled(address))
        page.center(u"توصيل: "_s + *address, {22, 700});
    const std::optional<QString> customer = textOrNone(sale.value(u"customer_name"_s));
    if (filled(customer))
        page.center(*customer, {22, 700});
    page.center(ltr(dateTimeKsa(sale.issuedAt(Clock::now()))), {19, 400});
    const std::optional<QString> cashier = textOrNone(sale.value(u"cashier_name"_s));
    if (filled(cashier))
        page.center(u"الكاشير: "_s + *cashier, {19, 400});
    page.line();

    for (const QJsonObject &item : sale.items()) {
        // An item without the key counts as one piece; a value that is present goes through
        // numberOf.
        const QJsonValue q = item.value(u"quantity"_s);
        // Quantity and name share a row: with content 500 and scale 1 they get 140 and 352,
        // leaving 8 between them. The taller one then moves the pen.
        const Paragraph quantity = page.layout(quantityText(q.isUndefined() ? 1 : numberOf(q)), {34, 900}, 0.28 * content);
        page.paint(quantity, margin, page.pen, Qt::black);
        const QString name = textOrNone(item.value(u"name"_s)).value_or(u"صنف"_s);
        const Paragraph nameLine = page.rightParagraph(name, {30, 900}, 0.72 * content - 8 * scale);
        page.pen += std::max(quantity.height, nameLine.height) + 2 * scale;

        QStringList subLines;
        const QJsonValue modifiers = item.value(u"modifiers"_s);
        if (modifiers.isArray()) {
            for (const QJsonObject &mod : objectsOf(modifiers)) {
                const std::optional<QString> text =
                    textOrNone(mod.value(u"name"_s)) ? textOrNone(mod.value(u"name"_s))
                                                          : textOrNone(mod.value(u"label"_s));
                if (text)
                    subLines << u"+ "_s + *text;
            }
        }
        // An empty note also gives way to "notes".
        std::optional<QString> note = textOrNone(item.value(u"note"_s));
        if (!filled(note))
            note = textOrNone(item.value(u"notes"_s));
        if (filled(note))
            subLines << u"📝 "_s + *note;
        // Matches only a JSON true, not 1 or the text "true".
        if (item.value(u"free"_s) == QJsonValue(true))
            subLines << u"🎁 مجاني"_s;
        for (const QString &text : subLines) {
            const Paragraph sub = page.layout(text, {22, 700}, content - 30 * scale);
            // Aligned right, 24 units inside the edge; the width limit of 30 units less than the
            // content keeps 6 free on the left.
            page.paint(sub, margin + content - 24 * scale - sub.width, page.pen, Qt::black);
            page.pen += sub.height;
        }

        page.pen += 6 * scale;
        page.strokeLine({margin, page.pen}, {margin + content, page.pen}, 1 * scale, QColor::fromRgba(0xFF888888));
        page.pen += 8 * scale;
    }

    const std::optional<QString> notes = textOrNone(sale.value(u"notes"_s));
    if (filled(notes)) {
        page.line();
        page.pen += page.rightParagraph(u"ملاحظات: "_s + *notes, {26, 900}, content).height;
    }
    return page.finish();
}
