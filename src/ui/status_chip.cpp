#include "ui/status_chip.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace ui {

StatusChip::StatusChip(Args args, QWidget *parent) : QFrame(parent), _color(args.color), _icon(args.icon)
{
    const Theme &t = currentTheme();
    const int height = t.px(26);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    QColor fill = _color;
    fill.setAlphaF(0.12f);
    setObjectName(u"statusChip"_s);
    setStyleSheet(u"#statusChip { background-color: %1; border-radius: %2px; }"_s
                      .arg(fill.name(QColor::HexArgb))
                      .arg(height / 2));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(4);
    if (_icon)
        row->addWidget(icons::label(*_icon, t.px(14), _color, this));
    _label = new QLabel(args.label, this);
    _label->setStyleSheet(u"color: %1; font-size: %2px; font-weight: 700; background: transparent;"_s
                              .arg(_color.name())
                              .arg(t.px(12)));
    row->addWidget(_label);
}

QString StatusChip::label() const
{
    return _label->text();
}

} // namespace ui
