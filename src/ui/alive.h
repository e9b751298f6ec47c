#pragma once
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace ui {

// A page that the root has taken off the screen (its stage has passed) is "retired" until it is deleted:
// nothing inside it may act any more.
inline void retire(QObject *page)
{
    page->setProperty("tarvoRetired", true);
}

inline bool retired(const QObject *o)
{
    for (; o; o = o->parent())
        if (o->property("tarvoRetired").toBool())
            return true;
    return false;
}

// Held by a widget's coroutine across each co_await: false once the widget has gone (deleted, or its page
// retired), so the rest of the step is dropped instead of touching a deleted or hidden screen.
//     auto alive = ui::alive(this);
//     co_await ...;
//     if (!alive) co_return;
class Alive {
public:
    explicit Alive(const QObject *o) : _p(const_cast<QObject *>(o)) {}
    explicit operator bool() const { return !_p.isNull() && !retired(_p.data()); }

private:
    QPointer<QObject> _p;
};

inline Alive alive(const QObject *o)
{
    return Alive(o);
}

} // namespace ui
