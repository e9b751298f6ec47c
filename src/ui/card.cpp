/*
 * Frames one child widget and, when given an action, makes the whole surface behave like a button.
 * A style sheet is set here only when a colour is passed. The mouse handlers keep the hover and
 * press state, paintEvent turns it into a tint, and the action runs on a left release inside the
 * card that follows a left press on it.
 */
#include "ui/card.h"

#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace ui {

Card::Card(Args args, QWidget *parent) : QFrame(parent), _onTap(std::move(args.onTap))
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(args.inset);
    l->setSpacing(0);
    if (args.color || args.borderColor) {
        ui::themed(this, [this, color = args.color, borderColor = args.borderColor] {
            const Theme &t = currentTheme();
            // Looked up on each run, so a colour left out follows the current theme.
            const QColor bg = color.value_or(t.colors.surface);
            const QColor border = borderColor.value_or(t.colors.outline);
            setStyleSheet(u"ui--Card { background-color: %1; border: 1px solid %2; }"_s
                              .arg(bg.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        });
    }
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
    setChild(args.child);
}

void Card::setChild(QWidget *child)
{
    // Without this, setting the same child again would schedule it for deletion and keep it as the
    // content.
    if (_child == child)
        return;
    // The card disposes of a replaced child, but only from the event loop, so a handler of that
    // child can still finish.
    if (_child)
        _child->deleteLater();
    _child = child;
    if (child)
        layout()->addWidget(child);
}

void Card::mousePressEvent(QMouseEvent *e)
{
    if (_onTap && e->button() == Qt::LeftButton) {
        _pressed = true;
        update();
        e->accept();
        return;
    }
    QFrame::mousePressEvent(e);
}

void Card::mouseReleaseEvent(QMouseEvent *e)
{
    if (_onTap && _pressed && e->button() == Qt::LeftButton) {
        _pressed = false;
        update();
        // After a press the card keeps receiving the mouse, so the release may come from outside
        // it: that drops the tap.
        if (rect().contains(e->position().toPoint()))
            _onTap();
        return;
    }
    QFrame::mouseReleaseEvent(e);
}

void Card::enterEvent(QEnterEvent *e)
{
    _hover = true;
    if (_onTap)
        update();
    QFrame::enterEvent(e);
}

void Card::leaveEvent(QEvent *e)
{
    _hover = false;
    // A release that comes after this no longer counts as a tap.
    _pressed = false;
    if (_onTap)
        update();
    QFrame::leaveEvent(e);
}

void Card::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (!_onTap || (!_hover && !_pressed))
        return;
    // The response of a clickable card under the pointer or pressed: a tint of the text colour over the card's shape.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = currentTheme().colors.onSurface;
    tint.setAlphaF(_pressed ? 0.10f : 0.04f);
    QPainterPath path;
    // Half a pixel inward puts the edge of the tint on the middle of a one-pixel border.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    p.fillPath(path, tint);
}

} // namespace ui
