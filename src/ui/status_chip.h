#pragma once
#include "ui/icons.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <optional>

class QLabel;

namespace ui {

// A pill filled with `color` at 12 % opacity: the optional icon, then `label` in small bold type, both in
// `color`.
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
    QLabel *_label;
    QColor _color;
    std::optional<icons::Glyph> _icon;
};

} // namespace ui
