// Work started without waiting: what it throws is kept, and work that belongs to an object neither starts
// nor hands its result over once that object has gone.
#include "core/background.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

namespace {

// Opens at the next turn of the event loop: the work waits on it as on a reply.
struct Gate {
    Gate()
    {
        timer.setSingleShot(true);
        timer.start(0);
    }
    QCoro::Task<> passed() { co_await qCoro(timer).waitForTimeout(); }
    QTimer timer;
};

} // namespace

TEST(Background, FailureAfterAWaitIsRecorded)
{
    Gate gate;
    bool ended = false;
    background::spawn(u"test step"_s, [&]() -> QCoro::Task<> {
        co_await gate.passed();
        ended = true;
        throw std::runtime_error("boom");
    });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(background::lastError().startsWith(u"test step: "_s)) << background::lastError().toStdString();
}

TEST(Background, GuardedWorkStartsOnlyWhileItsGuardIsThere)
{
    auto guard = std::make_unique<QObject>();
    QPointer<QObject> gone(new QObject);
    delete gone.data();
    int started = 0;
    const auto work = [&]() -> QCoro::Task<> {
        ++started;
        co_return;
    };
    background::spawn(u"guarded"_s, gone, work);
    EXPECT_EQ(started, 0);
    background::spawn(u"guarded"_s, guard.get(), work);
    EXPECT_EQ(started, 1);
}

TEST(Background, ResultReachesOnlyAGuardStillThere)
{
    // The work's captures outlive the lambda handed over: it is kept until the work ends.
    struct Case {
        bool deleteGuard;
        std::optional<int> shown;
    };
    for (const Case c : {Case{false, 42}, Case{true, std::nullopt}}) {
        Gate gate;
        auto guard = std::make_unique<QObject>();
        auto answer = std::make_shared<int>(42);
        bool ended = false;
        std::optional<int> shown;
        background::spawn(
            u"guarded"_s, guard.get(),
            [&gate, &ended, answer]() -> QCoro::Task<int> {
                co_await gate.passed();
                ended = true;
                co_return *answer;
            },
            [&shown](int v) { shown = v; });
        answer.reset();
        if (c.deleteGuard)
            guard.reset();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, c.shown) << c.deleteGuard;
    }
}
