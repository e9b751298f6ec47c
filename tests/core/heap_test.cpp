// A worker's result taken out of its future: the value comes here whole and unshared, and the future keeps
// nothing of it; awaited as it is, the future's store keeps a copy that shares it.
#include "core/heap.h"
#include "support/run_task.h"

#include <QList>
#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

QList<int> numbers()
{
    QList<int> out;
    for (int i = 0; i < 1000; ++i)
        out.append(i);
    return out;
}

QCoro::Task<QList<int>> awaited(QFuture<QList<int>> future)
{
    co_return co_await future;
}

} // namespace

TEST(HeapTaken, MovesTheResultOutOfItsFuture)
{
    QFuture<QList<int>> work = QtConcurrent::run(numbers);
    QList<int> taken = runTask(heap::taken(work));
    EXPECT_EQ(taken.size(), 1000);
    EXPECT_EQ(taken.last(), 999);
    // Nobody else holds it: the first change made to it copies nothing.
    EXPECT_TRUE(taken.isDetached());
    EXPECT_FALSE(work.isValid());

    // The fault it mends: a future awaited as it is hands over a copy sharing the result it keeps.
    QFuture<QList<int>> kept = QtConcurrent::run(numbers);
    QList<int> copy = runTask(awaited(kept));
    EXPECT_EQ(copy.size(), 1000);
    EXPECT_FALSE(copy.isDetached());
}
