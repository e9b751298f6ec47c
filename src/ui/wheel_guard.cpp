/*
 * An event filter on the application object sees events before the widgets do. Polish takes wheel
 * focus from a drop-down or spin box, and a wheel turn over one without focus is re-sent to its
 * parents in turn. Events it does not handle pass through unchanged.
 */
#include "ui/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace ui {
namespace {

bool guarded(QObject *o)
{
    // The casts match subclasses too, such as QDoubleSpinBox and QDateTimeEdit; a null object
    // gives false.
    return qobject_cast<QComboBox *>(o) || qobject_cast<QAbstractSpinBox *>(o);
}

} // namespace

WheelGuard::WheelGuard(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

WheelGuard::~WheelGuard()
{
    qApp->removeEventFilter(this);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *e)
{
    // Only WheelFocus is lowered, so a control set to a stricter policy such as NoFocus keeps it.
    if (e->type() == QEvent::Polish && guarded(watched)) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
    } else if (e->type() == QEvent::Wheel && guarded(watched)) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->hasFocus())
            return false;
        // Carried up the holders as if the control were not there, until one (the page's scroll area) takes it.
        const auto *wheel = static_cast<QWheelEvent *>(e);
        QPointF at = wheel->position();
        for (QWidget *holder = w; !holder->isWindow() && holder->parentWidget();) {
            at = holder->mapToParent(at);
            holder = holder->parentWidget();
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                               wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                               wheel->pointingDevice());
            // A new event starts out accepted; without this the loop would stop at the first
            // holder even if it ignored the wheel.
            passed.ignore();
            QCoreApplication::sendEvent(holder, &passed);
            if (passed.isAccepted())
                break;
        }
        return true;
    }
    return false;
}

} // namespace ui
