/*
 * Draws a three-quarter arc whose start a timer moves on; show and hide events start and stop that
 * timer, so a hidden spinner causes no repaints.
 */
#include "ui/spinner.h"

#include "ui/theme.h"

#include <QPainter>

namespace ui {

Spinner::Spinner(int size, std::optional<QColor> color, QWidget *parent) : QWidget(parent), _size(size), _color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // 45 steps of 8 degrees make a turn, about 0.72 s; 352 wraps to 0.
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::setColor(const QColor &color)
{
    _color = color;
    update();
}

void Spinner::showEvent(QShowEvent *e)
{
    _timer.start();
    QWidget::showEvent(e);
}

void Spinner::hideEvent(QHideEvent *e)
{
    _timer.stop();
    QWidget::hideEvent(e);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::max(2.0, _size / 9.0);
    QPen pen(_color.value_or(currentTheme().colors.primary), w, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    // QPainter counts in sixteenths of a degree, counter-clockwise, so the minus sign turns it
    // clockwise.
    p.drawArc(r, -_angle * 16, 270 * 16);
}

} // namespace ui
