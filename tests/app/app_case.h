/*
 * A test fixture that runs the application's services against a back office process it holds as a
 * member. A test calls start(), then signs in and unlocks, then calls settle() to wait for loading
 * and syncing to finish. The changed signal connected in start() feeds the counters that settle()
 * and the tests read. TearDown() lets network work run out before it destroys the services.
 */
#pragma once
// The whole application's services against the development back office, in a temporary data folder with
// secrets in memory and notifications recorded: nothing of the user's is touched.
#include "app/app_services.h"
#include "core/clock.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/customer_directory.h"
#include "services/desktop_notifier.h"
#include "services/product_catalog.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/backoffice_fixture.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkReply>
#include "core/api.h"
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class RecordingNotifier : public DesktopNotifier {
public:
    // The list is borrowed and must outlive the notifier; AppCase passes its own member.
    explicit RecordingNotifier(QStringList *shown) : _shown(shown) {}
    QCoro::Task<bool> init(NotificationIdentity) override { co_return true; }
    QCoro::Task<bool> show(int, QString title, QString, QString) override
    {
        _shown->append(title);
        co_return true;
    }

private:
    QStringList *_shown;
};

class AppCase : public ::testing::Test {
protected:
    AppCase() = default;
    explicit AppCase(testing_support::BackOfficeProcess::Config config) : bo(config) {}

    // The order matters: requests finish while the client still exists, the services go next, and
    // the clock is reset last because it is shared by the whole process and would carry over into
    // the next test.
    void TearDown() override
    {
        drain();
        app.reset();
        Clock::set({});
    }

    // Until no server call is in flight for a while: a coroutine still waiting for an answer when the
    // client goes would never finish.
    void drain()
    {
        if (!app)
            return;
        auto quiet = [&] {
            return !app->syncing() && !app->sales().busy() && !app->catalogSync().syncing()
                && app->api().findChildren<QNetworkReply *>().isEmpty();
        };
        // One quiet moment is not enough, since a resumed coroutine may send another request. Five
        // quiet checks in a row are needed, each after 40 ms of event handling, so about 200 ms; a
        // busy check after three calm ones puts the count back to 0.
        for (int calm = 0; calm < 5;) {
            testing_support::waitUntil(quiet, 30000);
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 40)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            calm = quiet() ? calm + 1 : 0;
        }
    }

    void start()
    {
        AppServicesOptions o;
        o.dataDir = dir.path() + QStringLiteral("/tarvo_data");
        o.apiBase = bo.base();
        o.extraCa = bo.caCerts();
        o.secrets = std::make_unique<MemorySecretBackend>();
        o.notifier = std::make_unique<RecordingNotifier>(&notified);
        app = testing_support::runTask(AppServices::create(std::move(o)));
        // Connected after create() has finished, so signals sent during creation are not counted.
        // A sync counts only when syncing turns from false to true: readings of true, true, false,
        // true add 2, not 3.
        QObject::connect(app.get(), &AppServices::changed, [this] {
            ++notifications;
            if (app->syncing() && !wasSyncing)
                ++syncsStarted;
            wasSyncing = app->syncing();
        });
    }

    void signIn(const QString &email, const QString &password, SessionStage expected)
    {
        // A default ActionResult stands for success here, so a refused login fails the test with
        // the two results compared.
        ASSERT_EQ(testing_support::runTask(app->session().login(email, password)), ActionResult());
        ASSERT_EQ(app->session().stage(), expected);
    }
    void unlock(const QString &pin)
    {
        ASSERT_EQ(testing_support::runTask(app->session().unlock(pin)), ActionResult());
        ASSERT_EQ(app->session().stage(), SessionStage::unlocked);
    }
    void signInDemo()
    {
        signIn(bo.demoEmail(), bo.demoPassword(), SessionStage::locked);
        unlock(bo.demoPin());
    }
    // Until the tenant is loaded and no sync runs, with at least `syncs` syncs started so far.
    void settle(int syncs = 1)
    {
        // The count keeps this from passing in the gap before a sync begins. To wait for a further
        // sync, note syncsStarted first and pass that number plus one.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return app->ready() && !app->syncing() && syncsStarted >= syncs && !app->sales().busy(); }, 60000))
            << "ready " << app->ready() << " syncing " << app->syncing() << " syncs " << syncsStarted;
    }

    // A REST row write as the given owner; the answer's rows.
    QJsonArray insert(const QString &access, const std::string &table, const QJsonValue &rows)
    {
        const testing_support::Reply r =
            bo.request("POST", "/rest/v1/" + table + "?select=*", rows, access, {{"Prefer", "return=representation"}});
        // Integer division accepts the whole 2xx range: 201 / 100 is 2, while 409 / 100 is 4.
        EXPECT_EQ(r.status / 100, 2) << r.raw.toStdString();
        return r.body.toArray();
    }

    testing_support::BackOfficeProcess bo;
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/tarvo-app-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/tarvo-app-XXXXXX")};
    QStringList notified;
    // Declared after the server, folder and title list it uses, so it is destroyed before them
    // even if TearDown() did not reset it.
    std::unique_ptr<AppServices> app;
    int notifications = 0;
    int syncsStarted = 0;
    bool wasSyncing = false;
};
