#pragma once
#include "ui/status_chip.h"

#include <QString>
#include <optional>

namespace ui {

// The e-invoice status as a chip: its label, its colour, a verified mark once reported or cleared, else a
// clock.
class ZatcaChip : public StatusChip {
    Q_OBJECT
public:
    explicit ZatcaChip(std::optional<QString> status, QWidget *parent = nullptr);

    static icons::Glyph iconOf(const std::optional<QString> &status);
};

} // namespace ui
