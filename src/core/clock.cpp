#include "core/clock.h"

#include "core/clock_timer.h"

#include <atomic>

namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}

// Frozen time: the moment it was frozen at and how far it has been moved on since.
struct Frozen {
    bool on = false;
    QDateTime start;
    std::atomic<qint64> elapsedMs{0};
};

Frozen &frozenTime()
{
    static Frozen f;
    return f;
}
} // namespace

QDateTime Clock::now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

void Clock::set(std::function<QDateTime()> s)
{
    Frozen &f = frozenTime();
    if (f.on) {
        f.on = false;
        ClockTimer::_thaw(f.elapsedMs);
    }
    source() = std::move(s);
}

void Clock::freeze(const QDateTime &start)
{
    set({});
    Frozen &f = frozenTime();
    f.start = start;
    f.elapsedMs = 0;
    f.on = true;
    source() = [&f] { return f.start.addMSecs(f.elapsedMs); };
}

bool Clock::frozen()
{
    return frozenTime().on;
}

void Clock::advance(std::chrono::milliseconds by)
{
    Frozen &f = frozenTime();
    if (!f.on)
        return;
    const qint64 end = f.elapsedMs + by.count();
    // A timer that fires may start another (or the same) one within the step: each is looked up afresh.
    while (f.on) {
        ClockTimer *next = ClockTimer::_next(end);
        if (!next)
            break;
        f.elapsedMs = std::max<qint64>(f.elapsedMs, *next->_dueMs);
        next->_fire();
    }
    if (f.on)
        f.elapsedMs = std::max<qint64>(f.elapsedMs, end);
}

qint64 Clock::_frozenElapsedMs()
{
    return frozenTime().elapsedMs;
}
