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

using testing_support::runTask;
using testing_support::waitUntil;

// Stands in for the desktop's notification daemon and records every Notify.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    uint nextId = 1;

public slots:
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
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

signals:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);
};

namespace {

const QTimeZone kKsa(3 * 3600);

QDateTime ksaTime(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kKsa);
}

AppAlert alert(const QString &key, const QString &severity, const QString &type = QStringLiteral("low_stock"))
{
    QJsonObject j;
    if (!key.isNull())
        j.insert(QStringLiteral("key"), key);
    j.insert(QStringLiteral("type"), type);
    j.insert(QStringLiteral("severity"), severity);
    j.insert(QStringLiteral("title"), QStringLiteral("عنوان ") + key);
    j.insert(QStringLiteral("body"), QStringLiteral("نص"));
    j.insert(QStringLiteral("route"), QStringLiteral("/inventory"));
    return AppAlert{j};
}

class AlertsNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (scripts/test runs the suite under dbus-run-session)";
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName));
        ASSERT_TRUE(bus->isConnected());
        // CTest runs test programs side by side on one bus: wait for the name while another test holds it.
        ASSERT_TRUE(waitUntil([&] { return bus->registerService(QStringLiteral("org.freedesktop.Notifications")); }, 30000));
        ASSERT_TRUE(bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        store = LocalStore::openAt(dir.path() + QStringLiteral("/tarvo_data"));
        setNow(ksaTime(2026, 3, 7, 10, 0));
    }
    void TearDown() override
    {
        Clock::set({});
        alerts.reset();
        if (bus) {
            bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            bus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            QDBusConnection::disconnectFromBus(busName);
        }
    }
    void setNow(const QDateTime &t)
    {
        Clock::set([t] { return t; });
    }
    void start()
    {
        alerts = std::make_unique<AlertsService>(&api, store.get());
        runTask(alerts->init());
        ASSERT_TRUE(alerts->ready());
    }
    void refresh(const QList<AppAlert> &own) { runTask(alerts->refresh(std::nullopt, own, false)); }
    QStringList summaries() const
    {
        QStringList out;
        for (const auto &s : recorder.shown)
            out.append(s.summary);
        return out;
    }

    const QString busName = QStringLiteral("notification-recorder");
    RecordingNotifications recorder;
    std::unique_ptr<QDBusConnection> bus;
    QTemporaryDir dir;
    Api api{QStringLiteral("https://127.0.0.1:9/api/db")};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<AlertsService> alerts;
};

TEST_F(AlertsNotifyTest, SendsThroughTheFreedesktopServiceAndOpensTheRouteOnClick)
{
    start();
    QSignalSpy opened(alerts.get(), &AlertsService::openRoute);
    refresh({alert(QStringLiteral("a"), QStringLiteral("warning"))});
    ASSERT_EQ(recorder.shown.size(), 1);
    EXPECT_EQ(recorder.shown[0].app, QStringLiteral("Tarvo"));
    EXPECT_EQ(recorder.shown[0].summary, QStringLiteral("عنوان a"));
    EXPECT_EQ(recorder.shown[0].body, QStringLiteral("نص"));
    EXPECT_TRUE(recorder.shown[0].actions.contains(QStringLiteral("default")));
    const QDateTime local = ksaTime(2026, 3, 7, 10, 0).toLocalTime();
    EXPECT_EQ(alerts->sent().value(QStringLiteral("a")),
              QStringLiteral("%1-%2-%3 %4:%5").arg(local.date().year()).arg(local.date().month())
                  .arg(local.date().day()).arg(local.time().hour()).arg(local.time().minute()));

    emit recorder.ActionInvoked(1, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("/inventory"));

    // The same key is never notified twice, and the record survives a restart.
    refresh({alert(QStringLiteral("a"), QStringLiteral("warning"))});
    EXPECT_EQ(recorder.shown.size(), 1);
    start();
    refresh({alert(QStringLiteral("a"), QStringLiteral("warning"))});
    EXPECT_EQ(recorder.shown.size(), 1);
}

TEST_F(AlertsNotifyTest, QuietHoursHoldBackAllButCriticalUntilMorning)
{
    start();
    setNow(ksaTime(2026, 3, 7, 23, 30));
    refresh({alert(QStringLiteral("w"), QStringLiteral("warning")), alert(QStringLiteral("c"), QStringLiteral("critical"))});
    EXPECT_EQ(summaries(), QStringList{QStringLiteral("عنوان c")});
    EXPECT_FALSE(alerts->sent().contains(QStringLiteral("w")));

    setNow(ksaTime(2026, 3, 8, 6, 59));
    refresh({alert(QStringLiteral("w"), QStringLiteral("warning"))});
    EXPECT_EQ(recorder.shown.size(), 1);

    setNow(ksaTime(2026, 3, 8, 7, 0));
    refresh({alert(QStringLiteral("w"), QStringLiteral("warning"))});
    EXPECT_EQ(summaries().last(), QStringLiteral("عنوان w"));

    // With quiet hours off a warning goes out at night.
    runTask(alerts->setQuiet(false));
    setNow(ksaTime(2026, 3, 8, 2, 0));
    refresh({alert(QStringLiteral("w2"), QStringLiteral("warning"))});
    EXPECT_EQ(summaries().last(), QStringLiteral("عنوان w2"));
}

TEST_F(AlertsNotifyTest, DailyCapCountsCriticalButNeverHoldsItBack)
{
    start();
    QList<AppAlert> list{alert(QStringLiteral("c1"), QStringLiteral("critical"))};
    for (int i = 1; i <= 8; ++i)
        list.append(alert(QStringLiteral("w%1").arg(i), QStringLiteral("warning")));
    refresh(list);
    // The critical one goes first and counts: five warnings fill the day's six.
    EXPECT_EQ(recorder.shown.size(), 6);
    EXPECT_EQ(recorder.shown[0].summary, QStringLiteral("عنوان c1"));

    list.prepend(alert(QStringLiteral("c2"), QStringLiteral("critical")));
    refresh(list);
    EXPECT_EQ(recorder.shown.size(), 7);
    EXPECT_EQ(recorder.shown.last().summary, QStringLiteral("عنوان c2"));

    // A new day has a new allowance.
    setNow(ksaTime(2026, 3, 8, 10, 0));
    refresh(list);
    EXPECT_EQ(recorder.shown.size(), 10);
}

TEST_F(AlertsNotifyTest, SwitchedOffTypesEmptyKeysAndHiddenRoutesAreListedOrSkippedButNeverSent)
{
    start();
    runTask(alerts->toggleType(QStringLiteral("vat_due"), false));
    AppAlert hidden = alert(QStringLiteral("h"), QStringLiteral("critical"));
    hidden.json.insert(QStringLiteral("route"), QStringLiteral("/accounting"));
    alerts->setCanSee([](const std::optional<QString> &route) { return route != QStringLiteral("/accounting"); });
    refresh({alert(QStringLiteral("v"), QStringLiteral("critical"), QStringLiteral("vat_due")),
             alert(QString(), QStringLiteral("critical")), alert(QString::fromLatin1(""), QStringLiteral("critical")),
             hidden});
    EXPECT_TRUE(recorder.shown.isEmpty());
    EXPECT_EQ(alerts->alerts().size(), 3);

    runTask(alerts->toggleType(QStringLiteral("vat_due"), true));
    refresh({alert(QStringLiteral("v"), QStringLiteral("critical"), QStringLiteral("vat_due"))});
    EXPECT_EQ(recorder.shown.size(), 1);

    runTask(alerts->setEnabled(false));
    refresh({alert(QStringLiteral("x"), QStringLiteral("critical"))});
    EXPECT_EQ(recorder.shown.size(), 1);
}

TEST_F(AlertsNotifyTest, SentRecordIsCutToThe300NewestByTimeNotByText)
{
    // 320 stamps over one day, minutes without leading zeros: text order and time order differ.
    QJsonObject sent;
    for (int i = 0; i < 320; ++i) {
        const QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(i * 240);
        sent.insert(QStringLiteral("k%1").arg(i),
                    QStringLiteral("%1-%2-%3 %4:%5").arg(t.date().year()).arg(t.date().month()).arg(t.date().day())
                        .arg(t.time().hour()).arg(t.time().minute()));
    }
    QJsonObject prefs;
    prefs.insert(QStringLiteral("sent"), sent);
    ASSERT_TRUE(runTask(store->write(QStringLiteral("alert_prefs"), prefs)));
    start();
    refresh({alert(QStringLiteral("new"), QStringLiteral("critical"))});
    EXPECT_EQ(alerts->sent().size(), 300);
    EXPECT_TRUE(alerts->sent().contains(QStringLiteral("new")));
    for (int i = 0; i < 21; ++i)
        EXPECT_FALSE(alerts->sent().contains(QStringLiteral("k%1").arg(i))) << i;
    EXPECT_TRUE(alerts->sent().contains(QStringLiteral("k21")));
    EXPECT_TRUE(alerts->sent().contains(QStringLiteral("k319")));
    const QJsonObject saved = store->readMap(QStringLiteral("alert_prefs")).value_or(QJsonObject());
    EXPECT_EQ(saved.value(QStringLiteral("sent")).toObject().size(), 300);
}

TEST(AlertsOwn, PendingAndFailedUploads)
{
    struct Row {
        int unsynced, failed;
        std::optional<qint64> ageSecs;
        QStringList keys;
        QStringList severities;
    };
    const QList<Row> rows{
        {3, 0, 5 * 3600, {}, {}},
        {3, 0, 6 * 3600, {}, {}},
        {3, 0, 7 * 3600, {QStringLiteral("pending:3:1")}, {QStringLiteral("warning")}},
        {3, 0, 18 * 3600, {QStringLiteral("pending:3:3")}, {QStringLiteral("warning")}},
        {3, 0, 19 * 3600, {QStringLiteral("pending:3:3")}, {QStringLiteral("critical")}},
        {2, 2, 3600, {QStringLiteral("failed:2")}, {QStringLiteral("critical")}},
        {4, 1, 13 * 3600, {QStringLiteral("pending:4:2"), QStringLiteral("failed:1")},
         {QStringLiteral("warning"), QStringLiteral("critical")}},
        {0, 0, std::nullopt, {}, {}},
    };
    for (const Row &r : rows) {
        const QList<AppAlert> got = AlertsService::deviceAlerts(r.unsynced, r.failed, r.ageSecs);
        QStringList keys, severities;
        for (const AppAlert &a : got) {
            keys.append(*a.key());
            severities.append(a.severity());
            EXPECT_EQ(a.type(), QStringLiteral("pending_upload"));
            EXPECT_EQ(*a.route(), QStringLiteral("/orders"));
        }
        EXPECT_EQ(keys, r.keys) << r.unsynced << " " << r.failed;
        EXPECT_EQ(severities, r.severities) << r.unsynced << " " << r.failed;
    }
    const QList<AppAlert> critical = AlertsService::deviceAlerts(3, 0, 19 * 3600);
    EXPECT_EQ(critical[0].title(), QStringLiteral("3 فاتورة بالجهاز ما انرفعت"));
    EXPECT_EQ(critical[0].body(), QStringLiteral("اتصل بالإنترنت الآن — مهلة الهيئة 24 ساعة من وقت البيع"));
    const QList<AppAlert> failed = AlertsService::deviceAlerts(1, 1, std::nullopt);
    EXPECT_EQ(failed[0].title(), QStringLiteral("1 فاتورة رفضها السيرفر"));
}

} // namespace

#include "alerts_notifications_test.moc"
