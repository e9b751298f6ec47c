// The home shell against the development back office: layout by width, first section, links between
// sections, badges, the More sheet and notification clicks.
#include "app/app_services.h"
#include "features/shell/home_shell.h"
#include "features/shell/phone_bar.h"
#include "features/shell/sections.h"
#include "ui/shell_nav.h"
#include "features/shell/side_rail.h"
#include "services/alerts_service.h"
#include "services/session_service.h"
#include "support/app_harness.h"
#include "support/first_run_prompts.h"
#include "support/run_task.h"
#include "ui/modal_dialog.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

namespace {

// Hosts a home shell in a bare window. SetUp signs the application in, while the operator is
// unlocked in shellFor, so each test can choose the role before the shell is built.
class HomeShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set for the whole application, so the shell made later takes it over; the check that the
        // rail stands at the right edge depends on it.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        app.signInDemo();
    }

    // A shell for the demo employee of the role, or the administrator.
    HomeShell &shellFor(const QString &role = {})
    {
        // An empty role uses the administrator's PIN. The unlock comes before the shell is made
        // because the section it starts on depends on the operator: the dashboard, the till or the
        // alerts.
        app.unlock(role.isEmpty() ? app.bo.demoPin() : app.bo.demoEmployee(role).value("pin").toString());
        shell = new HomeShell(app.services(), &window);
        window.resize(1366, 820);
        // No layout manages the shell inside the window, so it is sized by hand; for the same
        // reason the tests can resize the shell without touching the window.
        shell->resize(window.size());
        window.show();
        shell->show();
        return *shell;
    }
    void dismissPrompts() { testing_support::dismissFirstRunPrompts(window, app.services()); }

    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // takes the shell down with it while the services the shell uses still exist.
    testing_support::AppHarness app;
    QWidget window;
    HomeShell *shell = nullptr;
};

} // namespace

TEST_F(HomeShellTest, LayoutByWidth)
{
    HomeShell &s = shellFor();
    struct Row {
        int width;
        HomeShell::Layout layout;
    };
    // The widths sit on both sides of each limit: 719 and 720 part the phone layout from the
    // compact rail, 1179 and 1180 the compact rail from the extended one.
    for (const Row &r : std::vector<Row>{{719, HomeShell::Layout::phone},
                                         {720, HomeShell::Layout::compactRail},
                                         {1179, HomeShell::Layout::compactRail},
                                         {1180, HomeShell::Layout::extendedRail}}) {
        s.resize(r.width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(s.layoutKind(), r.layout) << r.width;
        // isVisibleTo asks whether the rail is hidden within the shell, regardless of whether the
        // window itself is on screen. Exactly one of the rail and the phone bar shows at each
        // width.
        EXPECT_EQ(s.rail()->isVisibleTo(&s), r.layout != HomeShell::Layout::phone) << r.width;
        EXPECT_EQ(s.phoneBar()->isVisibleTo(&s), r.layout == HomeShell::Layout::phone) << r.width;
        if (r.layout != HomeShell::Layout::phone) {
            EXPECT_EQ(s.rail()->width(), r.layout == HomeShell::Layout::extendedRail ? 236 : 86) << r.width;
        }
    }
    // The rail stands at the reading start: the right edge.
    s.resize(1366, 820);
    QCoreApplication::processEvents();
    // QRect::right() is the last column inside the rectangle, so in a shell 1366 wide the edge is
    // 1365.
    EXPECT_EQ(s.rail()->geometry().right(), s.width() - 1);
}

TEST_F(HomeShellTest, AdministratorStartsOnTheDashboardAndLinksAreGated)
{
    HomeShell &s = shellFor();
    dismissPrompts();
    EXPECT_EQ(s.current(), u"dashboard"_s);
    EXPECT_EQ(s.rail()->items().size(), 13);
    EXPECT_EQ(ui::ShellNav::currentOf(&s), u"dashboard"_s);

    ui::ShellNav::go(&s, u"nowhere"_s);
    EXPECT_EQ(s.current(), u"dashboard"_s);
    // The request starts from a screen inside the shell and not from the shell itself, so the
    // navigation has to be found from a descendant widget too.
    ui::ShellNav::go(s.screen(u"dashboard"_s), u"pos"_s);
    EXPECT_EQ(s.current(), u"pos"_s);
    QWidget *pos = s.screen(u"pos"_s);
    ui::ShellNav::go(&s, u"dashboard"_s);
    ui::ShellNav::go(&s, u"pos"_s);
    // Made on first opening and kept: the same screen comes back.
    EXPECT_EQ(s.screen(u"pos"_s), pos);
    // The list also shows that the request for an unknown section made no screen.
    EXPECT_EQ(s.madeScreens(), (QStringList{"dashboard", "pos"}));

    // A clicked notification opens its section; an unknown route opens nothing.
    emit app.services().alerts().openRoute(u"/vat"_s);
    EXPECT_EQ(s.current(), u"accounting"_s);
    emit app.services().alerts().openRoute(u"/elsewhere"_s);
    EXPECT_EQ(s.current(), u"accounting"_s);

    // The rail's item opens its section.
    s.rail()->item(u"settings"_s)->click();
    EXPECT_EQ(s.current(), u"settings"_s);
}

TEST_F(HomeShellTest, CashierStartsAtTheTillAndCannotReachTheTaxSection)
{
    HomeShell &s = shellFor(u"cashier"_s);
    dismissPrompts();
    EXPECT_EQ(s.current(), u"pos"_s);
    // The permission can be asked from any section by name; the refusal is then tried through a
    // direct link, a notification and the rail.
    EXPECT_FALSE(ui::canSection(&s, u"zatca"_s));
    EXPECT_TRUE(ui::canSection(&s, u"orders"_s));
    ui::ShellNav::go(&s, u"zatca"_s);
    EXPECT_EQ(s.current(), u"pos"_s);
    // The same route takes the administrator to accounting; here the operator's role keeps it
    // shut.
    emit app.services().alerts().openRoute(u"/vat"_s);
    EXPECT_EQ(s.current(), u"pos"_s);
    EXPECT_EQ(s.rail()->item(u"zatca"_s), nullptr);
    // Alerts the cashier may not follow are not listed.
    for (const AppAlert &a : app.services().alerts().alerts())
        EXPECT_TRUE(alertRouteAllowed(app.services().session().activeOperator(), a.route()));
}

TEST_F(HomeShellTest, KitchenSeesOnlyAlertsAndSettings)
{
    HomeShell &s = shellFor(u"kitchen"_s);
    dismissPrompts();
    EXPECT_EQ(s.current(), u"alerts"_s);
    QStringList ids;
    // The ids are collected in rail order, so the comparison checks the order as well as the set.
    for (auto *item : s.rail()->items())
        ids << item->id();
    EXPECT_EQ(ids, (QStringList{"alerts", "settings"}));
}

TEST_F(HomeShellTest, PhoneBarMoreSheetAndBadges)
{
    HomeShell &s = shellFor();
    dismissPrompts();
    // 700 is below the 720 limit, so the phone bar replaces the rail.
    s.resize(700, 800);
    QCoreApplication::processEvents();
    const auto &dest = s.phoneBar()->destinations();
    ASSERT_EQ(dest.size(), 4);
    EXPECT_EQ(dest.last().label, u"المزيد"_s);
    EXPECT_EQ(dest.last().badge, s.alertsBadge());
    int notInfo = 0;
    // The comparison adds 0 or 1: alerts of severity "info" are listed but do not count towards
    // the badge.
    for (const AppAlert &a : app.services().alerts().alerts())
        notInfo += a.severity() != u"info"_s;
    EXPECT_EQ(s.alertsBadge(), notInfo);
    EXPECT_EQ(s.phoneBar()->selected(), 0);

    // The More sheet opens a section of its group.
    QTest::mouseClick(s.phoneBar(), Qt::LeftButton, {}, s.phoneBar()->centreOf(3));
    ui::ModalDialog *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window.findChild<ui::ModalDialog *>(u"moreSheet"_s);
        return sheet && sheet->isVisible();
    }));
    QWidget *cell = nullptr;
    // All the cells share one object name, so the accessible name tells the settings cell apart.
    for (auto *w : sheet->findChildren<QWidget *>(u"moreCell"_s))
        if (w->accessibleName() == u"الإعدادات"_s)
            cell = w;
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.current() == u"settings"_s; }));
    // Once a section is opened from the sheet, the last destination takes over that section's
    // label and the selection, so the bar still names where the user is.
    EXPECT_EQ(s.phoneBar()->destinations().last().label, u"الإعدادات"_s);
    EXPECT_EQ(s.phoneBar()->selected(), 3);
}
