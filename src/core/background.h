#pragma once
#include <QString>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <utility>

// Work started "without waiting". An exception that escaped a detached coroutine would end the program,
// so every failure is caught here and kept as the last background error.
namespace background {

void record(const QString &what, std::exception_ptr error);
QString lastError();

// Starts `work` (a callable returning QCoro::Task<>) and forgets it. Capture only what outlives the work,
// or guard it (QPointer) and check after every co_await.
template <typename Work>
void spawn(QString what, Work work)
{
    [](QString what, Work work) -> QCoro::Task<> {
        try {
            co_await work();
        } catch (...) {
            record(what, std::current_exception());
        }
    }(std::move(what), std::move(work));
}

} // namespace background
