/*
 * Builds a status chip from one optional status text, taking label and colour from the shared
 * status functions and choosing the icon here.
 */
#include "ui/zatca_chip.h"

#include "ui/zatca_status.h"

using namespace Qt::StringLiterals;

namespace ui {

ZatcaChip::ZatcaChip(std::optional<QString> status, QWidget *parent)
    : StatusChip({.label = zatcaStatusLabel(status), .color = zatcaColor(status), .icon = iconOf(status)}, parent)
{
}

icons::Glyph ZatcaChip::iconOf(const std::optional<QString> &status)
{
    // Only the prefix is compared, so longer texts starting with either word match too.
    const QString s = status.value_or(QString());
    return s.startsWith(u"reported"_s) || s.startsWith(u"cleared"_s) ? icons::verified
                                                                                              : icons::clock;
}

} // namespace ui
