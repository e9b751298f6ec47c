/*
 * Two custom-painted buttons that leave click, focus and keyboard handling to QAbstractButton and
 * supply only their size and look. A click does not change their state here: the owner calls
 * setState or setSelected, which store the values and request a repaint, and paintEvent then picks
 * the colours from those values and the current theme. Icons are requested at the widget's device
 * pixel ratio so they stay sharp on scaled screens.
 */
#include "features/pos/extra_button.h"

#include "ui/theme.h"
#include "ui/laid_text.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void roundedFill(QPainter &p, const QRectF &r, const QColor &c, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

} // namespace

ExtraButton::ExtraButton(icons::Glyph icon, QWidget *parent) : QAbstractButton(parent), _icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The base class text and the accessible name get the label too, because text that is only painted
// cannot be read by a screen reader.
void ExtraButton::setState(const QString &label, bool active)
{
    _label = label;
    _active = active;
    setText(label);
    setAccessibleName(label);
    update();
}

QSize ExtraButton::sizeHint() const
{
    return {140, 44};
}

void ExtraButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = currentTheme().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = tone::green;
    bg.setAlphaF(0.12);
    roundedFill(p, rect(), _active ? bg : c.surfaceContainer, 12);
    const QColor fg = _active ? tone::green : c.muted;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int h = height();
    // Positions are mirrored by hand, since a painter does not follow the layout direction. At
    // width 140 the icon covers x 12 to 32 left to right, and 108 to 128 right to left.
    QRect icon(rtl ? width() - 12 - 20 : 12, (h - 20) / 2, 20, 20);
    p.drawPixmap(icon, icons::pixmap(_icon, 20, fg, devicePixelRatioF()));
    // Both ends reserve 38 pixels even when no close mark is drawn, so the label keeps its place
    // when the state toggles.
    QRect text = rect().adjusted(12 + 26, 0, -12 - 26, 0);
    if (_active) {
        QRect close(rtl ? 10 : width() - 10 - 16, (h - 16) / 2, 16, 16);
        p.drawPixmap(close, icons::pixmap(icons::close, 16, fg, devicePixelRatioF()));
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(_active ? tone::green : c.onSurface);
    ui::drawElidedText(&p, text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), _label);
}

PayChip::PayChip(const QString &label, icons::Glyph icon, QWidget *parent) : QAbstractButton(parent), _icon(icon)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(58);
}

void PayChip::setSelected(bool selected)
{
    _selected = selected;
    update();
}

QSize PayChip::sizeHint() const
{
    return {70, 58};
}

void PayChip::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = currentTheme().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    roundedFill(p, rect(), _selected ? c.primary : c.surfaceContainer, 12);
    const QColor fg = _selected ? c.onPrimary : c.onSurface;
    p.drawPixmap(QRect((width() - 22) / 2, 8, 22, 22), icons::pixmap(_icon, 22, fg, devicePixelRatioF()));
    QFont f = font();
    f.setBold(_selected);
    p.setFont(f);
    p.setPen(fg);
    // The icon ends at y 30 and the label starts at 32; at height 58 it gets 24 pixels, leaving 2
    // below.
    ui::drawElidedText(&p, QRect(2, 32, width() - 4, height() - 34), Qt::AlignHCenter | Qt::AlignTop, text());
}
