/*
 * Builds a pill that follows the theme: the constructor lays out the optional icon and the label
 * once, while _restyle() sets the height, colours and font size, first at construction and again
 * after each theme change.
 */
#include "ui/status_chip.h"

#include "ui/contrast.h"
#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace ui {

QColor chipFill(const QColor &color)
{
    QColor fill = color;
    fill.setAlphaF(0.12f);
    return fill;
}

QColor chipInk(const QColor &color)
{
    const ThemeColors &c = currentTheme().colors;
    const QColor fill = chipFill(color);
    // The translucent fill looks different over each backdrop, so the ink is fitted in two passes:
    // first to the fill over the card surface, then that result to the fill over the page.
    return readableOn(readableOn(color, over(fill, c.surface)), over(fill, c.background));
}

StatusChip::StatusChip(Args args, QWidget *parent) : QFrame(parent), _color(args.color), _icon(args.icon)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setObjectName(u"statusChip"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(4);
    if (_icon) {
        _iconLabel = new QLabel(this);
        _iconLabel->setAlignment(Qt::AlignCenter);
        row->addWidget(_iconLabel);
    }
    _label = new QLabel(args.label, this);
    row->addWidget(_label);
    // Comes last because themed() runs _restyle() at once, which needs _label to exist.
    ui::themed(this, [this] { _restyle(); });
}

void StatusChip::_restyle()
{
    const Theme &t = currentTheme();
    const int height = t.px(26);
    setFixedHeight(height);
    const QColor ink = chipInk(_color);
    // At text scale 1.0 the height is 26 and the radius 13, so the ends are half-circles.
    setStyleSheet(u"ui--StatusChip { background-color: %1; border-radius: %2px; }"_s
                      .arg(chipFill(_color).name(QColor::HexArgb))
                      .arg(height / 2));
    if (_iconLabel) {
        const int size = t.px(14);
        _iconLabel->setPixmap(icons::pixmap(*_icon, size, ink, devicePixelRatioF()));
        _iconLabel->setFixedSize(size, size);
    }
    _label->setStyleSheet(u"color: %1; font-size: %2px; font-weight: 700; background: transparent;"_s
                              .arg(ink.name())
                              .arg(t.px(12)));
}

QString StatusChip::label() const
{
    return _label->text();
}

} // namespace ui
