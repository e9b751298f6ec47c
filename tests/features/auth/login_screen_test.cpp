// The sign-in and first-setup screens with the real session against the development back office.
#include "core/api.h"
#include "core/secure_box.h"
#include "core/store.h"
#include "features/auth/login_screen.h"
#include "features/auth/web_setup_screen.h"
#include "services/session_service.h"
#include "support/backoffice_fixture.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"
#include "ui/busy_button.h"
#include "ui/labeled_field.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Runs the screens over a real session with its own server process and a fresh temporary folder,
// so no stored sign-in carries over between tests. SetUp boots the session, which must come up
// signed out.
class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        runTask(session.boot());
        ASSERT_EQ(session.stage(), SessionStage::signedOut);
    }

    // Sets both texts directly, replacing what was there. It sends no key events and does not
    // submit.
    void type(LoginScreen &s, const QString &email, const QString &password)
    {
        s.email()->setText(email);
        s.password()->setText(password);
    }
    // The message for an empty form. Tests compare against it to tell a refusal made by the screen
    // from one that followed a request.
    const QString missing = u"اكتب البريد وكلمة المرور"_s;

    // The server comes first because the Api below is built from its address and certificates.
    testing_support::BackOfficeProcess bo;
    QTemporaryDir dir;
    Api api{bo.base(), bo.caCerts()};
    SecureBox box{std::make_unique<MemorySecretBackend>()};
    std::unique_ptr<LocalStore> store = LocalStore::openAt(dir.path() + u"/tarvo_data"_s);
    // Holds pointers to the three members above, so it is declared after them and destroyed before
    // them.
    SessionService session{&api, &box, store.get()};
};

} // namespace

TEST_F(LoginScreenTest, EmptyFieldsAreRefusedWithoutARequest)
{
    // The next sign-in request fails: had an empty form sent one, the real sign-in below would succeed.
    bo.fault({{"path", "/functions/v1/auth-login"}, {"kind", "status"}, {"status", 500}});
    LoginScreen s(session);
    s.show();
    // The first pair has an email of spaces only and the second an empty password, so each field
    // is refused on its own.
    for (const auto &[email, password] :
         std::vector<std::pair<QString, QString>>{{u"   "_s, u"x"_s}, {bo.demoEmail(), QString()}}) {
        type(s, email, password);
        runTask(s.login());
        EXPECT_EQ(s.error(), missing);
    }
    type(s, bo.demoEmail(), bo.demoPassword());
    runTask(s.login());
    ASSERT_TRUE(s.error().has_value());
    // A different message shows that the complete form got past the empty check and met the
    // failing request.
    EXPECT_NE(*s.error(), missing);
    EXPECT_EQ(session.stage(), SessionStage::signedOut);
    // Both fields stay as typed after a refusal.
    EXPECT_EQ(s.password()->text(), bo.demoPassword());
    EXPECT_EQ(s.email()->text(), bo.demoEmail());
}

TEST_F(LoginScreenTest, APasswordOfSpacesIsSentAndItsRefusalShown)
{
    LoginScreen s(session);
    s.show();
    type(s, bo.demoEmail(), u"   "_s);
    s.submit()->click();
    // Checked straight after the click, so both busy states must be set before click() returns.
    EXPECT_TRUE(s.busy());
    EXPECT_TRUE(s.submit()->busy());
    ASSERT_TRUE(waitUntil([&] { return !s.busy(); }));
    ASSERT_TRUE(s.error().has_value());
    // Spaces count as a password, unlike in the email, so the refusal is not the one for an empty
    // form.
    EXPECT_NE(*s.error(), missing);
    EXPECT_EQ(s.password()->text(), u"   "_s);
    EXPECT_FALSE(s.submit()->busy());
}

TEST_F(LoginScreenTest, EyeTogglesThePasswordAndSuccessClearsIt)
{
    LoginScreen s(session);
    s.show();
    type(s, bo.demoEmail(), bo.demoPassword());
    EXPECT_EQ(s.password()->edit()->echoMode(), QLineEdit::Password);
    // The action is found by its object name inside the line edit, as a user would reach it.
    s.password()->edit()->findChild<QAction *>(u"eye"_s)->trigger();
    EXPECT_EQ(s.password()->edit()->echoMode(), QLineEdit::Normal);
    // Only the display changes: the text is the same whether shown or hidden.
    EXPECT_EQ(s.password()->text(), bo.demoPassword());
    // Calls the screen's own method from the shown state, so it must switch back to what the eye
    // changed.
    s.toggleShowPassword();
    EXPECT_EQ(s.password()->edit()->echoMode(), QLineEdit::Password);

    // Enter in the password field signs in.
    s.password()->edit()->setFocus();
    QTest::keyClick(s.password()->edit(), Qt::Key_Return);
    // A successful sign-in ends locked, not open: the PIN is still to come.
    ASSERT_TRUE(waitUntil([&] { return session.stage() == SessionStage::locked; }));
    // The stage can change before login() has finished, so the checks on the screen wait for it
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !s.busy(); }));
    EXPECT_FALSE(s.error().has_value());
    EXPECT_EQ(s.password()->text(), QString());
}

TEST_F(LoginScreenTest, FirstSetupNoticeSignsOutEvenOffline)
{
    const auto tenant = bo.createTenant({{"onboarded", false}});
    // The sign-in itself succeeds for a tenant that is not onboarded. Only the stage it leads to
    // differs.
    ASSERT_EQ(runTask(session.login(tenant.email, tenant.password)), ActionResult());
    ASSERT_EQ(session.stage(), SessionStage::needsWebSetup);
    WebSetupScreen s(session);
    s.show();
    // Stopped before the click, so the sign-out has to complete without an answer from the server.
    bo.stop();
    s.doneButton()->click();
    EXPECT_TRUE(waitUntil([&] { return session.stage() == SessionStage::signedOut; }));
}
