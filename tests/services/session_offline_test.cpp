// The session with no server at all: boot from stored state, offline unlock, locking rules.
#include "core/api.h"
#include "core/catalog_db.h"
#include "core/clock.h"
#include "core/pin_hash.h"
#include "core/sales_ledger_db.h"
#include "core/secure_box.h"
#include "core/store.h"
#include "services/session_service.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

// Runs the session on a memory secret store, a temporary document store and a clock that moves
// only when a test assigns `now`. SetUp leaves a stored session and account behind, as an earlier
// run would, but does not boot, so a test can still change what boot will find.
class SessionOfflineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<MemorySecretBackend>();
        // The box takes ownership of the backend. This plain pointer lets tests read and plant
        // entries, and is valid only while the box lives.
        secrets = backend.get();
        box = std::make_unique<SecureBox>(std::move(backend));
        store = LocalStore::openAt(dir.path() + "/tarvo_data");
        now = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
        // The function reads `now` on each call, so assigning `now` is enough to move the
        // session's time.
        Clock::set([this] { return now; });
        // Present but of the wrong length, so boot has a token to replace rather than a missing
        // one to create. The session entry below expires at 09:00, one hour after the fixed start.
        secrets->values.insert("device_token", "too-short");
        secrets->values.insert("session", R"({"access_token":"a","refresh_token":"r","expires_at":"2024-05-01T09:00:00"})");
        runTask(store->write("account", QJsonObject{{"tenant_id", "t1"}, {"name", "مقهى"}}));
        // Counts answers and failures alike. The boot helper uses the count to see that the
        // background call has ended.
        api.setReachability([this](bool) { ++reports; });
        session = std::make_unique<SessionService>(&api, box.get(), store.get());
        QObject::connect(session.get(), &SessionService::changed, [this] { ++changes; });
    }
    // The clock outlives the fixture, and its function holds `this`, so it has to be taken out
    // before the fixture goes.
    void TearDown() override { Clock::set({}); }

    // Boot starts an account refresh without waiting; let it fail before the test goes on.
    void boot(SessionService &s)
    {
        // Read before boot starts: the call may fail while boot is still running, and a count
        // taken later would miss that report and wait in vain.
        const int before = reports;
        runTask(s.boot());
        // A boot that ends signed out is not waited for, since no report is expected from it.
        if (s.stage() == SessionStage::locked) {
            ASSERT_TRUE(testing_support::waitUntil([&] { return reports > before; }));
        }
    }
    void rememberPin(const QString &pin, const QString &tenant)
    {
        // Writes through a second OfflinePins over the same box, standing in for an earlier online
        // unlock. It needs the session's device salt, which boot sets, so call this after boot.
        OfflinePins pins(box.get());
        pins.setDeviceSalt(session->deviceSalt());
        runTask(pins.remember(hashPin(pin), Operator::fromJson({{"role", "cashier"}, {"emp_id", "e1"}}), tenant));
    }
    void bootAndUnlock()
    {
        // The order matters: boot provides the salt, the PIN is remembered with it, and only then
        // can an unlock without a server succeed.
        boot(*session);
        rememberPin("1234", "t1");
        ASSERT_EQ(runTask(session->unlock("1234")), ActionResult());
        ASSERT_EQ(session->stage(), SessionStage::unlocked);
    }

    QTemporaryDir dir;
    // Nothing listens on this port: every call gets no answer.
    Api api{u"https://127.0.0.1:9/api/db"_s};
    MemorySecretBackend *secrets = nullptr;
    std::unique_ptr<SecureBox> box;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<SessionService> session;
    QDateTime now;
    int changes = 0;
    int reports = 0;
};

TEST_F(SessionOfflineTest, BootRestoresTheStoredSessionLockedAndMendsTheDeviceToken)
{
    boot(*session);
    EXPECT_EQ(session->stage(), SessionStage::locked);
    EXPECT_EQ(toString(session->stage()), u"SessionStage.locked"_s);
    ASSERT_TRUE(session->account().has_value());
    EXPECT_EQ(session->account()->tenantId(), u"t1"_s);
    // The stored time carries no zone and is read as local time, so 09:00 comes back as 09:00
    // local.
    EXPECT_EQ(session->expiresAt(), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    const QString token = secrets->values.value("device_token");
    // Exactly 24 characters from the URL-safe alphabet, and the same value has to be in the secret
    // store and in the Api.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{24}$").match(token).hasMatch()) << token.toStdString();
    EXPECT_EQ(api.deviceId(), token);
    EXPECT_EQ(secrets->values.value("device_salt").size(), 32);
    EXPECT_EQ(session->deviceSalt(), secrets->values.value("device_salt"));

    // A second boot keeps both.
    SessionService again(&api, box.get(), store.get());
    boot(again);
    EXPECT_EQ(api.deviceId(), token);
    EXPECT_EQ(again.deviceSalt(), session->deviceSalt());
}

TEST_F(SessionOfflineTest, WithoutAStoredSessionBootSignsOut)
{
    // Replaces the entry from SetUp with one that has an access token but neither refresh token
    // nor expiry. That does not count as a session.
    secrets->values.insert("session", R"({"access_token":"a"})");
    boot(*session);
    EXPECT_EQ(session->stage(), SessionStage::signedOut);
}

TEST_F(SessionOfflineTest, NoServerUnlocksWithARememberedPinOfThisTenantOnly)
{
    boot(*session);
    rememberPin("1234", "t1");
    // Remembered on the same device with the same salt, so only the tenant tells this PIN from the
    // one above.
    rememberPin("5678", "t2");
    // Another tenant's PIN is answered like an unknown one and costs a try: the first of ten, so 9
    // are left.
    EXPECT_EQ(runTask(session->unlock("5678")).text(),
              u"رمز غير صحيح (أو لم يُستخدم على هذا الجهاز مع الإنترنت من قبل) • باقي 9"_s);
    EXPECT_EQ(session->stage(), SessionStage::locked);
    EXPECT_EQ(runTask(session->unlock("1234")), ActionResult());
    EXPECT_EQ(session->stage(), SessionStage::unlocked);
    EXPECT_EQ(session->activeOperator()->empId, u"e1"_s);
    // A successful unlock removes the record of wrong tries, so the next series starts from the
    // full count.
    EXPECT_FALSE(secrets->values.contains("pin_attempts"));
}

TEST_F(SessionOfflineTest, IdleLockAfterMoreThanThirtyMinutes)
{
    bootAndUnlock();
    EXPECT_TRUE(session->idleTimerRunning());
    // Unlocked at 08:00 and touched at 08:10. At 08:40:00 exactly 30 minutes have passed and the
    // session stays open; at 08:40:01 it locks. Had touch not moved the start, the first check
    // would already see 40 minutes and lock.
    now = now.addSecs(10 * 60);
    session->touch();
    const QDateTime touched = now;
    now = touched.addSecs(30 * 60);
    session->checkIdle();
    EXPECT_EQ(session->stage(), SessionStage::unlocked);
    now = touched.addSecs(30 * 60 + 1);
    session->checkIdle();
    EXPECT_EQ(session->stage(), SessionStage::locked);
    EXPECT_FALSE(session->activeOperator().has_value());
    EXPECT_FALSE(session->idleTimerRunning());
}

TEST_F(SessionOfflineTest, LockOnlyFromUnlockedAndOnResumeAfterThirtyMinutes)
{
    boot(*session);
    const int before = changes;
    session->lock();
    // Locking an already locked session is silent: no changed signal goes out.
    EXPECT_EQ(changes, before);

    rememberPin("1234", "t1");
    ASSERT_EQ(runTask(session->unlock("1234")), ActionResult());
    // onResume is given the time away and does not take it from the clock, which stands still
    // here. The limit itself still passes; one second more locks.
    session->onResume(std::chrono::minutes(30));
    EXPECT_EQ(session->stage(), SessionStage::unlocked);
    session->onResume(std::chrono::minutes(30) + std::chrono::seconds(1));
    EXPECT_EQ(session->stage(), SessionStage::locked);
}

TEST_F(SessionOfflineTest, SignOutWithoutANetworkKeepsUnsentSalesAndTheirNumbering)
{
    bootAndUnlock();
    runTask(store->write("printer", QJsonObject{{"mode", "network"}}));
    runTask(store->write("printer_kitchen", QJsonObject{{"mode", "network"}}));
    // One queued sale among synced ones is enough to keep the whole document. The second tenant's
    // ledger below has only synced sales, so it goes and takes its device document along.
    runTask(store->write("sales_t1", QJsonArray{QJsonObject{{"status", "synced"}}, QJsonObject{{"status", "queued"}}}));
    runTask(store->write("device_t1", QJsonObject{{"id", "d"}}));
    runTask(store->write("sales_t2", QJsonArray{QJsonObject{{"status", "synced"}}}));
    runTask(store->write("device_t2", QJsonObject{{"id", "d2"}}));
    // A third tenant's ledger could not be read: its copy may hold unsent sales, so it stays with its numbering.
    runTask(store->write("device_t3", QJsonObject{{"id", "d3"}}));
    QFile damaged(store->dir() + "/sales_t3.json.damaged-20261215T101500000Z");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[{\"status\":\"queued\"");
    damaged.close();
    // If the counter went with the sign-out, signing out and in again would hand out a fresh set
    // of tries.
    secrets->values.insert("pin_attempts", R"({"n":3})");

    runTask(session->logout());
    EXPECT_EQ(session->stage(), SessionStage::signedOut);
    EXPECT_FALSE(session->account().has_value());
    QStringList names = store->names();
    names.sort();
    // The account and the kitchen printer's settings are gone, while the main printer's stay. The
    // damaged copy is not among the names, so its file is checked separately.
    EXPECT_EQ(names, (QStringList{"device_t1", "device_t3", "printer", "sales_t1"}));
    EXPECT_TRUE(damaged.exists());
    EXPECT_FALSE(secrets->values.contains("session"));
    EXPECT_FALSE(secrets->values.contains("pins"));
    // The device identity and the offline attempt counter survive a sign-out.
    for (const char *kept : {"device_token", "device_salt", "pin_attempts"})
        EXPECT_TRUE(secrets->values.contains(kept)) << kept;
}

TEST_F(SessionOfflineTest, SignOutDiscardingPendingKeepsOnlyThePrinter)
{
    boot(*session);
    runTask(store->write("printer", QJsonObject{}));
    // A failed sale is unsent too, so a plain sign-out would keep it. The `true` below gives it up
    // together with its numbering.
    runTask(store->write("sales_t1", QJsonArray{QJsonObject{{"status", "failed"}}}));
    runTask(store->write("device_t1", QJsonObject{}));
    runTask(session->logout(true));
    EXPECT_EQ(store->names(), QStringList{"printer"});
}

// The ledgers and the catalogue kept as databases follow the same rule: a ledger holding an unsent sale
// stays with its tenant's numbering, one with every sale synced goes, and so does every catalogue.
TEST_F(SessionOfflineTest, SignOutKeepsALedgerDatabaseWithUnsentSalesAndNoCatalogue)
{
    bootAndUnlock();
    {
        // The inner block closes the three databases before the sign-out, which has to delete two
        // of the files.
        SalesLedgerDb unsent(*store, u"t1"_s), sent(*store, u"t2"_s);
        runTask(unsent.load());
        runTask(sent.load());
        ASSERT_TRUE(runTask(unsent.put({QJsonObject{{"id", "a"}, {"status", "synced"}}, QJsonObject{{"id", "b"}, {"status", "queued"}}})));
        ASSERT_TRUE(runTask(sent.put({QJsonObject{{"id", "c"}, {"status", "synced"}}})));
        CatalogDb catalog(*store, u"t1"_s);
        // The callback returns nothing, so the catalogue starts without former content.
        runTask(catalog.load([](const QByteArray &) { return std::optional<CatalogDb::Former>(); }));
        const CatalogDb::Rows rows{CatalogDb::Table::products, false, {{u"p1"_s, R"({"id":"p1"})"}}};
        ASSERT_TRUE(runTask(catalog.write({[rows] { return QList<CatalogDb::Rows>{rows}; }})));
    }
    runTask(store->write("device_t1", QJsonObject{{"id", "d"}}));
    runTask(store->write("device_t2", QJsonObject{{"id", "d2"}}));

    runTask(session->logout());
    QStringList names = store->names();
    names.sort();
    // The database files are not listed among the store's names, so only the numbering document
    // shows here and the files are checked by path.
    EXPECT_EQ(names, (QStringList{"device_t1"}));
    EXPECT_TRUE(QFile::exists(SalesLedgerDb::fileOf(store->dir(), u"t1"_s)));
    EXPECT_FALSE(QFile::exists(SalesLedgerDb::fileOf(store->dir(), u"t2"_s)));
    EXPECT_FALSE(QFile::exists(CatalogDb::fileOf(store->dir(), u"t1"_s)));
    SalesLedgerDb kept(*store, u"t1"_s);
    // Both records are still there: the ledger is kept whole, including the sale that was already
    // synced.
    EXPECT_EQ(runTask(kept.load()).records.size(), 2);
}

} // namespace
