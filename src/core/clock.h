#pragma once
#include <QDateTime>
#include <chrono>
#include <functional>

// The one source of "now" for every rule with a time in it, so tests can move time.
class Clock {
public:
    static QDateTime now();
    // Replaces the source; an empty function restores the system clock. Either ends frozen time.
    static void set(std::function<QDateTime()> source);

    // Frozen time, for tests: now() stands at `start` and moves only by advance(), and every ClockTimer
    // waits for advance() instead of for real time, so a test of a time limit neither sleeps nor depends
    // on how punctually a busy machine fires its timers.
    static void freeze(const QDateTime &start = QDateTime::currentDateTime());
    static bool frozen();
    // Moves frozen time on by `by`, firing on the way each ClockTimer that falls due, in the order they fall
    // due, with now() at its moment.
    static void advance(std::chrono::milliseconds by);

private:
    friend class ClockTimer;
    static qint64 _frozenElapsedMs();
};
