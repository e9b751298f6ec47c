// The settings screen's account and device cards against the development back office: what they show
// for the device's numbering and the operator, the branch change's refusals and the manual sync.
#include "app/app_services.h"
#include "ui/theme.h"
#include "features/settings/account_card.h"
#include "features/settings/device_card.h"
#include "features/settings/settings_screen.h"
#include "services/connectivity_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/busy_button.h"
#include "ui/snack.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

QString valueOf(QWidget *card, const char *name)
{
    testing_support::turnEventLoop(); // replaced contents go first
    auto *l = card->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : u"<none>"_s;
}

class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        app.signInDemo();
    }
    SettingsScreen &screenFor(const QString &pin)
    {
        app.unlock(pin);
        window.resize(1366, 820);
        screen = new SettingsScreen(app.services(), &window);
        screen->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        return *screen;
    }

    testing_support::AppHarness app;
    QWidget window;
    SettingsScreen *screen = nullptr;
};

} // namespace

TEST(SettingsLastInvoice, NumberOfTheLastTakenInvoice)
{
    struct Row {
        std::optional<QString> code;
        qint64 next;
        const char *shown;
    };
    for (const Row &r : std::vector<Row>{{u"A7"_s, 1, "—"},
                                         {u"A7"_s, 2, "INV-A7-000001"},
                                         {std::nullopt, 3, "INV-?-000002"},
                                         {u"B2"_s, 1234568, "INV-B2-1234567"}})
        EXPECT_EQ(DeviceCard::lastInvoiceText(r.code, r.next), QString::fromUtf8(r.shown)) << r.next;
}

TEST_F(SettingsScreenTest, AdministratorSeesTheAccountAndTheRegisteredDevice)
{
    // The picture shows the screen in the light theme, as the root gives it.
    const Theme theme = buildTheme(Brightness::light);
    setCurrentTheme(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    qApp->setStyleSheet(theme.styleSheet);
    struct Plain {
        ~Plain() { qApp->setStyleSheet(QString()); }
    } plain;
    SettingsScreen &s = screenFor(app.bo.demoPin());
    AccountCard *account = s.accountCard();
    const Account acc = *app.services().session().account();
    EXPECT_EQ(valueOf(account, "accountName"), acc.name());
    EXPECT_EQ(valueOf(account, "accountNumber"), acc.accountNumber().value_or(QString()));
    EXPECT_EQ(valueOf(account, "accountEmail"), acc.email().value_or(QString()));
    DeviceCard *device = s.deviceCard();
    EXPECT_FALSE(valueOf(device, "deviceCode").isEmpty());
    EXPECT_EQ(valueOf(device, "pendingCount"), u"0"_s);
    EXPECT_EQ(device->findChild<QWidget *>(u"failedCount"_s), nullptr);
    EXPECT_TRUE(s.wideLayout());

    // The screenshot of the screen as the shell shows it.
    testing_support::saveScreenshots(&window, u"settings"_s);

    window.resize(700, 820);
    s.resize(700, 820);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.wideLayout());
}

TEST_F(SettingsScreenTest, CashierSeesNoEmail)
{
    SettingsScreen &s = screenFor(app.bo.demoEmployee(u"cashier"_s).value("pin").toString());
    EXPECT_EQ(s.accountCard()->findChild<QLabel *>(u"accountEmail"_s), nullptr);
    EXPECT_EQ(valueOf(s.accountCard(), "operatorName"), app.services().session().activeOperator()->displayName());
}

TEST_F(SettingsScreenTest, OperatorBoundToABranchCannotChangeIt)
{
    SettingsScreen &s = screenFor(app.bo.demoEmployee(u"branch_manager"_s).value("pin").toString());
    EXPECT_EQ(s.accountCard()->findChild<QPushButton *>(u"changeBranch"_s), nullptr);
    ASSERT_NE(s.accountCard()->findChild<QLabel *>(u"boundNote"_s), nullptr);
    EXPECT_NE(valueOf(s.accountCard(), "branchText"), u"فرع هذا الجهاز: —"_s);
}

TEST_F(SettingsScreenTest, ManualSyncOfflineThenOnline)
{
    SettingsScreen &s = screenFor(app.bo.demoPin());
    DeviceCard *device = s.deviceCard();
    // The server gone: only the offline message, no sync.
    app.bo.stop();
    runTask(app.services().connectivity().check());
    ASSERT_FALSE(app.services().connectivity().online());
    device->findChild<ui::BusyButton *>(u"syncNow"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !ui::shownSnack(&s).isEmpty(); }, 60000));
    EXPECT_EQ(ui::shownSnack(&s), u"لا يوجد اتصال بالإنترنت"_s);
    EXPECT_FALSE(device->syncing());

    // Back: the check finds the server and the sync runs to its message.
    app.bo.start();
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    runTask(app.services().connectivity().check());
    ASSERT_TRUE(app.services().connectivity().online());
    device->findChild<ui::BusyButton *>(u"syncNow"_s)->click();
    ASSERT_TRUE(device->syncing());
    // The card may first wait for the sync that the return of the server started. Its message and the
    // outcome it tells are taken the moment it ends, before any later sync can change either.
    QString shown;
    std::optional<QString> error;
    ASSERT_TRUE(waitUntil([&] {
        if (device->syncing())
            return false;
        shown = ui::shownSnack(&s);
        error = app.services().lastSyncError();
        return true;
    }, 120000));
    EXPECT_EQ(shown, error ? *error : u"تمت المزامنة ✓"_s);
    EXPECT_FALSE(valueOf(device, "lastSync").isEmpty());
}

TEST_F(SettingsScreenTest, BranchChangeRefusedOffline)
{
    SettingsScreen &s = screenFor(app.bo.demoPin());
    auto *change = s.accountCard()->findChild<QPushButton *>(u"changeBranch"_s);
    ASSERT_NE(change, nullptr); // two branches, an administrator without one of their own
    app.bo.stop();
    runTask(app.services().connectivity().check());
    change = s.accountCard()->findChild<QPushButton *>(u"changeBranch"_s);
    change->click();
    ASSERT_TRUE(waitUntil([&] { return !ui::shownSnack(&s).isEmpty(); }));
    EXPECT_EQ(ui::shownSnack(&s), u"تغيير الفرع يحتاج إنترنت"_s);
}

TEST_F(SettingsScreenTest, ManualSyncDuringAnotherWaitsForItsOutcome)
{
    SettingsScreen &s = screenFor(app.bo.demoPin());
    DeviceCard *device = s.deviceCard();
    AppServices &services = app.services();
    ASSERT_TRUE(waitUntil([&] { return !services.syncing(); }, 30000));
    // A sync that takes its time and then fails at the catalogue.
    // Long enough that the sync still runs when the button is pressed, however slow the machine.
    app.bo.fault({{"path", "/rest/v1/rpc/app_register_device"}, {"kind", "delay"}, {"delay_ms", 4000}});
    app.bo.fault({{"path", "/rest/v1/rpc/app_sync"}, {"kind", "status"}, {"status", 400},
                  {"body", QJsonObject{{"message", "sync refused"}}}});
    auto running = services.syncNow(false, true);
    ASSERT_TRUE(services.syncing());
    testing_support::turnEventLoop();
    device->findChild<ui::BusyButton *>(u"syncNow"_s)->click();
    testing_support::turnEventLoop();
    EXPECT_TRUE(device->syncing());
    ASSERT_TRUE(waitUntil([&] { return !device->syncing(); }, 30000));
    EXPECT_FALSE(services.syncing());
    EXPECT_EQ(ui::shownSnack(&s), u"sync refused"_s);

    // No sync can run at all (the session locked under the screen): it says so, not that it synced.
    services.session().lock();
    testing_support::turnEventLoop(); // replaced contents go first
    device->findChild<ui::BusyButton *>(u"syncNow"_s)->click();
    const QString none = u"ما أمكن بدء المزامنة الحين — حاول بعد لحظات"_s;
    EXPECT_TRUE(waitUntil([&] { return ui::shownSnack(&s) == none; }, 30000)) << ui::shownSnack(&s).toStdString();
    EXPECT_FALSE(device->syncing());
    runTask(std::move(running));
}
