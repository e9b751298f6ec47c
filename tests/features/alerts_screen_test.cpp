// The alerts screen inside the home shell against the development back office: the empty state, groups by
// severity, colours, routes to sections and the refresh button.
#include "app/app_services.h"
#include "ui/theme.h"
#include "features/alerts/alert_card.h"
#include "features/alerts/alerts_screen.h"
#include "features/shell/home_shell.h"
#include "ui/shell_nav.h"
#include "services/alerts_service.h"
#include "services/connectivity_service.h"
#include "support/app_harness.h"
#include "support/first_run_prompts.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/empty_state.h"
#include "ui/modal_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Builds an alert from JSON alone, so a test can leave a field out as well as set it. alert("a",
// "", "t") has neither a severity nor a route key.
AppAlert alert(const char *key, const char *severity, const char *title, std::optional<const char *> route = {})
{
    // As the device's own: each refresh replaces them.
    QJsonObject j{{"key", key}, {"type", "pending_upload"}, {"title", QString::fromUtf8(title)}, {"body", u"تفاصيل التنبيه"_s}};
    // An empty severity leaves the key out altogether instead of storing an empty string.
    if (*severity)
        j["severity"] = severity;
    if (route)
        j["route"] = *route;
    return AppAlert{j};
}

// Each test starts signed in and unlocked, on the alerts screen, with no server alerts. Tests then
// call show() to set the device's own alerts and read the result back through groups() and
// cards().
class AlertsScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        // The screens are built in the theme the application root applies first.
        testing_support::useTheme(Brightness::light);
        app.signInDemo();
        app.unlock(app.bo.demoPin());
        app.settle();
        shell = new HomeShell(app.services(), &window);
        window.resize(1366, 820);
        // No layout is set on the window, so the shell does not follow its size and has to be
        // given it.
        shell->resize(window.size());
        window.show();
        testing_support::dismissFirstRunPrompts(window, app.services());
        // The server has nothing to say: only the alerts a test shows are listed.
        app.bo.fault({{"path", "/rest/v1/rpc/app_alerts"}, {"kind", "status"}, {"status", 200}, {"body", "[]"}});
        // Comes after the fault is set, so a request made here is answered with the empty list.
        runTask(app.services().alerts().refresh(std::nullopt, {}, true));
        ui::ShellNav::go(shell, u"alerts"_s);
        screen = qobject_cast<AlertsScreen *>(shell->screen(u"alerts"_s));
        // A fatal failure in SetUp keeps the test body from running, so the helpers below can use
        // screen without a null check.
        ASSERT_NE(screen, nullptr);
    }
    // Replaces the device's own alerts with the given list, then delivers pending events so the
    // screen can react. Tests that count cards still wait for them.
    void show(QList<AppAlert> own)
    {
        runTask(app.services().alerts().refresh(std::nullopt, std::move(own), false));
        QCoreApplication::processEvents();
    }
    // Reads the group headings from the groupTitle property, in the order findChildren meets the
    // widgets. A test comparing this list therefore checks the order of the children, not their
    // position on screen.
    QStringList groups() const
    {
        QStringList out;
        for (auto *g : screen->findChildren<QWidget *>(u"alertGroup"_s))
            if (!g->property("groupTitle").isNull() && g->parent())
                out << g->property("groupTitle").toString();
        return out;
    }
    // Searches the tree anew on each call, so a wait on its size sees cards added since the last
    // look.
    QList<AlertCard *> cards() const { return screen->findChildren<AlertCard *>(u"alertCard"_s); }

    // Declared before the window, so it is destroyed after it and the services outlive the widgets
    // that use them.
    testing_support::AppHarness app;
    QWidget window;
    HomeShell *shell = nullptr;
    AlertsScreen *screen = nullptr;
};

} // namespace

TEST(AlertCardTest, SeverityColourAndGroup)
{
    struct Row {
        const char *severity;
        QColor color;
        const char *group;
    };
    // The last row has no severity and must come out as information: blue, in the same group as
    // "info".
    for (const Row &r : std::vector<Row>{{"critical", tone::red, "عاجل"},
                                         {"warning", tone::amber, "يحتاج متابعة"},
                                         {"info", tone::blue, "للعلم"},
                                         {"", tone::blue, "للعلم"}}) {
        // Goes through a real alert, so the row without a severity also checks what severity()
        // gives for a missing key.
        const AppAlert a = alert("k", r.severity, "t");
        EXPECT_EQ(AlertCard::colorOf(a.severity()), r.color) << r.severity;
        EXPECT_EQ(AlertsScreen::groupLabel(a.severity()), QString::fromUtf8(r.group)) << r.severity;
    }
}

TEST_F(AlertsScreenTest, EmptyThenGroupedInRankOrder)
{
    show({});
    // This is also the starting point for the later check that the empty state goes away.
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<ui::EmptyState *>() != nullptr; }));
    EXPECT_EQ(screen->findChild<ui::EmptyState *>()->title(), u"كل شيء تمام"_s);

    // Only warnings and information: no critical group.
    show({alert("a", "", "بدون شدة"), alert("b", "warning", "أول تحذير", "/vat"), alert("c", "warning", "ثاني")});
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 3; }));
    // The alert without a severity was passed first but is listed last, so the order comes from
    // the severity and not from the input. Alerts b and c make the count of 2, and a makes the 1.
    EXPECT_EQ(groups(), (QStringList{u"يحتاج متابعة (2)"_s, u"للعلم (1)"_s}));
    // findChild also finds hidden widgets, so the empty state has to be gone from the tree and not
    // just out of sight.
    EXPECT_EQ(screen->findChild<ui::EmptyState *>(), nullptr);

    // Closes open dialogs so that none covers the screen in the saved pictures.
    ui::dismissAllDialogs();
    testing_support::saveScreenshots(&window, u"alerts_screen"_s);
}

TEST_F(AlertsScreenTest, RoutesOpenTheirSections)
{
    // Covers the three cases of a route: one the shell knows, one it does not, and none at all.
    show({alert("v", "critical", "إقرار", "/vat"), alert("x", "warning", "مجهول", "/nowhere"),
          alert("n", "info", "بلا مسار")});
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 3; }));
    window.repaint();
    AlertCard *unknown = nullptr, *none = nullptr, *vat = nullptr;
    for (AlertCard *c : cards()) {
        // Sorts the cards by key, so the test does not depend on their order. The conditional
        // picks the pointer to assign: "v" sets vat, "x" sets unknown, and what remains, "n", sets
        // none.
        const QString key = c->alert().key().value_or(QString());
        (key == "v" ? vat : key == "x" ? unknown : none) = c;
    }
    // The chevron depends on the alert having a route, not on that route leading anywhere.
    EXPECT_TRUE(unknown->hasChevron());
    EXPECT_FALSE(none->hasChevron());
    QTest::mouseClick(none, Qt::LeftButton);
    EXPECT_EQ(shell->current(), u"alerts"_s);
    QTest::mouseClick(unknown, Qt::LeftButton);
    EXPECT_EQ(shell->current(), u"alerts"_s);
    // Clicked last because it leaves the alerts section, where the two clicks before it must have
    // stayed. The route "/vat" opens the section named "accounting".
    QTest::mouseClick(vat, Qt::LeftButton);
    EXPECT_EQ(shell->current(), u"accounting"_s);
}

TEST_F(AlertsScreenTest, RefreshRunsOnceAndOfflineLineShows)
{
    screen->refreshButton()->click();
    // Read with no wait after the click, so the flag must be set before click() returns.
    EXPECT_TRUE(screen->refreshing());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    // click() does nothing on a disabled button, so this one cannot start a second refresh.
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->refreshing(); }));
    EXPECT_TRUE(screen->refreshButton()->isEnabled());

    // The card has to be there before the server stops, to show that a failed refresh keeps what
    // was listed.
    show({alert("a", "warning", "تحذير")});
    app.bo.stop();
    runTask(screen->refresh());
    // Without this the offline line below would be looked for while the app still counts itself
    // online.
    ASSERT_FALSE(app.services().connectivity().online());
    QCoreApplication::processEvents();
    ASSERT_FALSE(cards().isEmpty());
    auto *line = screen->findChild<QLabel *>(u"alertsOffline"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), u"بدون إنترنت — تنبيهات السيرفر من آخر تحديث"_s);
}
