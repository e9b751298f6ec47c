#pragma once
#include "ui/icons.h"

#include <QColor>
#include <QString>
#include <optional>

#include "ui/card.h"

class QLabel;

namespace ui {

// A figure in a card: the icon in a tinted box, the label in small muted type on one line, and the value
// in large heaviest type that shrinks to fit the width.
class StatTile : public Card {
    Q_OBJECT
public:
    struct Args {
        QString label;
        double value = 0;
        std::optional<icons::Glyph> icon;
        std::optional<QColor> color;
        bool money = false;
    };
    explicit StatTile(Args args, QWidget *parent = nullptr);

    // With money the amount, a space and the riyal sign; else a whole number without decimals, or two.
    static QString valueText(double value, bool money);
    QString value() const;
};

} // namespace ui
