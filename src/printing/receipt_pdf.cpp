#include "printing/receipt_pdf.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <stdexcept>

QPageLayout receiptPageLayout(int paperMm, double ratio)
{
    const double width = paperMm * 72.0 / 25.4;
    const QPageSize size(QSizeF(width, width * ratio), QPageSize::Point, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

void paintReceiptPage(QPainter &painter, const QImage &image, const QRectF &page)
{
    if (image.isNull() || image.width() == 0)
        return;
    const double height = page.width() * image.height() / image.width();
    const QRectF target(page.left(), page.top() + (page.height() - height) / 2, page.width(), height);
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
        writer.setCreator(QStringLiteral("Tarvo"));
        writer.setResolution(300);
        writer.setPageLayout(receiptPageLayout(paperMm, double(image.height()) / image.width()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("PDF writer could not start");
        paintReceiptPage(painter, image, QRectF(0, 0, writer.width(), writer.height()));
        painter.end();
    }
    return out;
}
