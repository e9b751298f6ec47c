/*
 * Paints 24 hourly totals as bars scaled to the largest of them and answers tooltip requests for
 * them. Painting, bar geometry and tooltip lookup all start from the same column rectangles, so
 * the pointer finds the bar that is drawn there. Heights come from barHeight, whose 2 to 100
 * pixels stay inside the bars' area.
 */
#include "features/dashboard/hours_chart.h"

#include "core/format.h"
#include "ui/theme.h"
#include "features/dashboard/dashboard_figures.h"
#include "ui/laid_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kArea = 120;  // the bars' area, aligned at its bottom
constexpr int kLabels = 18; // the hour numbers under it
} // namespace

HoursChart::HoursChart(QList<double> totals, QWidget *parent) : QWidget(parent), _slots(std::move(totals))
{
    // Pads or cuts the list to 24, so max_element below never sees an empty one.
    _slots.resize(24, 0.0);
    _max = std::max(0.0, *std::max_element(_slots.cbegin(), _slots.cend()));
    setMouseTracking(true);
}

QSize HoursChart::sizeHint() const
{
    return {24 * 18, kArea + kLabels};
}

QSize HoursChart::minimumSizeHint() const
{
    return {24 * 6, kArea + kLabels};
}

QRect HoursChart::_column(int hour) const
{
    // Laid out from the left edge on purpose: the hours read left to right in either direction.
    const double w = width() / 24.0;
    // Both edges are rounded from the exact width, so columns meet without gaps: at 444 pixels,
    // hour 0 spans 0 to 18 and hour 1 spans 18 to 37.
    const int left = int(hour * w);
    return {left, 0, int((hour + 1) * w) - left, kArea};
}

QRect HoursChart::barRect(int hour) const
{
    const QRect col = _column(hour);
    // An 18-pixel column gets gaps of 3 and a bar of 12.
    const int gap = std::max(1, col.width() / 6);
    const int h = barHeight(_slots.value(hour), _max);
    return {col.left() + gap, kArea - h, std::max(1, col.width() - 2 * gap), h};
}

QColor HoursChart::barColor(int hour) const
{
    // Exact comparison works because the maximum was copied from this list; the test above 0 keeps
    // a day without sales from being highlighted throughout.
    if (_max > 0 && _slots.value(hour) == _max)
        return highlightColor();
    QColor c = currentTheme().colors.primary;
    c.setAlphaF(0.55);
    return c;
}

QString HoursChart::tooltipOf(int hour) const
{
    return QString::number(hour) + u":00 — "_s + money(_slots.value(hour));
}

void HoursChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(Qt::LeftToRight);
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    for (int h = 0; h < 24; ++h) {
        const QRect bar = barRect(h);
        QPainterPath path;
        path.addRoundedRect(QRectF(bar), 3, 3);
        p.fillPath(path, barColor(h));
        if (h % 3 == 0) {
            p.setPen(currentTheme().colors.muted);
            const QRect col = _column(h);
            // Six extra pixels on either side leave room for two digits when columns are narrow.
            ui::drawText(&p, QRect(col.left() - 6, kArea + 2, col.width() + 12, kLabels - 2), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(h));
        }
    }
}

bool HoursChart::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent *>(e)->pos();
        for (int h = 0; h < 24; ++h)
            if (_column(h).adjusted(0, 0, 0, kLabels).contains(at)) {
                QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), tooltipOf(h), this);
                return true;
            }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}
