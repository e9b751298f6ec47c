/*
 * Exercises LocalStore on a real folder: JSON documents are written by key through coroutine tasks
 * and read back directly, with a temporary file beside the main one during a write. The fixture
 * tests share a pattern of one store in a fresh folder, into which they plant raw files to see how
 * reading, listing and wiping treat them. The last test runs a separate writer program, kills it
 * while it works, then opens the same folder to check that one whole document is left.
 */
#include "core/store.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

class StoreTest : public ::testing::Test {
protected:
    // The store sits one level below the temporary folder, so a key such as ../escape would land
    // inside dir, where a test can look for it.
    void SetUp() override { store = LocalStore::openAt(dir.path() + "/tarvo_data"); }
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile f(store->dir() + "/" + name);
        // A failed ASSERT leaves only this helper, not the calling test. The file is closed when f
        // goes out of scope, so the bytes are on disk before the store reads them.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    bool exists(const QString &name) const { return QFile::exists(store->dir() + "/" + name); }

    // Declared before the store, so it is destroyed after it and the folder outlives its user.
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
};

TEST_F(StoreTest, WritesAndReadsEveryKindOfValue)
{
    EXPECT_TRUE(runTask(store->write("account", QJsonObject{{"name", "مقهى"}})));
    EXPECT_TRUE(runTask(store->write("sales_t1", QJsonArray{1, 2})));
    EXPECT_TRUE(runTask(store->write("n", 5)));
    EXPECT_EQ(store->readMap("account")->value("name").toString(), u"مقهى"_s);
    EXPECT_EQ(store->readList("sales_t1")->size(), 2);
    // Asking for the wrong kind gives none, the same answer as for a missing key.
    EXPECT_FALSE(store->readMap("sales_t1").has_value());
    EXPECT_FALSE(store->readList("account").has_value());
    EXPECT_EQ(store->read("n")->toInt(), 5);
    EXPECT_FALSE(store->read("missing").has_value());
    EXPECT_FALSE(exists("account.json.tmp"));
}

TEST_F(StoreTest, NullIsStoredAsTextAndReadsAsNone)
{
    ASSERT_TRUE(runTask(store->write("shift_t1", QJsonValue())));
    QFile f(store->dir() + "/shift_t1.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A stored null leaves a file behind while a missing key has none, yet both read as none.
    EXPECT_EQ(f.readAll(), QByteArray("null"));
    EXPECT_FALSE(store->read("shift_t1").has_value());
    EXPECT_FALSE(store->readMap("shift_t1").has_value());
}

TEST_F(StoreTest, WritesOfOneKeyLandInCallOrder)
{
    // QCoro tasks start running when called, so all 50 writes are under way before the first is
    // awaited. Awaiting them in order therefore does not create the order; the store has to, and
    // the last value, 49, must win.
    std::vector<QCoro::Task<bool>> pending;
    for (int i = 0; i < 50; ++i)
        pending.push_back(store->write("doc", QJsonObject{{"i", i}}));
    for (auto &t : pending)
        runTask(std::move(t));
    EXPECT_EQ(store->readMap("doc")->value("i").toInt(), 49);
}

TEST_F(StoreTest, AFailedWriteDoesNotStopTheNextOne)
{
    // A folder in the way of the temporary file makes the first write fail.
    QDir(store->dir()).mkdir("doc.json.tmp");
    auto first = store->write("doc", QJsonObject{{"v", 1}});
    // The write has to finish before the folder is removed, or it could find the way clear and
    // succeed.
    EXPECT_FALSE(runTask(std::move(first)));
    QDir(store->dir()).rmdir("doc.json.tmp");
    EXPECT_TRUE(runTask(store->write("doc", QJsonObject{{"v", 2}})));
    EXPECT_EQ(store->readMap("doc")->value("v").toInt(), 2);
}

TEST_F(StoreTest, ReadFallsBackToTheTemporaryFileOnlyWhenTheMainFileIsMissing)
{
    put("a.json.tmp", "{\"from\":\"tmp\"}");
    EXPECT_EQ(store->readMap("a")->value("from").toString(), u"tmp"_s);
    put("a.json", "{\"from\":\"main\"}");
    EXPECT_EQ(store->readMap("a")->value("from").toString(), u"main"_s);
    // A main file that exists but does not parse reads as none, even with a good temporary file
    // beside it.
    put("b.json", "{broken");
    put("b.json.tmp", "{\"from\":\"tmp\"}");
    EXPECT_FALSE(store->read("b").has_value());
}

TEST_F(StoreTest, KeysThatAreNotPlainNamesNeverTouchTheDisk)
{
    // The last key ends in a newline because a regular expression closed with $ also matches just
    // before a final newline.
    for (const QString key : {"../escape", "a/b", "", "sales_..", "x.json", "تاجر", "a b", "sales_t1\n"}) {
        EXPECT_FALSE(runTask(store->write(key, QJsonObject{{"x", 1}}))) << key.toStdString();
        EXPECT_FALSE(store->read(key).has_value());
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.json"));
    EXPECT_TRUE(store->names().isEmpty());
    EXPECT_TRUE(LocalStore::isValidKey("sales_6f1c2a9e-0b7d-4c11-9a55-1e2f3a4b5c6d"));
}

TEST_F(StoreTest, NamesListsMainFilesOnly)
{
    put("a.json", "1");
    put("b.json.tmp", "1");
    put("notes.txt", "x");
    EXPECT_EQ(store->names(), QStringList{"a"});
}

TEST_F(StoreTest, WipeKeepsOnlyTheKeptKeysWithTheirTemporaryFiles)
{
    for (const char *name : {"printer.json", "sales_A.json", "sales_A.json.tmp", "sales_A.json.damaged-20261215T101500000Z",
                             "sales_B.json", "sales_B.json.tmp", "sales_B.json.damaged-20261215T101500000Z", "account.json",
                             "stray.txt"})
        put(name, "1");
    QDir(store->dir()).mkpath("cache/inner");
    // The key is what stands before .json.damaged-; printer has no such copy and is not listed.
    EXPECT_EQ(store->setAsideNames(), (QStringList{"sales_A", "sales_B"}));
    store->wipe({"printer", "sales_A"});
    EXPECT_TRUE(exists("printer.json"));
    EXPECT_TRUE(exists("sales_A.json"));
    EXPECT_TRUE(exists("sales_A.json.tmp"));
    EXPECT_TRUE(exists("sales_A.json.damaged-20261215T101500000Z")); // a set-aside copy goes with its key
    // Wiping also removes what belongs to no key, such as stray.txt and the folder cache with its
    // contents.
    for (const char *name : {"sales_B.json", "sales_B.json.tmp", "sales_B.json.damaged-20261215T101500000Z", "account.json",
                             "stray.txt", "cache"})
        EXPECT_FALSE(exists(name)) << name;
}

// A child rewrites one document in a loop and is killed at random moments: every read afterwards must
// give one whole value the child wrote. 200 kills, four children at a time (each on a folder of its own),
// so that starting the children, the slow part, overlaps on a busy machine.
TEST(StoreCrash, KilledWriterNeverLeavesATornDocument)
{
    constexpr int kKills = 200;
    constexpr int kLanes = 4;
    // A lane keeps its folder through all 50 passes (200 / 4), so a later child starts on whatever
    // the killed one left there.
    QTemporaryDir dirs[kLanes];
    const QString child = QStringLiteral(TARVO_TEST_BIN_DIR "/store_writer_child");
    QRandomGenerator rng(20261215);
    int seen = 0;
    for (int first = 0; first < kKills; first += kLanes) {
        QProcess p[kLanes];
        for (int lane = 0; lane < kLanes; ++lane) {
            p[lane].setProgram(child);
            p[lane].setArguments({dirs[lane].path(), QString::number(first + lane)});
            p[lane].setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p[lane].start();
        }
        for (int lane = 0; lane < kLanes; ++lane) {
            const int round = first + lane;
            ASSERT_TRUE(p[lane].waitForStarted(60000)) << "round " << round;
            // Wait until it has written at least once, then kill it somewhere in the middle of a write.
            ASSERT_TRUE(p[lane].waitForReadyRead(120000)) << "round " << round;
            // Waits 0 to 3999 microseconds, so the kills fall at different points of the child's
            // loop.
            QThread::usleep(rng.bounded(0, 4000));
            ::kill(static_cast<pid_t>(p[lane].processId()), SIGKILL);
            // The child must be gone before the folder is opened, so that nothing writes while the
            // document is checked.
            p[lane].waitForFinished();

            auto store = LocalStore::openAt(dirs[lane].path());
            const auto doc = store->readMap("ledger");
            ASSERT_TRUE(doc.has_value()) << "round " << round;
            const int n = doc->value("n").toInt();
            const QJsonArray items = doc->value("items").toArray();
            ASSERT_EQ(items.size(), 200) << "round " << round;
            // The child puts the same n in the document and in its 200 items; a mixture of two
            // writes would show as a differing n.
            for (const QJsonValue &v : items)
                ASSERT_EQ(v.toObject().value("n").toInt(), n);
            ASSERT_EQ(doc->value("round").toInt() <= round, true);
            seen = std::max(seen, n);
        }
    }
    // The child counts from 1, while a missing n reads as 0 and would match items that lack it
    // too. A maximum above 0 shows that real values were compared.
    EXPECT_GT(seen, 0);
}

} // namespace
