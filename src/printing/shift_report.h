#pragma once
#include "core/layer_export.h"

#include <QImage>
#include <QJsonObject>

struct Seller;

// The label of a payment method's word in shift reports (report and shift screen); a word without one is
// shown as it is.
TARVO_SERVICES_EXPORT QString shiftMethodLabel(const QString &code);

// The shift report, open or closing, from the server's report map, for the receipt printer.
QImage renderShiftReport(const QJsonObject &report, const Seller &seller, int widthPx);
