#pragma once
#include "core/layer_export.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

// A single-shot timer on the program's clock (core/clock.h): real time, or, while a test has frozen the
// clock, frozen time, when it fires only as the test moves time on. For time limits and messages that last
// a while; on the thread of the event loop.
class TARVO_CORE_EXPORT ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    // Fires once, `after` from now; a timer already running starts again.
    void start(std::chrono::milliseconds after);
    void stop();
    bool isActive() const;

signals:
    void timeout();

private:
    friend class Clock;
    // The running timer on frozen time that falls due first, not later than `untilMs`, if any.
    static ClockTimer *_next(qint64 untilMs);
    static void _thaw(qint64 elapsedMs);
    void _fire();

    QTimer _timer;
    std::optional<qint64> _dueMs; // on frozen time: when it falls due, in ms since the clock was frozen
    quint64 _started = 0; // of two timers due at once, the one started first fires first
};
