#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <exception>
#include <utility>

// Work started "without waiting". QCoro drops the exception of a task nobody awaits without a trace, so
// every failure is caught here and kept as the last background error. Every task that is started and
// not awaited, returned or stored goes through spawn.
//
// The work is a callable returning a QCoro::Task. It is kept alive until the task ends, so a lambda's
// captures stay valid across its co_awaits.
namespace background {

void record(const QString &what, std::exception_ptr error);
QString lastError();

namespace detail {

template <typename Work>
QCoro::Task<> run(QString what, Work work)
{
    try {
        co_await work();
    } catch (...) {
        record(what, std::current_exception());
    }
}

template <typename Work>
QCoro::Task<> guarded(QPointer<const QObject> guard, Work work)
{
    if (guard)
        co_await work();
}

template <typename Work, typename Then>
QCoro::Task<> guardedThen(QPointer<const QObject> guard, Work work, Then then)
{
    if (!guard)
        co_return;
    auto result = co_await work();
    if (guard)
        then(std::move(result));
}

} // namespace detail

// Starts `work` and forgets it. For work that captures nothing that can go away before it ends (a
// service that lives for the whole process, values).
template <typename Work>
void spawn(QString what, Work work)
{
    (void)detail::run(std::move(what), std::move(work));
}

// Work that belongs to `guard` (a widget, usually `this`, or a service): it does not start once the guard
// is gone. Across its own co_awaits the work still checks that its widget is there (ui::alive) before
// touching it.
template <typename Work>
void spawn(QString what, const QObject *guard, Work work)
{
    spawn(std::move(what), [guard = QPointer<const QObject>(guard), work = std::move(work)]() mutable {
        return detail::guarded(guard, std::move(work));
    });
}

// Work that fetches a value for `guard` to show: `work` (touching nothing of the guard) runs only while the
// guard is there, and `then` gets its result only if the guard is still there when it ends.
template <typename Work, typename Then>
void spawn(QString what, const QObject *guard, Work work, Then then)
{
    spawn(std::move(what),
          [guard = QPointer<const QObject>(guard), work = std::move(work), then = std::move(then)]() mutable {
              return detail::guardedThen(guard, std::move(work), std::move(then));
          });
}

} // namespace background
