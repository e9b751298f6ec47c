#pragma once
// When a screen rebuilds for the services it shows: once per turn of the event loop however many notices
// came in it, and only while the screen is shown; a screen that missed notices while hidden rebuilds as it
// is shown again, before it is painted.
#include <QObject>
#include <functional>

class QWidget;

namespace ui {

class RebuildGate : public QObject {
    Q_OBJECT
public:
    // The gate belongs to the screen.
    RebuildGate(QWidget *screen, std::function<void()> rebuild);

    // Something the screen shows changed.
    void request();
    // The screen has just rebuilt (for its own reasons): nothing is pending any more.
    void done() { _pending = false; }
    bool pending() const { return _pending; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _run();

    QWidget *_screen;
    std::function<void()> _rebuild;
    bool _pending = false;
    bool _queued = false;
};

} // namespace ui
