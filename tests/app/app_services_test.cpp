// AppServices following the session, syncing, choosing the branch and handling the app going away and
// coming back, against the development back office.
#include "app_case.h"

#include "core/api.h"
#include "core/store.h"
#include "data/app_alert.h"
#include "services/alerts_service.h"
#include "services/sales_service.h"
#include "services/sale_checkout.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class AppServicesTest : public AppCase {
protected:
    // A new tenant with an admin PIN and the given branches, signed in and unlocked as its owner (on the
    // services already running, else on new ones).
    QStringList freshTenant(const QStringList &branchNames)
    {
        QJsonObject options;
        options.insert("admin_pin", kPin);
        const testing_support::TenantLogin t = bo.createTenant(options);
        const testing_support::Tokens owner = bo.signIn(t.email, t.password);
        QStringList ids;
        for (const QString &name : branchNames)
            ids.append(insert(owner.access, "branches", QJsonObject{{"name", name}}).at(0).toObject().value("id").toString());
        if (!app)
            start();
        const int before = syncsStarted;
        signIn(t.email, t.password, SessionStage::locked);
        unlock(kPin);
        settle(before + 1);
        return ids;
    }
    // The app is away for `away` (and, when given, goes hidden `hiddenAfter` after it paused).
    void awayFor(std::chrono::milliseconds away, std::optional<std::chrono::milliseconds> hiddenAfter = std::nullopt)
    {
        const qint64 base = offsetMs;
        app->onLifecycle(Lifecycle::paused);
        if (hiddenAfter) {
            moveClock(base + hiddenAfter->count());
            app->onLifecycle(Lifecycle::hidden);
        }
        moveClock(base + away.count());
        app->onLifecycle(Lifecycle::resumed);
    }
    void moveClock(qint64 ms)
    {
        offsetMs = ms;
        Clock::set([ms] { return QDateTime::currentDateTime().addMSecs(ms); });
    }

    const QString kPin = u"2468"_s;
    qint64 offsetMs = 0;
};

TEST_F(AppServicesTest, UnlockingAgainKeepsTheLoadedTenantAndSyncsEachTime)
{
    start();
    EXPECT_FALSE(app->ready());
    EXPECT_FALSE(app->timersRunning());
    signInDemo();
    settle();
    EXPECT_EQ(app->tenantId(), bo.demoTenantId());
    EXPECT_TRUE(app->device().registered());
    EXPECT_TRUE(app->catalogSync().lastSync().has_value());
    EXPECT_TRUE(app->timersRunning());
    EXPECT_EQ(app->lastSyncError(), std::nullopt);

    // A ledger on disk that the services only see if they load the tenant again.
    const QJsonArray marker{QJsonObject{{"id", "marker"}, {"status", "synced"}}};
    ASSERT_TRUE(runTask(app->store().write("sales_" + bo.demoTenantId(), marker)));
    const int before = syncsStarted;

    app->session().lock();
    EXPECT_FALSE(app->timersRunning());
    EXPECT_TRUE(app->ready());
    unlock(bo.demoPin());
    settle(before + 1);
    EXPECT_TRUE(app->sales().sales().isEmpty()) << "the tenant was loaded again";
    EXPECT_TRUE(app->timersRunning());

    runTask(app->session().logout());
    EXPECT_EQ(app->session().stage(), SessionStage::signedOut);
    EXPECT_EQ(app->tenantId(), std::nullopt);
    EXPECT_FALSE(app->ready());
    EXPECT_FALSE(app->timersRunning());
}

// The files under a folder this process holds open, as the system names them (a removed one that is still
// open ends in " (deleted)").
QStringList openFilesUnder(const QString &dir)
{
    QStringList open;
    const QString prefix = QDir(dir).canonicalPath() + u"/"_s;
    for (const QFileInfo &fd : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fd.absoluteFilePath()).constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromUtf8(target, n).startsWith(prefix))
            open.append(QString::fromUtf8(target, n));
    }
    return open;
}

// A sign-out closes the tenant's databases before it removes their files: none is left open or behind.
TEST_F(AppServicesTest, SignOutClosesTheTenantsDatabasesBeforeRemovingThem)
{
    start();
    signInDemo();
    settle();
    const QString data = app->store().dir();
    ASSERT_TRUE(QFile::exists(data + u"/catalog_"_s + bo.demoTenantId() + u".db"_s));
    ASSERT_TRUE(QFile::exists(data + u"/sales_"_s + bo.demoTenantId() + u".db"_s));
    ASSERT_FALSE(openFilesUnder(data).isEmpty());

    runTask(app->session().logout());
    EXPECT_EQ(QDir(data).entryList({u"catalog_*"_s, u"sales_*"_s}, QDir::Files), QStringList());
    EXPECT_EQ(openFilesUnder(data), QStringList());
}

// A ledger that does not parse is set aside when the tenant loads, and the manager is told at once.
TEST_F(AppServicesTest, AnUnreadableLedgerIsSetAsideAndAlerted)
{
    const QString data = dir.path() + u"/tarvo_data"_s;
    QDir().mkpath(data);
    QFile damaged(data + u"/sales_"_s + bo.demoTenantId() + u".json"_s);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(R"([{"id":"a","status":"queued"},{"id":"b","status":"que)");
    damaged.close();
    start();
    signInDemo();
    settle();
    const QString title = u"تعذرت قراءة المبيعات المحفوظة على الجهاز"_s;
    EXPECT_EQ(app->unreadableDocuments(), QStringList{u"sales_"_s + bo.demoTenantId()});
    ASSERT_TRUE(waitUntil([&] {
        const QList<AppAlert> alerts = app->alerts().alerts();
        return std::any_of(alerts.begin(), alerts.end(), [&](const AppAlert &a) { return a.title() == title; });
    }, 30000));
    EXPECT_TRUE(waitUntil([&] { return notified.contains(title); }, 30000));
    EXPECT_EQ(QDir(data).entryList({u"sales_*.json.damaged-*"_s}, QDir::Files).size(), 1);
}

TEST_F(AppServicesTest, ASyncAskedForWhenItCannotRunReturnsAtOnceWithoutNotifying)
{
    start();
    // Asked for while the tenant's documents are still loading (the ledger notifies as it loads).
    std::vector<QCoro::Task<bool>> early;
    int notesBefore = -1, notesAfter = -1;
    QObject::connect(&app->sales(), &SalesService::changed, [&] {
        if (app->session().stage() == SessionStage::unlocked && !app->ready() && early.empty()) {
            notesBefore = notifications;
            early.push_back(app->syncNow());
            notesAfter = notifications;
        }
    });
    signInDemo();
    ASSERT_TRUE(waitUntil([&] { return app->ready(); }));
    ASSERT_EQ(early.size(), 1u);
    EXPECT_FALSE(runTask(std::move(early.front())));
    EXPECT_EQ(notesAfter, notesBefore);
    settle();

    // One at a time: a second call while one runs is no finished sync.
    QCoro::Task<bool> first = app->syncNow();
    EXPECT_TRUE(app->syncing());
    EXPECT_FALSE(runTask(app->syncNow()));
    EXPECT_TRUE(app->syncing());
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_FALSE(app->syncing());

    app->session().lock();
    const int notes = notifications;
    EXPECT_FALSE(runTask(app->syncNow(true, true)));
    EXPECT_EQ(notifications, notes);
}

TEST_F(AppServicesTest, ALockWhileTheTenantLoadsKeepsThePeriodicWorkStopped)
{
    start();
    bool locked = false;
    // Locked midway through the load (the ledger notifies as it loads).
    QObject::connect(&app->sales(), &SalesService::changed, [&] {
        if (app->session().stage() == SessionStage::unlocked && !app->ready() && !locked) {
            locked = true;
            app->session().lock();
        }
    });
    signIn(bo.demoEmail(), bo.demoPassword(), SessionStage::locked);
    ASSERT_EQ(runTask(app->session().unlock(bo.demoPin())), ActionResult());
    ASSERT_TRUE(waitUntil([&] { return app->ready(); }));
    ASSERT_TRUE(locked);
    EXPECT_EQ(app->session().stage(), SessionStage::locked);
    EXPECT_FALSE(app->timersRunning());
    EXPECT_EQ(syncsStarted, 0);
}

TEST_F(AppServicesTest, TheOnlyBranchIsAdoptedOnTheFirstSync)
{
    const QStringList branches = freshTenant({u"الفرع الوحيد"_s});
    ASSERT_TRUE(app->device().registered());
    EXPECT_EQ(app->device().branchId(), branches.at(0));
    EXPECT_EQ(app->branchId(), branches.at(0));
    EXPECT_FALSE(app->needsBranchChoice());
    // Kept on the device: a restart of the services finds it bound.
    const std::optional<QJsonObject> doc = app->store().readMap("device_" + *app->tenantId());
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->value("branch_id").toString(), branches.at(0)) << QJsonDocument(*doc).toJson().toStdString();
}

TEST_F(AppServicesTest, TwoBranchesWaitForTheOperatorsChoice)
{
    const QStringList branches = freshTenant({u"الشمال"_s, u"الجنوب"_s});
    ASSERT_TRUE(app->device().registered());
    EXPECT_EQ(app->device().branchId(), std::nullopt);
    EXPECT_TRUE(app->needsBranchChoice());
    EXPECT_TRUE(branches.contains(app->branchId().value_or(QString())));

    const int notes = notifications;
    runTask(app->chooseBranch(branches.at(1)));
    EXPECT_GT(notifications, notes);
    EXPECT_EQ(app->device().branchId(), branches.at(1));
    EXPECT_EQ(app->branchId(), branches.at(1));
    EXPECT_FALSE(app->needsBranchChoice());
}

TEST_F(AppServicesTest, ComingBackSyncsAfterHalfAMinuteAndLocksAfterHalfAnHour)
{
    using namespace std::chrono;
    start();
    signInDemo();
    settle();
    struct Row {
        const char *name;
        milliseconds away;
        std::optional<milliseconds> hiddenAfter;
        bool syncs;
        bool locks;
    };
    const Row rows[] = {
        {"20 s", 20s, std::nullopt, false, false},
        {"40 s", 40s, std::nullopt, true, false},
        {"paused 35 s, hidden after 25 s: the first pause counts", 35s, 25s, true, false},
        {"31 min", 31min, std::nullopt, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(waitUntil([&] { return !app->syncing(); }, 30000));
        const int before = syncsStarted;
        awayFor(row.away, row.hiddenAfter);
        // A sync starts at once, before its first wait.
        EXPECT_EQ(syncsStarted > before, row.syncs);
        EXPECT_EQ(app->session().stage(), row.locks ? SessionStage::locked : SessionStage::unlocked);
        EXPECT_EQ(app->timersRunning(), !row.locks);
    }
}

TEST_F(AppServicesTest, SyncErrorsBecomeTheLastSyncError)
{
    start();
    signInDemo();
    settle();

    // A refused registration: its text shows though the rest of the sync goes through.
    bo.fault(QJsonObject{{"path", "/rest/v1/rpc/app_register_device"}, {"kind", "status"}, {"status", 400}, {"count", 2},
                         {"body", QJsonObject{{"message", "device refused"}}}});
    const std::optional<QDateTime> catalogBefore = app->catalogSync().lastSync();
    ASSERT_TRUE(runTask(app->syncNow(false, true)));
    const ActionResult registered = runTask(app->device().registerDevice());
    ASSERT_FALSE(registered);
    EXPECT_EQ(app->lastSyncError(), registered.text());
    EXPECT_NE(app->catalogSync().lastSync(), catalogBefore);

    // A failed catalogue fetch gives the sync its text. A refusal rather than an outage, so the
    // server stays reachable and no back-online sync starts in between.
    bo.fault(QJsonObject{{"path", "/rest/v1/rpc/app_sync"}, {"kind", "status"}, {"status", 400},
                         {"body", QJsonObject{{"message", "sync refused"}}}});
    ASSERT_TRUE(runTask(app->syncNow()));
    ASSERT_TRUE(app->catalogSync().lastError().has_value());
    EXPECT_EQ(app->lastSyncError(), u"sync refused"_s);
    EXPECT_EQ(app->lastSyncError(), app->catalogSync().lastError());

    // The next good sync starts clean.
    ASSERT_TRUE(runTask(app->syncNow()));
    EXPECT_EQ(app->lastSyncError(), std::nullopt);
}

TEST_F(AppServicesTest, ASignInToAnotherBusinessRegistersWithThatBusinessesOwnBranchOrNone)
{
    const QStringList first = freshTenant({u"فرع النشاط الأول"_s});
    ASSERT_EQ(app->device().branchId(), first.at(0));
    runTask(app->session().logout());
    ASSERT_EQ(app->session().stage(), SessionStage::signedOut);

    const QStringList second = freshTenant({u"الشمال"_s, u"الجنوب"_s});
    EXPECT_TRUE(app->device().registered());
    EXPECT_EQ(app->lastSyncError(), std::nullopt);
    EXPECT_EQ(app->device().branchId(), std::nullopt);
    EXPECT_TRUE(app->needsBranchChoice());

    // Registering again (every session notification does) binds the device to no branch it was not given.
    ASSERT_TRUE(runTask(app->syncNow(false, true)));
    EXPECT_EQ(app->lastSyncError(), std::nullopt);
    EXPECT_EQ(app->device().branchId(), std::nullopt);
    EXPECT_TRUE(app->needsBranchChoice());
    runTask(app->chooseBranch(second.at(1)));
    EXPECT_EQ(app->device().branchId(), second.at(1));
}

TEST_F(AppServicesTest, AnOfflineSyncStillRebuildsTheDevicesOwnAlerts)
{
    using namespace std::chrono;
    start();
    signInDemo();
    settle();
    ASSERT_TRUE(waitUntil([&] { return app->api().findChildren<QNetworkReply *>().isEmpty(); }, 30000));

    // A sale queued while the server is gone, seven hours ago.
    bo.stop();
    const InvoiceNumber taken = runTask(app->device().takeSeq());
    runTask(app->sales().create(*app->device().id(), checkout(app->branchId().value_or(QString())),
                                taken, app->business().seller()));
    ASSERT_EQ(app->sales().pendingCount(), 1);
    moveClock(duration_cast<milliseconds>(7h).count());

    ASSERT_TRUE(runTask(app->syncNow()));
    // The catalogue fetch failed and says so ...
    ASSERT_TRUE(app->catalogSync().lastError().has_value());
    EXPECT_EQ(app->lastSyncError(), app->catalogSync().lastError());
    // ... and the alerts were rebuilt all the same.
    bool pendingAlert = false;
    for (const AppAlert &a : app->alerts().alerts())
        pendingAlert = pendingAlert || a.type() == u"pending_upload"_s;
    EXPECT_TRUE(pendingAlert);
    EXPECT_EQ(app->sales().pendingCount(), 1);
}

} // namespace
