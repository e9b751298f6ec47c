#pragma once
#include "core/layer_export.h"
#include "printing/label_table.h"

#include <QImage>
#include <QJsonObject>

struct Seller;

// Payment method code -> label in shift reports (report and shift screen).
extern TARVO_SERVICES_EXPORT const LabelTable shiftMethodLabels;

// The shift report, open or closing, from the server's report map, for the receipt printer.
QImage renderShiftReport(const QJsonObject &report, const Seller &seller, int widthPx);
