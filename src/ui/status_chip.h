#pragma once
#include "ui/icons.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <optional>

class QLabel;

namespace ui {

// The fill of a chip of `color`: the colour at 12 % opacity.
QColor chipFill(const QColor &color);
// The ink of a chip's label and icon: `color`, darkened (light theme) or lightened (dark theme) as far as
// the label needs to read at 4.5:1 on the chip's fill over the cards and the page.
QColor chipInk(const QColor &color);

// A pill filled with `color` at 12 % opacity: the optional icon, then `label` in small bold type, both in
// the chip's ink of `color`. The pill is styled by the class, so a caller may name the chip as it likes.
class StatusChip : public QFrame {
    Q_OBJECT
public:
    struct Args {
        QString label;
        QColor color;
        std::optional<icons::Glyph> icon;
    };
    explicit StatusChip(Args args, QWidget *parent = nullptr);

    QString label() const;
    QColor color() const { return _color; }
    std::optional<icons::Glyph> icon() const { return _icon; }

private:
    void _restyle();

    QLabel *_iconLabel = nullptr;
    QLabel *_label;
    QColor _color;
    std::optional<icons::Glyph> _icon;
};

} // namespace ui
