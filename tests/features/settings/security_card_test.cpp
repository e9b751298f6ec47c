// The notifications, privacy and security cards of the settings screen against the development back
// office: notification choices kept, link fallbacks, sign-out refused with unsent sales, and deleting the
// business account.
#include "app/app_services.h"
#include "core/api.h"
#include "core/pricing.h"
#include "core/store.h"
#include "services/business_profile.h"
#include "features/settings/delete_account_dialog.h"
#include "features/settings/notifications_card.h"
#include "features/settings/security_card.h"
#include "features/settings/settings_screen.h"
#include "services/alerts_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/url_catcher.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/snack.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Fixture for the cards that act on the session. A test calls open() first, which signs in,
// unlocks and builds the screen; until then the screen pointer is null. queueSale() then leaves an
// unsent sale where a test needs one, and child() looks controls up afresh after each change. The
// harness is declared before the window, so the widgets are destroyed while the services they use
// still exist.
class SecurityCardTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::setLayoutDirection(Qt::RightToLeft); }
    SettingsScreen &open(const QString &email = {}, const QString &password = {})
    {
        // Without an email the demo business is used with its own PIN. Otherwise the given tenant
        // logs in, and it must have been created with admin_pin 4321 for the unlock below to work.
        if (email.isEmpty()) {
            app.signInDemo();
            app.unlock(app.bo.demoPin());
        } else {
            ASSERT_NO_ERR(runTask(app.services().session().login(email, password)));
            app.unlock(u"4321"_s);
        }
        window.resize(1366, 820);
        screen = new SettingsScreen(app.services(), &window);
        screen->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        return *screen;
    }
    // gtest's ASSERT macros return without a value, so they cannot stand in open(), which returns
    // a reference. This void helper holds the assertion instead.
    static void ASSERT_NO_ERR(const ActionResult &r) { ASSERT_TRUE(r) << r.text().toStdString(); }
    // One sale kept on the device: the server does not answer while it is made.
    void queueSale()
    {
        // The 503 covers up to 50 requests, so that repeated attempts to send also fail and the
        // sale stays queued for the rest of the test.
        app.bo.fault({{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "status"}, {"status", 503}, {"count", 50}});
        // The invoice number is taken before the sale is created and handed over to it, so the
        // sale has its number without any answer to its submission.
        const InvoiceNumber taken = runTask(app.services().device().takeSeq());
        CheckoutInput in;
        CartLine l;
        l.productId = u"p1"_s;
        l.name = u"قهوة"_s;
        l.base = unitPrice(10.0, true, VatCategory::standard, std::nullopt);
        l.unit = l.base;
        l.qty = 1;
        in.lines = {l};
        in.paymentMethod = PaymentMethod::cash;
        in.amountPaid = 10;
        in.orderType = OrderType::takeaway;
        in.branchId = app.services().branchId();
        // The device id is dereferenced, so it must already exist: call open() before this. The
        // result is not looked at; tests check pendingCount() instead.
        runTask(app.services().sales().create(*app.services().device().id(), in, taken,
                                              app.services().business().seller()));
    }
    // The control as shown now: replaced contents go first.
    template <typename T>
    static T *child(QWidget *w, const char *name)
    {
        testing_support::turnEventLoop();
        return w->findChild<T *>(QString::fromLatin1(name));
    }

    testing_support::AppHarness app;
    QWidget window;
    SettingsScreen *screen = nullptr;
};

} // namespace

TEST_F(SecurityCardTest, NotificationChoicesAreKept)
{
    SettingsScreen &s = open();
    NotificationsCard *card = s.notificationsCard();
    child<QCheckBox>(card, "type_vat_due")->click();
    ASSERT_TRUE(waitUntil([&] { return app.services().alerts().disabled().contains(u"vat_due"_s); }));
    child<QCheckBox>(card, "notificationsOn")->click();
    // The predicate looks the checkbox up on each pass, because the card may replace its contents
    // while the wait turns the event loop.
    ASSERT_TRUE(waitUntil([&] { return !child<QCheckBox>(card, "quietHours")->isEnabled(); }));
    EXPECT_FALSE(child<QCheckBox>(card, "quietHours")->isEnabled());
    // The control names are built from the alert keys, so vat_due is looked up as type_vat_due.
    // The temporary string lives until the end of the full expression, which keeps its c_str()
    // valid during the lookup.
    for (const auto &[key, label] : NotificationsCard::alertTypes)
        EXPECT_FALSE(child<QCheckBox>(card, ("type_" + key.toString().toStdString()).c_str())->isEnabled())
            << key.toString().toStdString();
    // The main switch disables the separate choices without rewriting them: the type switched off
    // stays unchecked and an untouched one stays checked.
    EXPECT_FALSE(child<QCheckBox>(card, "type_vat_due")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(card, "type_low_stock")->isChecked());

    // Read again as after a restart, once the choice is on disk (it is written a moment after the click).
    ASSERT_TRUE(waitUntil([&] {
        // A missing key gives an undefined value, which differs from false. Reading it with
        // toBool() would give false as well and end the wait before the choice was written.
        const std::optional<QJsonObject> prefs = app.services().store().readMap(u"alert_prefs"_s);
        return prefs && prefs->value(u"enabled"_s) == QJsonValue(false);
    }));
    // A second service over the same store shares no memory with the first, so what it reports
    // after init() comes from the stored document.
    AlertsService again(&app.services().api(), &app.services().store());
    runTask(again.init());
    EXPECT_TRUE(again.disabled().contains(u"vat_due"_s));
    EXPECT_FALSE(again.enabled());

    // On again: the answer is recorded.
    child<QCheckBox>(card, "notificationsOn")->click();
    ASSERT_TRUE(waitUntil([&] { return app.services().alerts().enabled() && app.services().alerts().asked(); }));
}

TEST_F(SecurityCardTest, LinksOpenOrFallBackToTheClipboard)
{
    SettingsScreen &s = open();
    {
        // The catchers last only to the end of this block. The terms link is clicked after it,
        // when nothing takes https links any more, and so reaches the clipboard path.
        testing_support::UrlCatcher https(u"https"_s);
        testing_support::UrlCatcher mail(u"mailto"_s);
        child<QPushButton>(&s, "privacyPage")->click();
        child<QPushButton>(&s, "supportMail")->click();
        ASSERT_EQ(https.opened.size(), 1);
        EXPECT_TRUE(https.opened[0].toString().endsWith(u"/privacy"_s));
        ASSERT_EQ(mail.opened.size(), 1);
        EXPECT_EQ(mail.opened[0].scheme(), u"mailto"_s);
        // The Arabic subject is percent-encoded in the link, so it is decoded before the
        // comparison.
        EXPECT_TRUE(QUrl::fromPercentEncoding(mail.opened[0].toEncoded()).contains(u"subject=دعم تطبيق تارفو"_s));
    }
    // No browser: the address is copied and said.
    child<QPushButton>(&s, "termsPage")->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.endsWith(u"/terms"_s));
    EXPECT_EQ(ui::shownSnack(&s), u"تم نسخ الرابط: "_s + copied);
}

TEST_F(SecurityCardTest, SignOutIsRefusedWhileSalesWait)
{
    SettingsScreen &s = open();
    queueSale();
    ASSERT_EQ(app.services().sales().pendingCount(), 1);
    child<QPushButton>(s.securityCard(), "signOut")->click();
    QDialog *d = nullptr;
    // The predicate also assigns the pointer, and it asks for visibility because a dialog can
    // exist before it is shown.
    ASSERT_TRUE(waitUntil([&] { return (d = window.findChild<QDialog *>(u"cannotLeaveDialog"_s)) != nullptr && d->isVisible(); }));
    // The 1 in the text is the number of unsent sales, made by the single queueSale() above.
    EXPECT_TRUE(child<QLabel>(d, "cannotLeaveText")->text().startsWith(u"فيه 1 فاتورة"_s));
    child<QPushButton>(d, "cannotLeaveOk")->click();
    testing_support::turnEventLoop();
    EXPECT_EQ(app.services().session().stage(), SessionStage::unlocked);
}

TEST_F(SecurityCardTest, AdministratorWhoIsNotTheOwnerAsksSupport)
{
    const auto tenant = app.bo.createTenant({{"role", "admin"}, {"admin_pin", "4321"}});
    SettingsScreen &s = open(tenant.email, tenant.password);
    EXPECT_EQ(child<QPushButton>(s.securityCard(), "deleteAccount"), nullptr);
    testing_support::UrlCatcher mail(u"mailto"_s);
    child<QPushButton>(s.securityCard(), "requestDeletion")->click();
    ASSERT_EQ(mail.opened.size(), 1);
    EXPECT_TRUE(QUrl::fromPercentEncoding(mail.opened[0].toEncoded()).contains(u"البريد: "_s + tenant.email));
    // The server refuses the deletion to anyone but the owner.
    const QJsonObject body{{"action", "delete_account"}, {"confirm_account", tenant.accountNumber}, {"password", tenant.password}};
    // This goes past the screen, straight to the server function, with the right account number
    // and password, so the role is what remains to be refused. runTask passes the task's exception
    // on to the caller.
    EXPECT_THROW(runTask(app.services().api().callFunction(u"account-manage"_s, body)), ApiException);
}

TEST_F(SecurityCardTest, OwnerDeletesTheBusiness)
{
    const auto tenant = app.bo.createTenant({{"admin_pin", "4321"}});
    SettingsScreen &s = open(tenant.email, tenant.password);
    queueSale();
    child<QPushButton>(s.securityCard(), "deleteAccount")->click();
    DeleteAccountDialog *d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = window.findChild<DeleteAccountDialog *>()) != nullptr && d->isVisible(); }));
    // The warning depends on the sale queued before the dialog was opened.
    EXPECT_NE(child<QLabel>(d, "pendingWarning"), nullptr);

    struct Try {
        QString account, password;
        const char *error;
    };
    // Each row breaks one field and keeps the other right, so the message shows which check
    // stopped it. The account number is checked with a valid password, then the password with a
    // valid account number.
    for (const Try &t : std::vector<Try>{{u"1"_s, tenant.password, "اكتب رقم الحساب بشكل صحيح للتأكيد"},
                                         {tenant.accountNumber, QString(), "اكتب كلمة المرور"}}) {
        d->accountField()->setText(t.account);
        d->passwordField()->setText(t.password);
        runTask(d->remove());
        EXPECT_EQ(d->error(), QString::fromUtf8(t.error));
    }
    // A wrong password: the server's refusal in the dialog, nothing gone.
    d->accountField()->setText(u"  "_s + tenant.accountNumber + u" "_s);
    d->passwordField()->setText(u"wrong-password"_s);
    runTask(d->remove());
    ASSERT_TRUE(d->error().has_value());
    EXPECT_EQ(app.services().session().stage(), SessionStage::unlocked);
    EXPECT_EQ(app.services().sales().pendingCount(), 1);

    d->passwordField()->setText(tenant.password);
    d->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return app.services().session().stage() == SessionStage::signedOut; }, 20000));
    // The unsent sale went with the business's documents.
    for (const QString &name : app.services().store().names())
        EXPECT_FALSE(name.startsWith(u"sales_"_s)) << name.toStdString();
    // The business is gone from the server.
    EXPECT_FALSE(runTask(app.services().session().login(tenant.email, tenant.password)));
}

// The server deletes the business once it has the request: nothing on the device may cut the request off
// from its outcome.
TEST_F(SecurityCardTest, ADeletionUnderWayCannotBeDismissedAndALockWaitsForIt)
{
    const auto tenant = app.bo.createTenant({{"admin_pin", "4321"}});
    SettingsScreen &s = open(tenant.email, tenant.password);
    queueSale();
    child<QPushButton>(s.securityCard(), "deleteAccount")->click();
    DeleteAccountDialog *d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = window.findChild<DeleteAccountDialog *>()) != nullptr && d->isVisible(); }));
    // The pointer clears itself when the dialog is deleted, so the last check can ask about a
    // dialog that may no longer exist.
    QPointer<DeleteAccountDialog> dialog(d);
    d->accountField()->setText(tenant.accountNumber);
    SessionService &session = app.services().session();
    // Tries the ways out one after another: Escape, a click on the barrier, the general dismissal
    // and a session lock. It must run while a request is under way.
    const auto tryToGetAway = [&] {
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3)); // the barrier, outside the dialog's surface
        ui::dismissAllDialogs();
        session.lock();
    };

    // A refusal that takes its time: the dialog stays, and the lock comes once the answer is in.
    d->passwordField()->setText(u"wrong-password"_s);
    // The 1.5 second delay keeps the request open long enough for all the attempts to fall inside
    // it.
    app.bo.fault({{"path", "/functions/v1/account-manage"}, {"kind", "delay"}, {"delay_ms", 1500}});
    d->deleteButton()->click();
    // Waiting for busy() matters: before it is set, the dialog may still be dismissed.
    ASSERT_TRUE(waitUntil([&] { return d->busy(); }));
    tryToGetAway();
    EXPECT_TRUE(d->isVisible());
    // The lock was asked for but is held back while the request runs. It takes effect after the
    // refusal arrives, so the stage is locked further down and the test has to unlock again.
    EXPECT_EQ(session.stage(), SessionStage::unlocked);
    ASSERT_TRUE(waitUntil([&] { return !d->busy(); }, 20000));
    EXPECT_TRUE(d->error().has_value());
    EXPECT_EQ(session.stage(), SessionStage::locked);
    app.unlock(u"4321"_s);

    // The deletion itself: dismissals and a lock while it runs, and the device still forgets the business.
    d->passwordField()->setText(tenant.password);
    app.bo.fault({{"path", "/functions/v1/account-manage"}, {"kind", "delay"}, {"delay_ms", 1500}});
    d->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d->busy(); }));
    tryToGetAway();
    EXPECT_TRUE(d->isVisible());
    // After a successful deletion the stage ends as signedOut: the lock asked for meanwhile must
    // not leave the session locked on a business that is gone.
    ASSERT_TRUE(waitUntil([&] { return session.stage() == SessionStage::signedOut; }, 20000));
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    // Only the printer document may remain, since it describes this device's equipment and not the
    // deleted business.
    for (const QString &name : app.services().store().names())
        EXPECT_TRUE(name == u"printer"_s) << name.toStdString();
}
