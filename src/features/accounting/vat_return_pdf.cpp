/*
 * Draws the VAT return as one A4 page, either into a PDF in memory or onto a chosen printer. Both
 * ways go through paintVatReturn, which works in points from the top left of the page's inner
 * area; the callers only set up the device and the scale. Drawing runs downwards with y as the
 * running position, so each block must add its height before the next one is drawn.
 */
#include "features/accounting/vat_return_pdf.h"

#include "core/api.h"
#include "printing/fonts.h"
#include "core/format.h"
#include "ui/print_dialog.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Sized in the painter's own units (points on the page) rather than in device points: a printer's
// resolution must not enlarge the text on top of the page's own scaling.
QFont face(int points, bool bold)
{
    QFont f;
    QStringList families{fonts::cairo};
    // The riyal family comes second, for characters that Cairo lacks.
    if (!fonts::riyalFamily().isEmpty())
        families << fonts::riyalFamily();
    f.setFamilies(families);
    f.setPixelSize(points);
    f.setBold(bold);
    return f;
}

// Right-to-left text in a box; returns the height used.
double text(QPainter &p, const QRectF &box, const QString &s, const QFont &f, Qt::Alignment align = Qt::AlignRight)
{
    p.setFont(f);
    // AlignAbsolute keeps right meaning the right edge; without it, right-to-left text would have
    // left and right swapped.
    QTextOption o(align | Qt::AlignAbsolute | Qt::AlignVCenter);
    o.setTextDirection(Qt::RightToLeft);
    o.setWrapMode(QTextOption::WordWrap);
    // Measured in a very tall box so that wrapped text is not cut. A caller passing height 0 gets
    // the height of its lines, and a taller box keeps its own height.
    const QRectF need = p.boundingRect(QRectF(box.x(), box.y(), box.width(), 10000), s, o);
    const QRectF r(box.x(), box.y(), box.width(), std::max(box.height(), need.height()));
    p.drawText(r, s, o);
    return r.height();
}

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(32, 32, 32, 32), QPageLayout::Point);
}
} // namespace

void paintVatReturn(QPainter &p, const QRectF &page, const VatReturnPrint &doc)
{
    fonts::registerAppFonts();
    // Checks the face that really resolves, since Qt quietly substitutes another font for a
    // missing one. It throws before anything is drawn.
    if (QFontInfo(face(10, false)).family() != fonts::cairo)
        throw std::runtime_error("the Cairo face is not available");
    p.setPen(Qt::black);
    double y = page.top();
    const double w = page.width();
    const double x = page.left();
    y += text(p, {x, y, w, 0}, u"إقرار ضريبة القيمة المضافة"_s, face(18, true));
    y += text(p, {x, y, w, 0}, doc.seller.name + u" — الرقم الضريبي "_s + doc.seller.vatNumber, face(10, false));
    y += text(p, {x, y, w, 0}, u"الفترة: "_s + ltr(isoDate(doc.period.start)) + u" إلى "_s + ltr(isoDate(doc.period.end)),
              face(10, false));
    y += 12;

    // Columns from the right: number (20 pt), label (4 parts), three amounts (1.4 parts each).
    const double unit = (w - 20) / (4 + 3 * 1.4);
    const double widths[] = {20, 4 * unit, 1.4 * unit, 1.4 * unit, 1.4 * unit};
    // Draws one bordered table row, a single text line high, and moves y below it. It expects
    // exactly five cells, in the order of the widths.
    const auto row = [&](const QStringList &cells, const QFont &f) {
        p.setFont(f);
        const double h = QFontMetricsF(f).height() + 6;
        // Cells are placed from the right edge leftwards, so the first cell is the rightmost.
        double right = x + w;
        for (int i = 0; i < 5; ++i) {
            const QRectF cell(right - widths[i], y, widths[i], h);
            // The three amounts run left to right and sit at the left of their cells, so that a
            // minus sign stays before its digits.
            QTextOption o((i >= 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter);
            o.setTextDirection(i >= 2 ? Qt::LeftToRight : Qt::RightToLeft);
            p.drawText(cell.adjusted(3, 0, -3, 0), cells[i], o);
            p.drawRect(cell);
            right -= widths[i];
        }
        y += h;
    };
    p.setPen(QPen(Qt::black, 0.5));
    row({u"#"_s, u"البند"_s, u"المبلغ"_s, u"التعديلات"_s, u"الضريبة"_s}, face(10, true));
    for (const VatLine &l : doc.lines)
        row({QString::number(l.number), l.label, money(l.amount), money(l.adjustments), money(l.vat)}, face(10, false));
    y += 14;

    const QFont big = face(13, true);
    // The 20 extra points are the 10 above and the 10 below that the inner box takes off again.
    const double boxH = QFontMetricsF(big).height() + 20;
    const QRectF box(x, y, w, boxH);
    p.drawRect(box);
    const QRectF inner = box.adjusted(10, 10, -10, -10);
    // The caption carries the sign and the amount below is printed without it: -120 appears as 120
    // under the refund caption. Zero counts as due. Both share one line, caption at the right and
    // amount at the left.
    text(p, inner, doc.netDue >= 0 ? u"صافي الضريبة المستحقة للسداد"_s : u"صافي الضريبة القابلة للاسترداد"_s, big);
    p.setFont(big);
    QTextOption left(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    left.setTextDirection(Qt::LeftToRight);
    p.drawText(inner, money(std::abs(doc.netDue)) + u" ⃁"_s, left);
    y += boxH + 10;

    p.setPen(QColor(97, 97, 97));
    text(p, {x, y, w, 0},
         u"مُعد من نظام تارفو كمساعدة لتعبئة الإقرار في بوابة هيئة الزكاة والضريبة والجمارك. راجع الأرقام قبل التقديم. المبيعات: "_s +
             QString::number(intOf(doc.data.value("sales_count"))) + u" فاتورة • المرتجعات: "_s +
             QString::number(intOf(doc.data.value("returns_count"))) + u" • المشتريات: "_s +
             QString::number(intOf(doc.data.value("purchases_count"))) + u"."_s,
         face(8, false));
}

QByteArray vatReturnPdf(const VatReturnPrint &doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and then the writer are destroyed at the end of this block, which completes
        // the PDF before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(a4());
        // At 72 units to the inch one painter unit is one point, so the layout needs no scaling
        // here.
        writer.setResolution(72);
        writer.setTitle(u"VAT-"_s + isoDate(doc.period.start));
        QPainter p(&writer);
        // The paint rectangle starts at (32, 32) on the sheet, but the painter's origin already
        // lies inside the margins, so the offset is taken off to avoid counting it twice.
        paintVatReturn(p, QRectF(writer.pageLayout().paintRectPoints()).translated(-32, -32), doc);
    }
    return bytes;
}

// Takes the document by value, because it is used after the wait for the dialog, when a caller's
// own copy may be gone.
QCoro::Task<> printVatReturn(VatReturnPrint doc, QWidget *context)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(u"VAT-"_s + isoDate(doc.period.start));
    printer->setPageLayout(a4());
    // Cancelling the dialog ends here, before a painter has started a print job.
    if (!co_await ui::choosePrinter(*printer, context))
        co_return;
    // Whatever page the dialog chose, the printer gets the A4 return as vatReturnPdf builds it.
    printer->setFullPage(false);
    printer->setPageLayout(a4());
    QPainter p(printer.get());
    const QRectF target = printer->pageLayout().paintRectPixels(printer->resolution());
    const QRectF a4Inner(0, 0, a4().paintRectPoints().width(), a4().paintRectPoints().height());
    // The smaller ratio keeps the whole page inside the printable area without distortion. At 600
    // dots per inch it is about 600 / 72 = 8.3.
    const double scale = std::min(target.width() / a4Inner.width(), target.height() / a4Inner.height());
    p.scale(scale, scale);
    paintVatReturn(p, a4Inner, doc);
}
