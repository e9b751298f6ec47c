#pragma once
// The program's clock frozen for one test: time limits and timed messages (every ClockTimer) wait for
// advance() instead of real time; the system clock comes back at the end of the scope.
#include "core/clock.h"

#include <chrono>

namespace testing_support {

class FrozenClock {
public:
    explicit FrozenClock(const QDateTime &start = QDateTime::currentDateTime()) { Clock::freeze(start); }
    ~FrozenClock() { Clock::set({}); }
    FrozenClock(const FrozenClock &) = delete;
    FrozenClock &operator=(const FrozenClock &) = delete;

    void advance(std::chrono::milliseconds by) { Clock::advance(by); }
};

} // namespace testing_support
