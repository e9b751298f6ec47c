#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace ui {

// E-invoice status to its Arabic label, in this order; shared by ZatcaChip, the orders screen and the
// e-invoicing screen.
const QList<std::pair<QString, QString>> &zatcaStatusLabels();
// The label of a status; a status that is not in the table is shown as it is, none as "—".
QString zatcaStatusLabel(const std::optional<QString> &status);
// Green accepted, teal accepted with remarks, red refused, amber waiting here, blue anything else.
QColor zatcaColor(const std::optional<QString> &status);

} // namespace ui
