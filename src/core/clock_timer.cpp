/*
 * Runs each timer either on its QTimer or, while the clock is frozen, as an entry in a shared list
 * that Clock::advance() works through with _next() and _fire(). A timer is listed exactly while
 * _dueMs is set, which lets _next() and _thaw() read it unchecked; start() and stop() keep the two
 * in step.
 */
#include "core/clock_timer.h"

#include "core/clock.h"

#include <QList>
#include <algorithm>
#include <utility>

namespace {
QList<ClockTimer *> &onFrozenTime()
{
    static QList<ClockTimer *> timers;
    return timers;
}
quint64 startCount = 0;
} // namespace

ClockTimer::ClockTimer(QObject *parent) : QObject(parent)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &ClockTimer::timeout);
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::start(std::chrono::milliseconds after)
{
    stop();
    if (!Clock::frozen()) {
        _timer.start(after);
        return;
    }
    // A negative wait counts as zero. Started at 200 ms for 500 ms, the timer falls due at 700.
    _dueMs = Clock::_frozenElapsedMs() + std::max<qint64>(after.count(), 0);
    _started = ++startCount;
    onFrozenTime().append(this);
}

void ClockTimer::stop()
{
    _timer.stop();
    if (_dueMs) {
        _dueMs.reset();
        onFrozenTime().removeOne(this);
    }
}

bool ClockTimer::isActive() const
{
    return _timer.isActive() || _dueMs.has_value();
}

ClockTimer *ClockTimer::_next(qint64 untilMs)
{
    ClockTimer *first = nullptr;
    for (ClockTimer *t : onFrozenTime())
        if (*t->_dueMs <= untilMs &&
            (!first || *t->_dueMs < *first->_dueMs || (*t->_dueMs == *first->_dueMs && t->_started < first->_started)))
            first = t;
    return first;
}

void ClockTimer::_thaw(qint64 elapsedMs)
{
    // What was waiting on frozen time goes on waiting, on real time, for what was left of it.
    const QList<ClockTimer *> waiting = std::exchange(onFrozenTime(), {});
    for (ClockTimer *t : waiting) {
        // Due at 700 and thawed at 450, it has 250 ms left; an overdue one gets 0.
        const qint64 left = std::max<qint64>(*t->_dueMs - elapsedMs, 0);
        t->_dueMs.reset();
        t->_timer.start(std::chrono::milliseconds(left));
    }
}

void ClockTimer::_fire()
{
    stop();
    // The last use of this object: a receiver may delete it.
    emit timeout();
}
