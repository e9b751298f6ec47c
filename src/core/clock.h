#pragma once
#include <QDateTime>
#include <functional>

// The one source of "now" for every rule with a time in it, so tests can move time.
class Clock {
public:
    static QDateTime now();
    // Replaces the source; an empty function restores the system clock.
    static void set(std::function<QDateTime()> source);
};
