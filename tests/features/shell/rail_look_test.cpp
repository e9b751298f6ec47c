// The side rail of the home shell in a window as low as a small laptop's: every item can be reached, a cue
// shows that more lie below, and no scroll bar shows in the rail in either theme.
#include "features/shell/home_shell.h"
#include "features/shell/side_rail.h"
#include "support/app_harness.h"
#include "support/ink_probe.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/modal_dialog.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

namespace {

// The part of the item the rail's list shows.
QRect shownPart(shell::SideRail *rail, QWidget *item)
{
    QWidget *viewport = rail->scrollArea()->viewport();
    return QRect(item->mapTo(viewport, QPoint(0, 0)), item->size()) & viewport->rect();
}

} // namespace

TEST(RailLook, LowWindowScrollsTheRailBehindACue)
{
    testing_support::AppHarness app;
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        const std::string theme = b == Brightness::dark ? "dark" : "light";
        ink_probe::applyTheme(b);
        QWidget window;
        auto *home = new HomeShell(app.services(), &window);
        window.resize(1000, 820);
        home->resize(window.size());
        window.show();
        app.dismissFirstRunPrompts();
        shell::SideRail *rail = home->rail();
        ASSERT_TRUE(rail->isVisible());
        ASSERT_FALSE(rail->extended());
        ASSERT_TRUE(waitUntil([&] { return rail->cueDown()->isVisible(); })) << theme;
        ui::dismissAllDialogs();
        QCoreApplication::processEvents();
        testing_support::saveScreenshot(&window, u"shell-compact-"_s + QString::fromStdString(theme));

        shell::RailItem *last = rail->items().last();
        EXPECT_LT(shownPart(rail, last).height(), last->height()) << theme << " (the window is low enough to cut)";
        EXPECT_FALSE(rail->cueUp()->isVisible()) << theme;
        EXPECT_FALSE(rail->scrollArea()->verticalScrollBar()->isVisible()) << theme;

        QTest::mouseClick(rail->cueDown(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return shownPart(rail, last).height() == last->height(); })) << theme;
        EXPECT_FALSE(rail->cueDown()->isVisible()) << theme;
        EXPECT_TRUE(rail->cueUp()->isVisible()) << theme;
        QTest::mouseClick(rail->cueUp(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !rail->cueUp()->isVisible(); })) << theme;

        // Extended, the list scrolls the same way, with no scroll bar either.
        window.resize(1366, 820);
        home->resize(window.size());
        ASSERT_TRUE(waitUntil([&] { return rail->extended(); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(rail->scrollArea()->verticalScrollBar()->isVisible()) << theme;
        const QScrollBar *bar = rail->scrollArea()->verticalScrollBar();
        EXPECT_EQ(rail->cueDown()->isVisible(), bar->value() < bar->maximum()) << theme;
        testing_support::saveScreenshot(&window, u"shell-extended-"_s + QString::fromStdString(theme));
    }
    ink_probe::applyTheme(Brightness::light);
}

// At the program's default window size (1366 × 820) the administrator's rail shows every item, the last
// ("الإعدادات") whole and clear of the cue.
TEST(RailLook, DefaultWindowShowsTheLastItemWhole)
{
    testing_support::AppHarness app;
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const std::string theme = b == Brightness::dark ? "dark" : "light";
        ink_probe::applyTheme(b);
        QWidget window;
        auto *home = new HomeShell(app.services(), &window);
        window.resize(1366, 820);
        home->resize(window.size());
        window.show();
        shell::SideRail *rail = home->rail();
        ASSERT_TRUE(waitUntil([&] { return rail->extended() && !rail->items().isEmpty(); })) << theme;
        // The unlock's prompts (branch, notifications) out of the picture, as they come.
        app.dismissFirstRunPrompts();
        shell::RailItem *last = rail->items().last();
        EXPECT_EQ(last->id(), u"settings"_s);
        EXPECT_EQ(shownPart(rail, last).height(), last->height()) << theme;
        if (rail->cueDown()->isVisible()) {
            const QRect cue(rail->cueDown()->mapTo(rail, QPoint(0, 0)), rail->cueDown()->size());
            const QRect item(last->mapTo(rail, QPoint(0, 0)), last->size());
            EXPECT_FALSE(cue.intersects(item)) << theme;
        }
        testing_support::saveScreenshot(&window, u"shell-default-"_s + QString::fromStdString(theme));
    }
    ink_probe::applyTheme(Brightness::light);
}
