#pragma once
#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPainter>

// A receipt as one page of its own length: paper width in mm, height from the image's proportions,
// no margins, no page breaks.
QPageLayout receiptPageLayout(int paperMm, double ratio);
// Paints the image as large as the page holds, centred.
void paintReceiptPage(QPainter &painter, const QImage &image, const QRectF &page);
// The one-page PDF of a receipt image.
QByteArray receiptPdf(const QImage &image, int paperMm);
