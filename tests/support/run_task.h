#pragma once
// Runs a coroutine to its end from a test body by turning the event loop until it finishes.
// Only tests do this; the product never waits on the UI thread.
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testing_support {

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    QElapsedTimer t;
    t.start();
    while (!done) {
        if (t.elapsed() > timeoutMs)
            throw std::runtime_error("task did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 60000)
{
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    QElapsedTimer t;
    t.start();
    while (!done) {
        if (t.elapsed() > timeoutMs)
            throw std::runtime_error("task did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (error)
        std::rethrow_exception(error);
}

// Turns the event loop until pred() holds or the time runs out; returns pred().
template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return pred();
}

// Turns the event loop once and carries out the deletions asked for meanwhile: what an action queued has
// happened, and a replaced widget or a closed dialog is gone, so a search finds only what is shown now.
inline void turnEventLoop()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A task left running on the event loop while the test goes on (for example to move a frozen clock):
// done() once it has ended, result() its value or what it threw.
template <typename T>
class StartedTask {
public:
    explicit StartedTask(QCoro::Task<T> task) : _state(std::make_shared<State>()), _running(run(std::move(task), _state)) {}
    bool done() const { return _state->done; }
    T result()
    {
        if (_state->error)
            std::rethrow_exception(_state->error);
        return std::move(*_state->value);
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> _state;
    QCoro::Task<> _running;
};

} // namespace testing_support
