/*
 * Turns a receipt image into a single PDF page of matching shape. receiptPdf sizes the page with
 * receiptPageLayout and fills it through paintReceiptPage, which also copes with pages of other
 * proportions.
 */
#include "printing/receipt_pdf.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

QPageLayout receiptPageLayout(int paperMm, double ratio)
{
    // Millimetres to points: 80 mm is 80 × 72 / 25.4, about 226.8 pt, and a ratio of 2.5 makes the
    // page about 566.9 pt long. ExactMatch keeps Qt from snapping to a similar standard size.
    const double width = paperMm * 72.0 / 25.4;
    const QPageSize size(QSizeF(width, width * ratio), QPageSize::Point, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

void paintReceiptPage(QPainter &painter, const QImage &image, const QRectF &page)
{
    if (image.isNull() || image.width() == 0)
        return;
    // The receipt's own page is exactly its proportions; any other page the printer insists on gets the
    // receipt scaled to fit, centred.
    const double scale = std::min(page.width() / image.width(), page.height() / image.height());
    // A 576 × 1200 image on a 595 × 842 page scales by 842 / 1200, about 0.70, giving 404 × 842
    // with about 95 left free on each side.
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF(page.left() + (page.width() - size.width()) / 2,
                                page.top() + (page.height() - size.height()) / 2),
                        size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(page, Qt::white);
    painter.drawImage(target, image);
}

QByteArray receiptPdf(const QImage &image, int paperMm)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        throw std::runtime_error("empty receipt image");
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(u"Tarvo"_s);
        writer.setResolution(300);
        // Must precede painter.begin, which opens the first page with the current layout.
        writer.setPageLayout(receiptPageLayout(paperMm, double(image.height()) / image.width()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("PDF writer could not start");
        paintReceiptPage(painter, image, QRectF(0, 0, writer.width(), writer.height()));
        painter.end();
    }
    return out;
}
