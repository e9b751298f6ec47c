// The application root: one page per session stage, activity for the idle lock, and the lock closing
// whatever was open above the shell.
#include "root/tarvo_app.h"
#include "app/app_services.h"
#include "core/api.h"
#include "root/splash_screen.h"
#include "core/clock.h"
#include "features/auth/login_screen.h"
#include "features/auth/pin_screen.h"
#include "features/auth/web_setup_screen.h"
#include "features/shell/home_shell.h"
#include "printing/fonts.h"
#include "services/alerts_service.h"
#include "services/business_profile.h"
#include "services/device_service.h"
#include "services/session_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "ui/confirm.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class RootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<TarvoApp>(app.services());
        root->resize(1366, 820);
        root->show();
    }
    void TearDown() override
    {
        root.reset();
        Clock::set({});
    }
    SessionService &session() { return app.services().session(); }

    testing_support::AppHarness app;
    std::unique_ptr<TarvoApp> root;
};

template <typename Page>
bool shows(TarvoApp &root)
{
    return waitUntil([&] { return qobject_cast<Page *>(root.page()) != nullptr; });
}

} // namespace

// The program makes its root inside a window made before any theme, with the system's face; every widget
// of the page, those without a text role of their own too, must still draw in the theme's face.
TEST_F(RootTest, ARootMadeInAnEarlierWindowDrawsItsPageInTheThemeFace)
{
    root.reset();
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 10));
    QWidget window;
    window.resize(1366, 820);
    auto *inWindow = new TarvoApp(app.services(), &window);
    ASSERT_NE(inWindow->page(), nullptr);
    QList<QWidget *> widgets = inWindow->page()->findChildren<QWidget *>();
    widgets.prepend(inWindow->page());
    for (QWidget *w : widgets)
        EXPECT_EQ(QFontInfo(w->font()).family(), fonts::cairo) << w->metaObject()->className() << " " << w->objectName().toStdString();
}

// The program's start makes the root while the faces register and its page once they are in: until then the
// root makes no page, not even when the session changes, and from then on it follows the session.
TEST_F(RootTest, ARootWhosePageIsLeftForLaterMakesItWhenAsked)
{
    root.reset();
    QWidget window;
    auto *later = new TarvoApp(app.services(), &window, TarvoApp::FirstPage::later);
    EXPECT_EQ(later->page(), nullptr);
    app.signInDemo();
    EXPECT_EQ(later->page(), nullptr);
    later->showFirstPage();
    EXPECT_NE(qobject_cast<PinScreen *>(later->page()), nullptr);
    app.unlock(app.bo.demoPin());
    EXPECT_TRUE(shows<HomeShell>(*later));
}

TEST_F(RootTest, OnePagePerStage)
{
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    std::unique_ptr<QWidget> splash(TarvoApp::pageFor(SessionStage::booting, app.services()));
    EXPECT_NE(qobject_cast<SplashScreen *>(splash.get()), nullptr);

    ASSERT_TRUE(shows<LoginScreen>(*root));
    app.signInDemo();
    ASSERT_TRUE(shows<PinScreen>(*root));
    EXPECT_FALSE(static_cast<PinScreen *>(root->page())->setup());
    app.unlock(app.bo.demoPin());
    ASSERT_TRUE(shows<HomeShell>(*root));
    QPointer<QWidget> firstShell = root->page();

    // A lock shows the PIN screen at once; the next unlock builds a new shell.
    session().lock();
    EXPECT_NE(qobject_cast<PinScreen *>(root->page()), nullptr);
    app.unlock(app.bo.demoPin());
    ASSERT_TRUE(shows<HomeShell>(*root));
    EXPECT_NE(root->page(), firstShell.data());
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstShell.isNull();
    }));

    runTask(session().logout());
    ASSERT_TRUE(shows<LoginScreen>(*root));
    const auto fresh = app.bo.createTenant();
    ASSERT_EQ(runTask(session().login(fresh.email, fresh.password)), ActionResult());
    ASSERT_TRUE(shows<PinScreen>(*root));
    EXPECT_TRUE(static_cast<PinScreen *>(root->page())->setup());
    runTask(session().logout());
    const auto unfinished = app.bo.createTenant({{"onboarded", false}});
    ASSERT_EQ(runTask(session().login(unfinished.email, unfinished.password)), ActionResult());
    EXPECT_TRUE(shows<WebSetupScreen>(*root));
}

TEST_F(RootTest, QtsOwnTextsAreArabic)
{
    EXPECT_EQ(QLocale(), QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    const auto arabic = [](const QString &text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                   return !c.isLetter() || (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF);
               });
    };
    // Standard dialog buttons and the text fields' context menu come from Qt's Arabic catalogue.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    EXPECT_TRUE(arabic(cancel)) << cancel.toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), cancel);
    EXPECT_TRUE(arabic(box.button(QDialogButtonBox::Ok)->text()));
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text().section(u'\t', 0, 0).remove(u'&');
    ASSERT_FALSE(items.isEmpty());
    for (const QString &item : items)
        EXPECT_TRUE(arabic(item)) << item.toStdString();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
}

TEST_F(RootTest, KeysAndClicksAnywhereCountAsActivity)
{
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    ASSERT_TRUE(shows<HomeShell>(*root));
    ui::dismissAllDialogs();
    QDateTime now = QDateTime::currentDateTime();
    Clock::set([&] { return now; });
    session().touch();

    // A key typed into a field reaches the field and counts.
    auto *field = new QLineEdit(root.get());
    field->show();
    field->setFocus();
    now = now.addSecs(29 * 60);
    QTest::keyClicks(field, u"7"_s);
    EXPECT_EQ(field->text(), u"7"_s);
    now = now.addSecs(2 * 60);
    session().checkIdle();
    EXPECT_EQ(session().stage(), SessionStage::unlocked);

    // So does a click on a dialog.
    std::optional<bool> answer;
    auto asking = [&]() -> QCoro::Task<> { answer = co_await confirm(root.get(), u"t"_s, u"m"_s, u"ok"_s); };
    auto running = asking();
    auto *dialog = root->findChild<ui::ModalDialog *>(u"confirmDialog"_s);
    ASSERT_NE(dialog, nullptr);
    now = now.addSecs(29 * 60);
    QTest::mouseClick(dialog->surface(), Qt::LeftButton);
    now = now.addSecs(2 * 60);
    session().checkIdle();
    EXPECT_EQ(session().stage(), SessionStage::unlocked);

    // Without activity the idle check locks, and the lock closes the dialog above the shell.
    now = now.addSecs(31 * 60);
    session().checkIdle();
    EXPECT_EQ(session().stage(), SessionStage::locked);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    for (auto *d : root->findChildren<QDialog *>())
        EXPECT_FALSE(d->isVisible());
    EXPECT_NE(qobject_cast<PinScreen *>(root->page()), nullptr);
}

// Minimising the window is the desktop's going away: restored after a while, the till syncs or locks.
TEST_F(RootTest, MinimisedAndRestoredWindowSyncsOrLocksByTheTimeAway)
{
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    AppServices &services = app.services();
    ASSERT_TRUE(waitUntil([&] { return services.ready() && !services.syncing(); }, 60000));
    struct Row {
        const char *name;
        int awaySeconds;
        bool syncs;
        bool locks;
    };
    qint64 offset = 0;
    for (const Row &row : {Row{"20 s", 20, false, false}, Row{"40 s", 40, true, false}, Row{"31 min", 31 * 60, false, true}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(waitUntil([&] { return !services.syncing(); }, 30000));
        bool synced = false;
        QMetaObject::Connection watch = QObject::connect(&services, &AppServices::changed, [&] { synced = synced || services.syncing(); });
        root->setWindowState(Qt::WindowMinimized);
        offset += row.awaySeconds * 1000LL;
        Clock::set([offset] { return QDateTime::currentDateTime().addMSecs(offset); });
        root->setWindowState(Qt::WindowNoState);
        QObject::disconnect(watch);
        EXPECT_EQ(synced, row.syncs);
        EXPECT_EQ(session().stage(), row.locks ? SessionStage::locked : SessionStage::unlocked);
    }
}

// Restoring the window tells of the desktop's coming back twice, by the window's state and by the
// application's: the services hear it once, and read the operator's profile once.
TEST_F(RootTest, RestoredWindowResumesOnce)
{
    app.signInDemo();
    // An employee, whose profile is read again at each coming back.
    app.unlock(app.bo.demoEmployee(u"cashier"_s).value("pin").toString());
    AppServices &services = app.services();
    ASSERT_TRUE(waitUntil([&] { return services.ready() && !services.syncing(); }, 60000));
    auto *http = services.api().findChild<QNetworkAccessManager *>();
    ASSERT_NE(http, nullptr);
    const auto isProfileRead = [](const QNetworkReply *r) { return r->url().path().contains(u"employee_profiles"_s); };
    const auto readsInFlight = [&] {
        const auto replies = http->findChildren<QNetworkReply *>();
        return std::any_of(replies.begin(), replies.end(), [&](QNetworkReply *r) { return isProfileRead(r) && !r->isFinished(); });
    };
    // The unlock's own reading of the profile is over first.
    ASSERT_TRUE(waitUntil([&] { return !readsInFlight(); }, 30000));
    int profileReads = 0;
    QObject::connect(http, &QNetworkAccessManager::finished, root.get(), [&](QNetworkReply *r) {
        if (isProfileRead(r))
            ++profileReads;
    });

    // Minimised: the application goes inactive, then the window hides; restored: the window comes back,
    // then the application is active again.
    // Each window state is let settle, as the platform tells it back.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    root->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    root->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return profileReads >= 1 && !readsInFlight(); }, 30000));
    EXPECT_EQ(profileReads, 1);
    EXPECT_EQ(session().stage(), SessionStage::unlocked);
}

// The first unlock asks for the device's branch once the tenant's documents and the branches are there, even
// when the shell showed before; once chosen (and the notifications answered), the next unlock asks nothing.
TEST_F(RootTest, FirstUnlockAsksOnceThereIsSomethingToChoose)
{
    const auto shown = [&](const QString &name) -> ui::ModalDialog * {
        for (auto *d : root->findChildren<ui::ModalDialog *>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    };
    app.signInDemo();
    AppServices &services = app.services();
    app.unlock(app.bo.demoPin());
    ASSERT_TRUE(shows<HomeShell>(*root));
    ASSERT_GE(services.business().branches().size(), 2);
    ASSERT_FALSE(services.device().branchId().has_value());
    ASSERT_TRUE(waitUntil([&] { return shown(u"branchDialog"_s) != nullptr; }, 30000));
    const QString chosen = services.business().branches().at(1).id;
    shown(u"branchDialog"_s)->findChildren<QPushButton *>(u"branchOption"_s).at(1)->click();
    ASSERT_TRUE(waitUntil([&] { return services.device().branchId() == chosen; }, 30000));
    if (services.alerts().ready()) {
        ASSERT_TRUE(waitUntil([&] { return shown(u"notifyPrompt"_s) != nullptr; }, 30000));
        ui::dismissAllDialogs();
    }
    app.settle();

    session().lock();
    ASSERT_TRUE(shows<PinScreen>(*root));
    app.unlock(app.bo.demoPin());
    ASSERT_TRUE(shows<HomeShell>(*root));
    // The prompts' turn comes right after the shell is shown with the tenant ready.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(u"branchDialog"_s), nullptr);
    EXPECT_EQ(shown(u"notifyPrompt"_s), nullptr);
}
