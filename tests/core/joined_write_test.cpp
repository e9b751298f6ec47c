// Writes of one document that join: a burst of changes costs one write after the one under way, a write
// forgotten or left by its owner writes nothing.
#include "core/joined_write.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

class JoinedWriteTest : public ::testing::Test {
protected:
    void SetUp() override { store = LocalStore::openAt(dir.path()); }
    // A snapshot that counts how often it is taken and writes what `value` holds at that moment.
    JoinedWrite::Snapshot snapshot()
    {
        return [this]() -> std::optional<LocalStore::Encoder> {
            ++taken;
            return LocalStore::Encoder([text = QByteArray::number(value)] { return text; });
        };
    }
    int stored() const { return store->read(u"doc"_s).value_or(QJsonValue(-1)).toInt(); }

    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
    int value = 0;
    int taken = 0;
};

TEST_F(JoinedWriteTest, ABurstJoinsTheWriteThatHasNotStarted)
{
    JoinedWrite writes;
    value = 1;
    QCoro::Task<bool> first = writes.write(*store, u"doc"_s, snapshot()); // starts at once
    value = 2;
    QCoro::Task<bool> second = writes.write(*store, u"doc"_s, snapshot()); // waits for the first
    EXPECT_TRUE(writes.pending());
    value = 3;
    QCoro::Task<bool> third = writes.write(*store, u"doc"_s, snapshot()); // joins the second
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_TRUE(runTask(std::move(third)));
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(stored(), 3);
    EXPECT_FALSE(writes.pending());
    EXPECT_TRUE(runTask(writes.landed()));
}

TEST_F(JoinedWriteTest, AForgottenOrOrphanedWriteWritesNothing)
{
    {
        JoinedWrite writes;
        value = 1;
        QCoro::Task<bool> first = writes.write(*store, u"doc"_s, snapshot());
        value = 2;
        QCoro::Task<bool> second = writes.write(*store, u"doc"_s, snapshot());
        // Another business is loaded before the second write's turn.
        writes.reset();
        EXPECT_FALSE(writes.pending());
        EXPECT_TRUE(runTask(std::move(first)));
        EXPECT_FALSE(runTask(std::move(second)));
        EXPECT_EQ(stored(), 1);
    }
    {
        auto writes = std::make_unique<JoinedWrite>();
        value = 4;
        QCoro::Task<bool> first = writes->write(*store, u"doc"_s, snapshot());
        value = 5;
        QCoro::Task<bool> second = writes->write(*store, u"doc"_s, snapshot());
        // Its owner is gone before the second write's turn.
        writes.reset();
        EXPECT_TRUE(runTask(std::move(first)));
        EXPECT_FALSE(runTask(std::move(second)));
        EXPECT_EQ(stored(), 4);
    }
    EXPECT_EQ(taken, 2);
}

TEST_F(JoinedWriteTest, AWriteTheStoreTurnsDownHoldsNoLaterOne)
{
    JoinedWrite writes;
    value = 6;
    // A key the store does not take: refused before its turn, so its snapshot is never taken.
    EXPECT_FALSE(runTask(writes.write(*store, u"no/such key"_s, snapshot())));
    EXPECT_FALSE(writes.pending());
    EXPECT_TRUE(runTask(writes.write(*store, u"doc"_s, snapshot())));
    EXPECT_EQ(stored(), 6);
    EXPECT_EQ(taken, 1);
}

} // namespace
