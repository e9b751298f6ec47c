#pragma once
#include "data/seller.h"
#include "features/accounting/period.h"
#include "features/accounting/vat_lines.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QRectF>

class QPainter;
class QWidget;

// What the printed VAT return shows.
struct VatReturnPrint {
    Period period;
    QList<VatLine> lines;
    QJsonObject data;
    double netDue = 0;
    Seller seller;
};

// The A4 page (32-point margins) drawn into `page`, in points.
void paintVatReturn(QPainter &p, const QRectF &page, const VatReturnPrint &doc);
// The one-page A4 PDF of the return (Cairo embedded).
QByteArray vatReturnPdf(const VatReturnPrint &doc);
// Opens the system print dialog (job "VAT-" + start date) and prints the page on the chosen printer.
QCoro::Task<> printVatReturn(VatReturnPrint doc, QWidget *context);
