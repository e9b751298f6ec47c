#include "ui/zatca_chip.h"

#include "ui/zatca_status.h"

ZatcaChip::ZatcaChip(std::optional<QString> status, QWidget *parent)
    : StatusChip({.label = zatcaStatusLabel(status), .color = zatcaColor(status), .icon = iconOf(status)}, parent)
{
}

icons::Glyph ZatcaChip::iconOf(const std::optional<QString> &status)
{
    const QString s = status.value_or(QString());
    return s.startsWith(QLatin1String("reported")) || s.startsWith(QLatin1String("cleared")) ? icons::verified
                                                                                              : icons::clock;
}
