#pragma once
#include <QColor>
#include <QString>
#include <optional>

namespace ui {

// How ZatcaChip, the orders screen and the e-invoicing screen show a stored e-invoice status.

// The label of a status; a status that is not in the table is shown as it is, none as "—".
QString zatcaStatusLabel(const std::optional<QString> &status);
// Green accepted, teal accepted with remarks, red refused, amber waiting here, blue anything else.
QColor zatcaColor(const std::optional<QString> &status);

} // namespace ui
