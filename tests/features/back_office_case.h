#pragma once
// A back-office screen inside the real home shell, against the development back office: the demo owner
// unlocked, the window at 1366 x 820, first-run prompts dismissed.
#include "app/app_services.h"
#include "features/shell/home_shell.h"
#include "ui/shell_nav.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/customer_directory.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "ui/theme.h"
#include "support/app_harness.h"
#include "ui/theme_watch.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/snack_log.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

class BackOfficeScreenCase : public ::testing::Test {
protected:
    // Where the screen under test lives: a section of the home shell, or a screen a test makes itself
    // in the window (SetUp leaves the window empty and hidden).
    enum class Host { homeShell, ownScreen };

    BackOfficeScreenCase() = default;
    // A back office whose data survives stop() and start(), for tests that go offline and back.
    explicit BackOfficeScreenCase(testing_support::BackOfficeProcess::Config config) : app(config) {}
    explicit BackOfficeScreenCase(Host host) : _host(host) {}

    void SetUp() override
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        // The screens are built in the theme the application root applies first.
        testing_support::useTheme(Brightness::light);
        app.signInDemo();
        app.unlock(app.bo.demoPin());
        window.resize(1366, 820);
        if (_host == Host::ownScreen)
            return;
        shell = new HomeShell(app.services(), &window);
        shell->resize(window.size());
        window.show();
        shell->show();
        app.dismissFirstRunPrompts();
    }
    // A screen made by the test, filling the window, shown.
    template <typename T>
    T *showOwn(T *screen)
    {
        screen->resize(window.size());
        window.show();
        return screen;
    }
    void TearDown() override
    {
        ui::dismissAllDialogs();
        app.settle();
    }

    AppServices &services() { return app.services(); }
    ProductCatalog &catalog() { return app.services().catalog(); }
    CustomerDirectory &customers() { return app.services().customers(); }
    BusinessProfile &business() { return app.services().business(); }
    CatalogSync &catalogSync() { return app.services().catalogSync(); }

    template <typename T>
    T *openSection(const QString &id)
    {
        ui::ShellNav::go(shell, id);
        QCoreApplication::processEvents();
        return qobject_cast<T *>(shell->screen(id));
    }
    // The shown dialog or page of a type, waited for.
    template <typename T>
    T *shown(int timeoutMs = 10000)
    {
        T *found = nullptr;
        testing_support::waitUntil([&] {
            found = nullptr;
            for (T *d : window.findChildren<T *>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        }, timeoutMs);
        return found;
    }
    template <typename T>
    bool noneShown()
    {
        for (T *d : window.findChildren<T *>())
            if (d->isVisible())
                return false;
        return true;
    }
    QString snack() { return ui::shownSnack(&window); }
    // Until the message has been shown (however briefly) since the last one waited for.
    bool waitSnack(const QString &text) { return snacks.waitFor(text); }
    void goOffline()
    {
        app.bo.stop();
        testing_support::runTask(services().connectivity().check());
        ASSERT_FALSE(services().connectivity().online());
    }
    // The product of the catalogue with this Arabic name.
    std::optional<Product> product(const QString &nameAr)
    {
        for (const ProductRef &p : catalog().productRows())
            if (p->displayName == nameAr)
                return *p;
        return std::nullopt;
    }
    std::optional<Customer> customer(const QString &name)
    {
        for (const auto &row : customers().customerRows())
            if (row.value("name").toString() == name)
                return Customer(row);
        return std::nullopt;
    }
    // The window once its animations and loads ended, in the theme in force.
    void screenshot(const QString &name) { testing_support::saveScreenshot(&window, name); }
    // The window in light and in dark, as name-light.png and name-dark.png.
    void screenshots(const QString &name) { testing_support::saveScreenshots(&window, name); }

    testing_support::AppHarness app;
    QWidget window;
    HomeShell *shell = nullptr;
    testing_support::SnackLog snacks{&window};

private:
    Host _host = Host::homeShell;
};
