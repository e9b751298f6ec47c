// Alerts and their desktop notifications, against a recording notification service on the test's
// private session bus.
#include "core/api.h"
#include "core/clock.h"
#include "core/store.h"
#include "services/alerts_service.h"
#include "support/run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

// Stands in for the desktop's notification daemon and records every Notify.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The arguments of one Notify call that the tests compare; the rest are dropped.
    struct Shown {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    // Ids count up from 1, since the notification protocol does not allow 0 as an id. A test can
    // therefore name the first notification as 1.
    uint nextId = 1;

public slots:
    // Qt derives the D-Bus signature from these parameter types and their order, so even the
    // unused ones must stay as they are for a caller's message to match. A replacement is appended
    // like any other call, which makes the size of shown the number of calls.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        shown.append({app, summary, body, actions});
        return nextId++;
    }
    // On the bus the return value comes first and the reference parameters follow as further
    // output values, giving the reply its name, vendor, version and spec version.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = u"test"_s;
        version = u"1"_s;
        specVersion = u"1.2"_s;
        return u"recorder"_s;
    }
    QStringList GetCapabilities() { return {u"actions"_s, u"body"_s}; }

signals:
    // Emitting this from a test plays the part of a user's click, because the object is registered
    // with its signals exported.
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);
};

namespace {

// A fixed offset of three hours, so the times below do not depend on the machine's own zone.
const QTimeZone kKsa(3 * 3600);

QDateTime ksaTime(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kKsa);
}

// A null key leaves the field out of the JSON altogether. Every alert starts with the /inventory
// route, which a test may overwrite in json.
AppAlert alert(const QString &key, const QString &severity, const QString &type = u"low_stock"_s)
{
    QJsonObject j;
    if (!key.isNull())
        j.insert(u"key"_s, key);
    j.insert(u"type"_s, type);
    j.insert(u"severity"_s, severity);
    j.insert(u"title"_s, u"عنوان "_s + key);
    j.insert(u"body"_s, u"نص"_s);
    j.insert(u"route"_s, u"/inventory"_s);
    return AppAlert{j};
}

// Each test calls start() itself, so it can first put preferences in the store for init() to find.
// The service is given pointers to api and store, which is why alerts is declared after them and
// destroyed before them.
class AlertsNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown still runs after a skip, with bus not yet created.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (scripts/test runs the suite under dbus-run-session)";
        // A private connection with its own name, so that teardown can close it without touching
        // the shared sessionBus().
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName));
        ASSERT_TRUE(bus->isConnected());
        // CTest runs test programs side by side on one bus: wait for the name while another test holds it.
        ASSERT_TRUE(waitUntil([&] { return bus->registerService(u"org.freedesktop.Notifications"_s); }, 30000));
        ASSERT_TRUE(bus->registerObject(u"/org/freedesktop/Notifications"_s, &recorder,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        store = LocalStore::openAt(dir.path() + u"/tarvo_data"_s);
        // Ten in the morning lies outside the quiet hours, so a test that leaves the clock alone
        // is not affected by them.
        setNow(ksaTime(2026, 3, 7, 10, 0));
    }
    void TearDown() override
    {
        // The clock is set through a static call and would outlive the fixture, so the fixed time
        // is taken out here.
        Clock::set({});
        alerts.reset();
        if (bus) {
            // The object and the service name are given up explicitly because bus still holds the
            // connection at this point. Another test program may be waiting for the name.
            bus->unregisterObject(u"/org/freedesktop/Notifications"_s);
            bus->unregisterService(u"org.freedesktop.Notifications"_s);
            QDBusConnection::disconnectFromBus(busName);
        }
    }
    void setNow(const QDateTime &t)
    {
        Clock::set([t] { return t; });
    }
    // A second call within a test acts as a restart: a new service reads the same store, while the
    // recorder keeps what it has already seen.
    void start()
    {
        alerts = std::make_unique<AlertsService>(&api, store.get());
        runTask(alerts->init());
        ASSERT_TRUE(alerts->ready());
    }
    // No branch and false for online: the server adds nothing, and the list comes from the given
    // alerts alone.
    void refresh(const QList<AppAlert> &own) { runTask(alerts->refresh(std::nullopt, own, false)); }
    QStringList summaries() const
    {
        QStringList out;
        for (const auto &s : recorder.shown)
            out.append(s.summary);
        return out;
    }

    const QString busName = u"notification-recorder"_s;
    RecordingNotifications recorder;
    std::unique_ptr<QDBusConnection> bus;
    QTemporaryDir dir;
    Api api{u"https://127.0.0.1:9/api/db"_s};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<AlertsService> alerts;
};

TEST_F(AlertsNotifyTest, SendsThroughTheFreedesktopServiceAndOpensTheRouteOnClick)
{
    start();
    QSignalSpy opened(alerts.get(), &AlertsService::openRoute);
    refresh({alert(u"a"_s, u"warning"_s)});
    ASSERT_EQ(recorder.shown.size(), 1);
    EXPECT_EQ(recorder.shown[0].app, u"Tarvo"_s);
    EXPECT_EQ(recorder.shown[0].summary, u"عنوان a"_s);
    EXPECT_EQ(recorder.shown[0].body, u"نص"_s);
    EXPECT_TRUE(recorder.shown[0].actions.contains(u"default"_s));
    // The record holds the machine's local time without leading zeros. On a machine at UTC+3 the
    // expected text is "2026-3-7 10:0", at UTC it is "2026-3-7 7:0".
    const QDateTime local = ksaTime(2026, 3, 7, 10, 0).toLocalTime();
    EXPECT_EQ(alerts->sent().value(u"a"_s),
              u"%1-%2-%3 %4:%5"_s.arg(local.date().year()).arg(local.date().month())
                  .arg(local.date().day()).arg(local.time().hour()).arg(local.time().minute()));

    // The signal travels over the bus and comes back through the event loop, hence the wait below.
    emit recorder.ActionInvoked(1, u"default"_s);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toString(), u"/inventory"_s);

    // The same key is never notified twice, and the record survives a restart.
    refresh({alert(u"a"_s, u"warning"_s)});
    EXPECT_EQ(recorder.shown.size(), 1);
    start();
    refresh({alert(u"a"_s, u"warning"_s)});
    EXPECT_EQ(recorder.shown.size(), 1);
}

TEST_F(AlertsNotifyTest, QuietHoursHoldBackAllButCriticalUntilMorning)
{
    start();
    setNow(ksaTime(2026, 3, 7, 23, 30));
    refresh({alert(u"w"_s, u"warning"_s), alert(u"c"_s, u"critical"_s)});
    EXPECT_EQ(summaries(), QStringList{u"عنوان c"_s});
    // A warning held back must not be recorded as sent, or its key would keep it from going out in
    // the morning.
    EXPECT_FALSE(alerts->sent().contains(u"w"_s));

    // The boundary is checked from both sides: 06:59 is still quiet, 07:00 is not.
    setNow(ksaTime(2026, 3, 8, 6, 59));
    refresh({alert(u"w"_s, u"warning"_s)});
    EXPECT_EQ(recorder.shown.size(), 1);

    setNow(ksaTime(2026, 3, 8, 7, 0));
    refresh({alert(u"w"_s, u"warning"_s)});
    EXPECT_EQ(summaries().last(), u"عنوان w"_s);

    // With quiet hours off a warning goes out at night.
    runTask(alerts->setQuiet(false));
    // The clock goes back to an hour that would be quiet, so only the switched-off setting can let
    // w2 through.
    setNow(ksaTime(2026, 3, 8, 2, 0));
    refresh({alert(u"w2"_s, u"warning"_s)});
    EXPECT_EQ(summaries().last(), u"عنوان w2"_s);
}

TEST_F(AlertsNotifyTest, DailyCapCountsCriticalButNeverHoldsItBack)
{
    start();
    QList<AppAlert> list{alert(u"c1"_s, u"critical"_s)};
    for (int i = 1; i <= 8; ++i)
        list.append(alert(u"w%1"_s.arg(i), u"warning"_s));
    refresh(list);
    // The critical one goes first and counts: five warnings fill the day's six.
    EXPECT_EQ(recorder.shown.size(), 6);
    EXPECT_EQ(recorder.shown[0].summary, u"عنوان c1"_s);

    list.prepend(alert(u"c2"_s, u"critical"_s));
    refresh(list);
    // Only c2 is added, past the cap of six; w6, w7 and w8 are still held.
    EXPECT_EQ(recorder.shown.size(), 7);
    EXPECT_EQ(recorder.shown.last().summary, u"عنوان c2"_s);

    // A new day has a new allowance.
    setNow(ksaTime(2026, 3, 8, 10, 0));
    refresh(list);
    // The three warnings left over go out, 7 + 3 = 10. The others are already in the sent record
    // and do not use up the new allowance.
    EXPECT_EQ(recorder.shown.size(), 10);
}

TEST_F(AlertsNotifyTest, SwitchedOffTypesEmptyKeysAndHiddenRoutesAreListedOrSkippedButNeverSent)
{
    start();
    runTask(alerts->toggleType(u"vat_due"_s, false));
    AppAlert hidden = alert(u"h"_s, u"critical"_s);
    hidden.json.insert(u"route"_s, u"/accounting"_s);
    // An alert without a route passes this check, as an empty optional differs from any string.
    alerts->setCanSee([](const std::optional<QString> &route) { return route != u"/accounting"_s; });
    // All four are critical and the hour is not quiet, so neither the cap nor the quiet hours can
    // explain the silence. Three of them stay listed, which shows that listing and sending are
    // decided apart.
    refresh({alert(u"v"_s, u"critical"_s, u"vat_due"_s),
             alert(QString(), u"critical"_s), alert(u""_s, u"critical"_s),
             hidden});
    EXPECT_TRUE(recorder.shown.isEmpty());
    EXPECT_EQ(alerts->alerts().size(), 3);

    runTask(alerts->toggleType(u"vat_due"_s, true));
    // The same key goes out once its type is on again, so the earlier refusal left no trace in the
    // sent record.
    refresh({alert(u"v"_s, u"critical"_s, u"vat_due"_s)});
    EXPECT_EQ(recorder.shown.size(), 1);

    runTask(alerts->setEnabled(false));
    refresh({alert(u"x"_s, u"critical"_s)});
    EXPECT_EQ(recorder.shown.size(), 1);
}

TEST_F(AlertsNotifyTest, SentRecordIsCutToThe300NewestByTimeNotByText)
{
    // 320 stamps over one day, minutes without leading zeros: text order and time order differ.
    QJsonObject sent;
    // Stamps lie 4 minutes apart, from k0 at 0:0 to k319 at 21:16, so no two are equal. As text
    // "0:12" sorts before "0:4", though it is later.
    for (int i = 0; i < 320; ++i) {
        const QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(i * 240);
        sent.insert(u"k%1"_s.arg(i),
                    u"%1-%2-%3 %4:%5"_s.arg(t.date().year()).arg(t.date().month()).arg(t.date().day())
                        .arg(t.time().hour()).arg(t.time().minute()));
    }
    QJsonObject prefs;
    prefs.insert(u"sent"_s, sent);
    // Must be written before start(), where init() loads the preferences.
    ASSERT_TRUE(runTask(store->write(u"alert_prefs"_s, prefs)));
    start();
    refresh({alert(u"new"_s, u"critical"_s)});
    EXPECT_EQ(alerts->sent().size(), 300);
    EXPECT_TRUE(alerts->sent().contains(u"new"_s));
    // 320 old entries and the new one make 321, so the 21 oldest go, k0 to k20, and k21 at 1:24 is
    // the oldest kept.
    for (int i = 0; i < 21; ++i)
        EXPECT_FALSE(alerts->sent().contains(u"k%1"_s.arg(i))) << i;
    EXPECT_TRUE(alerts->sent().contains(u"k21"_s));
    EXPECT_TRUE(alerts->sent().contains(u"k319"_s));
    // The cut must reach the stored preferences too, not just the copy in memory.
    const QJsonObject saved = store->readMap(u"alert_prefs"_s).value_or(QJsonObject());
    EXPECT_EQ(saved.value(u"sent"_s).toObject().size(), 300);
}

TEST(AlertsOwn, PendingAndFailedUploads)
{
    // One call's input and the alerts expected from it; keys and severities run in parallel, in
    // the order returned.
    struct Row {
        int unsynced, failed;
        std::optional<qint64> ageSecs;
        QStringList keys;
        QStringList severities;
    };
    // Exactly 6 hours gives nothing yet and exactly 18 is still a warning. The last part of a
    // pending key counts whole six-hour steps: 7 hours gives 1, 13 gives 2, 18 and 19 give 3. Each
    // step thus makes a new key, and the same waiting invoices can be notified again.
    const QList<Row> rows{
        {3, 0, 5 * 3600, {}, {}},
        {3, 0, 6 * 3600, {}, {}},
        {3, 0, 7 * 3600, {u"pending:3:1"_s}, {u"warning"_s}},
        {3, 0, 18 * 3600, {u"pending:3:3"_s}, {u"warning"_s}},
        {3, 0, 19 * 3600, {u"pending:3:3"_s}, {u"critical"_s}},
        {2, 2, 3600, {u"failed:2"_s}, {u"critical"_s}},
        {4, 1, 13 * 3600, {u"pending:4:2"_s, u"failed:1"_s},
         {u"warning"_s, u"critical"_s}},
        {0, 0, std::nullopt, {}, {}},
    };
    for (const Row &r : rows) {
        const QList<AppAlert> got = AlertsService::deviceAlerts(r.unsynced, r.failed, r.ageSecs);
        QStringList keys, severities;
        for (const AppAlert &a : got) {
            keys.append(*a.key());
            severities.append(a.severity());
            EXPECT_EQ(a.type(), u"pending_upload"_s);
            EXPECT_EQ(*a.route(), u"/orders"_s);
        }
        EXPECT_EQ(keys, r.keys) << r.unsynced << " " << r.failed;
        EXPECT_EQ(severities, r.severities) << r.unsynced << " " << r.failed;
    }
    const QList<AppAlert> critical = AlertsService::deviceAlerts(3, 0, 19 * 3600);
    EXPECT_EQ(critical[0].title(), u"3 فاتورة بالجهاز ما انرفعت"_s);
    EXPECT_EQ(critical[0].body(), u"اتصل بالإنترنت الآن — مهلة الهيئة 24 ساعة من وقت البيع"_s);
    // A rejected invoice is reported even when no age is known.
    const QList<AppAlert> failed = AlertsService::deviceAlerts(1, 1, std::nullopt);
    EXPECT_EQ(failed[0].title(), u"1 فاتورة رفضها السيرفر"_s);
}

} // namespace

#include "alerts_notifications_test.moc"
