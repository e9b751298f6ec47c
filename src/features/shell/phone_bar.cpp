/*
 * Paints a row of equal cells and turns mouse releases into the index of the cell hit. Painting,
 * hit testing and centreOf share _cell, so what is drawn and what is tapped stay aligned in both
 * reading directions. The owner supplies the destinations and the selected index; a tap only emits
 * a signal and does not move the selection.
 */
#include "features/shell/phone_bar.h"

#include "ui/theme.h"
#include "ui/laid_text.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace shell {

PhoneBar::PhoneBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"phoneBar"_s);
    setFixedHeight(68);
    setCursor(Qt::PointingHandCursor);
}

void PhoneBar::setDestinations(QList<Destination> destinations, int selected)
{
    if (destinations == _destinations && selected == _selected)
        return;
    _destinations = std::move(destinations);
    _selected = selected;
    update();
}

QRect PhoneBar::_cell(int index) const
{
    // At least 1, so an empty bar does not divide by zero. At width 360 with 4 destinations each
    // cell is 90 wide, and right to left index 0 gets slot 3, starting at x = 270.
    const int n = std::max<int>(1, int(_destinations.size()));
    const int w = width() / n;
    // In the reading order: the first destination at the reading start.
    const int slot = layoutDirection() == Qt::RightToLeft ? n - 1 - index : index;
    return QRect(slot * w, 0, w, height());
}

QPoint PhoneBar::centreOf(int index) const
{
    return _cell(index).center();
}

void PhoneBar::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.colors.surface);
    p.setPen(t.colors.outline);
    p.drawLine(0, 0, width(), 0);
    for (int i = 0; i < _destinations.size(); ++i) {
        const Destination &d = _destinations[i];
        const QRect cell = _cell(i);
        const bool on = i == _selected;
        const QRectF pill(cell.center().x() - 30, 8, 60, 30);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.colors.primaryContainer);
            p.drawRoundedRect(pill, 15, 15);
        }
        const QColor ink = on ? t.colors.primary : t.colors.muted;
        p.drawPixmap(QPointF(pill.center().x() - 12, pill.center().y() - 12),
                     icons::pixmap(d.icon, 24, on ? t.colors.onSurface : ink, devicePixelRatioF()));
        // A count of 0 draws no badge, and 100 or more reads "99+". The width grows with the text
        // but stays at least 16, the height, so a single digit sits in a circle.
        if (d.badge > 0) {
            const QString text = d.badge > 99 ? u"99+"_s : QString::number(d.badge);
            QFont f = font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            const qreal w = std::max<qreal>(16, QFontMetricsF(f).horizontalAdvance(text) + 8);
            const QRectF b(pill.center().x() + 4, pill.top() + 1, w, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(tone::red);
            p.drawRoundedRect(b, 8, 8);
            p.setPen(Qt::white);
            ui::drawText(&p, b, Qt::AlignCenter, text);
        }
        QFont f = font();
        f.setPixelSize(t.px(12));
        f.setBold(true);
        p.setFont(f);
        p.setPen(on ? t.colors.onSurface : t.colors.muted);
        const QRect label(cell.left() + 2, 42, cell.width() - 4, 20);
        ui::drawElidedText(&p, label, Qt::AlignCenter, d.label);
    }
}

void PhoneBar::mouseReleaseEvent(QMouseEvent *e)
{
    // Emits the logical index, not the place on screen. Pixels left over by the integer division
    // belong to no cell, and a release there emits nothing.
    for (int i = 0; i < _destinations.size(); ++i)
        if (_cell(i).contains(e->position().toPoint())) {
            emit tapped(i);
            return;
        }
}

} // namespace shell
