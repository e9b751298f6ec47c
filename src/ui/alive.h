#pragma once
#include <QObject>
#include <QPointer>

namespace ui {

// Held by a widget's coroutine across each co_await: false once the widget has gone, so the rest of the
// step is dropped instead of touching a deleted object.
//     auto alive = ui::alive(this);
//     co_await ...;
//     if (!alive) co_return;
class Alive {
public:
    explicit Alive(const QObject *o) : _p(const_cast<QObject *>(o)) {}
    explicit operator bool() const { return !_p.isNull(); }

private:
    QPointer<QObject> _p;
};

inline Alive alive(const QObject *o)
{
    return Alive(o);
}

} // namespace ui
