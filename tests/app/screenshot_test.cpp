// Pictures of the sign-in, PIN and shell screens at 1366 x 820 and of the dashboard's whole page, in light and
// dark, written to the test artifacts folder for a person to look at; the theme switches live between the two.
#include "../features/dashboard/dashboard_case.h"
#include "root/tarvo_app.h"
#include "app/app_services.h"
#include "features/auth/pin_screen.h"
#include "features/shell/home_shell.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/modal_dialog.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

namespace {

// Saves the window as it is drawn and checks that the page colour of the theme is what it shows.
void shoot(TarvoApp &root, const QString &name, Brightness b)
{
    const QImage shot = testing_support::stillGrab(&root);
    ASSERT_EQ(shot.size(), QSize(1366, 820));
    const QString dir = QStringLiteral(TARVO_TEST_ARTIFACTS);
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + name + (b == Brightness::dark ? u"-dark"_s : u"-light"_s) +
                         u".png"_s;
    ASSERT_TRUE(shot.save(file)) << file.toStdString();
    const QColor corner = shot.pixelColor(2, shot.height() / 2);
    EXPECT_EQ(corner.lightness() < 128, b == Brightness::dark) << name.toStdString();
}

} // namespace

TEST(Screenshots, SignInPinAndShellInLightAndDark)
{
    testing_support::AppHarness app;
    TarvoApp root(app.services());
    root.resize(1366, 820);
    root.show();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        root.applyTheme(b, false);
        shoot(root, u"sign-in"_s, b);
    }
    app.signInDemo();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PinScreen *>(root.page()) != nullptr; }));
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        root.applyTheme(b, true);
        shoot(root, u"pin"_s, b);
    }
    app.unlock(app.bo.demoPin());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HomeShell *>(root.page()) != nullptr; }));
    app.dismissFirstRunPrompts();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        root.applyTheme(b, false);
        shoot(root, u"shell"_s, b);
    }
    root.applyTheme(Brightness::light, false);
}

using DashboardScreenshots = DashboardCase;

TEST_F(DashboardScreenshots, WholePageWithSalesInLightAndDark)
{
    const QStringList menu = names();
    sell({{menu[0], 2}, {menu[1], 1}}, PaymentMethod::cash);
    sell({{menu[1], 1}}, PaymentMethod::card);
    // Tall enough for the whole page.
    window.resize(1366, 1500);
    shell->resize(window.size());
    open();
    screenshot("dashboard_light");
    testing_support::useTheme(Brightness::dark);
    // Rebuilt in the dark theme (painted colours are read on paint).
    emit services().sales().changed();
    screenshot("dashboard_dark");
}
