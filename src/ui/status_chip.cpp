#include "ui/status_chip.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

StatusChip::StatusChip(Args args, QWidget *parent) : QFrame(parent), _color(args.color), _icon(args.icon)
{
    const Theme &t = currentTheme();
    const int height = t.px(26);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    QColor fill = _color;
    fill.setAlphaF(0.12f);
    setObjectName(QStringLiteral("statusChip"));
    setStyleSheet(QStringLiteral("#statusChip { background-color: %1; border-radius: %2px; }")
                      .arg(fill.name(QColor::HexArgb))
                      .arg(height / 2));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(4);
    if (_icon)
        row->addWidget(icons::label(*_icon, t.px(14), _color, this));
    _label = new QLabel(args.label, this);
    _label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 700; background: transparent;")
                              .arg(_color.name())
                              .arg(t.px(12)));
    row->addWidget(_label);
}

QString StatusChip::label() const
{
    return _label->text();
}
