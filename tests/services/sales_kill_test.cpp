// A till killed in the middle of a flush: after a restart and a flush nothing is lost and nothing doubled.
#include "sale_checkout.h"
#include "server_case.h"
#include "support/stored_ledger.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class SalesKill : public ServerCase {};

// A ledger as a former version kept it, one document of `count` queued sales ("queued-<i>", newest first).
QJsonArray formerLedger(int count)
{
    QTemporaryDir scratch;
    const auto store = LocalStore::openAt(scratch.path());
    Api offline(u"https://127.0.0.1:9/api/db"_s);
    SalesService seed(&offline, store.get());
    runTask(seed.load(u"t1"_s));
    const Sale one = runTask(seed.create(u"dev-1"_s, checkout(u"b1"_s), {u"INV-D01-000001"_s, 1}, testSeller()));
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        QJsonObject m = one.toJson();
        m.insert("id", u"queued-%1"_s.arg(i));
        out.append(m);
    }
    return out;
}

TEST_F(SalesKill, KilledMidFlushThenRestartedUploadsEachSaleOnce)
{
    constexpr int kSales = 120;
    const QString tenant = bo.demoTenantId();
    QSet<QString> ids;
    {
        SalesService sales(api.get(), store.get());
        runTask(sales.load(tenant));
        for (int seq = 1; seq <= kSales; ++seq)
            ids.insert(runTask(sales.create(u"dev-1"_s, checkout(branches[0]),
                                            {u"INV-D01-%1"_s.arg(seq, 6, 10, QLatin1Char('0')), seq},
                                            testSeller()))
                           .id());
    }

    // Twice: once while an upload waits on the server (its order is written after the kill), once at
    // whatever point the flush has reached.
    for (const bool inFlight : {true, false}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/sales_flush_child"),
                    {bo.base(), bo.caFile(), tokens.access, store->dir(), tenant});
        ASSERT_TRUE(child.waitForStarted());
        int synced = 0;
        const int target = inFlight ? 20 : 60;
        ASSERT_TRUE(waitUntil([&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("synced "))
                    synced = line.mid(7).toInt();
            }
            return synced >= target || child.state() == QProcess::NotRunning;
        }, 60000));
        ASSERT_LT(synced, kSales);
        if (inFlight) {
            fault(u"/rest/v1/rpc/app_submit_sale"_s, "delay", 1, 503, 800);
            waitUntil([] { return false; }, 300);
        }
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        if (inFlight)
            waitUntil([] { return false; }, 800); // the delayed order is written now
    }

    SalesService restarted(api.get(), store.get());
    runTask(restarted.load(tenant));
    EXPECT_EQ(restarted.sales().size(), kSales);
    EXPECT_GT(restarted.pendingCount(), 0);
    runTask(restarted.flush());
    EXPECT_EQ(restarted.pendingCount(), 0);

    const QList<QJsonObject> rows = orders("id,device_seq");
    ASSERT_EQ(rows.size(), kSales);
    QSet<QString> onServer;
    for (int i = 0; i < rows.size(); ++i) {
        onServer.insert(rows[i].value("id").toString());
        EXPECT_EQ(rows[i].value("device_seq").toInt(), i + 1);
    }
    EXPECT_EQ(onServer, ids);
}

// A sale counts as made once `create` returns: a till killed at that moment finds it after a restart, on
// a queue long enough that its write takes a while.
TEST(SalesCreateKill, ASaleIsOnDiskWhenCreateReturns)
{
    QTemporaryDir dir;
    const auto store = LocalStore::openAt(dir.path());
    Api offline(u"https://127.0.0.1:9/api/db"_s);
    const QJsonArray queue = formerLedger(3000);
    ASSERT_TRUE(runTask(store->write(u"sales_t1"_s, queue)));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/sales_create_child"), {store->dir(), u"t1"_s});
    ASSERT_TRUE(child.waitForStarted());
    QString id;
    ASSERT_TRUE(waitUntil([&] {
        if (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("created "))
                id = QString::fromUtf8(line.mid(8));
        }
        return !id.isEmpty() || child.state() == QProcess::NotRunning;
    }, 60000));
    child.kill(); // SIGKILL, right after the line
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_FALSE(id.isEmpty());

    SalesService restarted(&offline, store.get());
    runTask(restarted.load(u"t1"_s));
    EXPECT_EQ(restarted.sales().size(), 3001);
    EXPECT_EQ(restarted.sales().first().id(), id);
    // Its stock is taken with it.
    const QHash<QString, qint64> taken{{u"p1"_s, 3}, {u"p2"_s, 1}};
    EXPECT_EQ(restarted.uncountedStock(), taken);
}

// A till selling one sale after another, killed at any moment: each sale it finds after the restart
// takes its stock once, and no stock is taken for a sale it does not find.
TEST(SalesCreateKill, KilledWhileSellingLosesAndDoublesNoStock)
{
    QTemporaryDir dir;
    const auto store = LocalStore::openAt(dir.path());
    Api offline(u"https://127.0.0.1:9/api/db"_s);
    for (int waitMs = 40; waitMs < 1500; waitMs = waitMs * 2 + 7) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/sales_create_child"), {store->dir(), u"t1"_s, u"many"_s});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 60000));
        waitUntil([] { return false; }, waitMs);
        child.kill(); // SIGKILL, somewhere in a sale
        ASSERT_TRUE(child.waitForFinished());

        SalesService restarted(&offline, store.get());
        runTask(restarted.load(u"t1"_s));
        const qint64 made = restarted.sales().size();
        ASSERT_GT(made, 0);
        const QHash<QString, qint64> taken{{u"p1"_s, 3 * made}, {u"p2"_s, made}};
        EXPECT_EQ(restarted.uncountedStock(), taken) << waitMs;
    }
}

// The ledger a former version kept as one document is moved into the database at the first start. A till
// killed at any point of that move, again and again, finds every sale once at the next start, and the
// document is set aside only once its sales are in.
TEST(SalesMoveKill, KilledWhileMovingTheFormerLedgerInLosesAndDoublesNothing)
{
    constexpr int kQueued = 4000;
    QTemporaryDir dir;
    const auto store = LocalStore::openAt(dir.path());
    Api offline(u"https://127.0.0.1:9/api/db"_s);
    const QJsonArray doc = formerLedger(kQueued);
    ASSERT_TRUE(runTask(store->write(u"sales_t1"_s, doc)));
    const QString main = store->dir() + u"/sales_t1.json"_s;

    // Killed after a growing wait: before the file is opened, while rows go in, around the commit and
    // the setting aside, and once it has finished.
    bool finished = false;
    for (int waitMs = 0; !finished && waitMs < 20000; waitMs = waitMs * 2 + 5) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/sales_create_child"), {store->dir(), u"t1"_s, u"load"_s});
        ASSERT_TRUE(child.waitForStarted());
        waitUntil([] { return false; }, waitMs);
        finished = child.canReadLine() && child.readLine().startsWith("loaded ");
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        // The move is all or nothing, and the document stays where it is until it has committed.
        const qsizetype stored = testing_support::storedSales(store->dir(), u"t1"_s).size();
        EXPECT_TRUE(stored == 0 || stored == kQueued) << stored;
        if (stored == 0) {
            EXPECT_TRUE(QFileInfo::exists(main));
        }
    }

    SalesService restarted(&offline, store.get());
    runTask(restarted.load(u"t1"_s));
    ASSERT_EQ(restarted.sales().size(), kQueued);
    QSet<QString> ids;
    for (const Sale &s : restarted.sales())
        ids.insert(s.id());
    EXPECT_EQ(ids.size(), kQueued);
    EXPECT_EQ(restarted.sales().first().id(), u"queued-0"_s);
    EXPECT_EQ(restarted.pendingCount(), kQueued);
    EXPECT_FALSE(QFileInfo::exists(main));
    EXPECT_EQ(QDir(store->dir()).entryList({u"sales_t1.json.moved-*"_s}, QDir::Files).size(), 1);

    // The document found again beside a ledger that holds its sales (a kill between the commit and the
    // setting aside): it is set aside again and nothing is moved in twice.
    const QString moved = QDir(store->dir()).entryList({u"sales_t1.json.moved-*"_s}, QDir::Files).first();
    ASSERT_TRUE(QFile::copy(store->dir() + QLatin1Char('/') + moved, main));
    SalesService again(&offline, store.get());
    runTask(again.load(u"t1"_s));
    EXPECT_EQ(again.sales().size(), kQueued);
    EXPECT_FALSE(QFileInfo::exists(main));
}

} // namespace
