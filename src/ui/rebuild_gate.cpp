/*
 * Two flags drive the rebuild: one records that something changed, the other that a queued call is
 * already on its way.
 */
#include "ui/rebuild_gate.h"

#include <QEvent>
#include <QWidget>

namespace ui {

RebuildGate::RebuildGate(QWidget *screen, std::function<void()> rebuild)
    : QObject(screen), _screen(screen), _rebuild(std::move(rebuild))
{
    screen->installEventFilter(this);
}

void RebuildGate::request()
{
    _pending = true;
    if (_queued)
        return;
    _queued = true;
    QMetaObject::invokeMethod(this, &RebuildGate::_run, Qt::QueuedConnection);
}

void RebuildGate::_run()
{
    _queued = false;
    // Hidden: it stays pending until the screen is shown.
    if (_pending && _screen->isVisible()) {
        // Cleared before the callback, so a request made while it rebuilds stays pending and gets
        // its own turn.
        _pending = false;
        _rebuild();
    }
}

bool RebuildGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _screen && event->type() == QEvent::Show && _pending) {
        _pending = false;
        _rebuild();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
