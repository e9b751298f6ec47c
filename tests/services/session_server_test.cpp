// The session against the development back office over HTTPS.
#include "core/api.h"
#include "core/clock.h"
#include "core/secure_box.h"
#include "core/store.h"
#include "services/session_service.h"
#include "support/backoffice_fixture.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::BackOfficeProcess;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Ends just before the number, so a test appends the tries it expects to be left.
const QString kWrongOffline = u"رمز غير صحيح (أو لم يُستخدم على هذا الجهاز مع الإنترنت من قبل) • باقي "_s;

// Counts what reaches the protected store, so a test can tell how often the tokens were saved.
class CountingSecrets : public MemorySecretBackend {
public:
    QCoro::Task<bool> write(QString key, QString value) override
    {
        // Counted before the key is moved away in the next line, and before the result is known,
        // so a failed write would count as well. A key not seen before starts at 0.
        ++writes[key];
        return MemorySecretBackend::write(std::move(key), std::move(value));
    }
    QMap<QString, int> writes;
};

// Each test gets its own server process, secret store and document directory, and starts signed
// out, as the first boot finds nothing stored. The session is the only object that restart
// replaces, so what survives it was really stored.
class SessionServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<CountingSecrets>();
        secrets = backend.get();
        box = std::make_unique<SecureBox>(std::move(backend));
        store = LocalStore::openAt(dir.path() + "/tarvo_data");
        api = std::make_unique<Api>(bo.base(), bo.caCerts());
        restart();
    }
    void TearDown() override
    {
        // A test's clock function may refer to a local variable that no longer exists here, so the
        // clock is reset before anything else can ask it for the time.
        Clock::set({});
        session.reset();
    }
    // A new session object over the same protected store and documents, as after a restart of the program.
    void restart()
    {
        // The new session is built before the assignment destroys the old one. Only what is in the
        // box and the store passes from one to the other.
        session = std::make_unique<SessionService>(api.get(), box.get(), store.get());
        runTask(session->boot());
    }
    QJsonObject sessionEntry() const
    {
        // A missing entry parses to an empty object, so callers can compare entries or read a key
        // without checking first.
        return QJsonDocument::fromJson(secrets->values.value("session").toUtf8()).object();
    }
    void signInDemo()
    {
        ASSERT_EQ(runTask(session->login(bo.demoEmail(), bo.demoPassword())), ActionResult());
        // Locked, and not a setup stage, because the demo business is onboarded and has an admin
        // PIN. A sign-in alone never opens the till.
        ASSERT_EQ(session->stage(), SessionStage::locked);
    }
    void unlockOnline(const QString &pin)
    {
        ASSERT_EQ(runTask(session->unlock(pin)), ActionResult());
        ASSERT_EQ(session->stage(), SessionStage::unlocked);
    }
    // Moves the client's clock so the access token has `secondsLeft` to live (the server's clock stays).
    void tokenLeft(int secondsLeft)
    {
        // Needs a signed-in session. The expiry is copied once, so the clock stands still: with
        // expiry at 10:00:00 and 30 seconds left it shows 09:59:30, and a refresh that brings a
        // later expiry does not move it.
        const QDateTime expires = *session->expiresAt();
        Clock::set([expires, secondsLeft] { return expires.addSecs(-secondsLeft); });
    }

    BackOfficeProcess bo;
    QTemporaryDir dir;
    CountingSecrets *secrets = nullptr;
    std::unique_ptr<SecureBox> box;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<Api> api;
    std::unique_ptr<SessionService> session;
};

TEST_F(SessionServerTest, SignInChoosesTheStageFromTheBusinessSetup)
{
    const struct {
        QJsonObject tenant;
        SessionStage stage;
    } cases[] = {
        {{{"onboarded", true}, {"admin_pin", "2580"}}, SessionStage::locked},
        {{{"onboarded", true}}, SessionStage::needsAdminPin},
        {{{"onboarded", false}, {"admin_pin", "2580"}}, SessionStage::needsWebSetup},
    };
    // The third case has an admin PIN and still needs the web setup, so a business that is not
    // onboarded is recognised before its PIN is looked at.
    for (const auto &c : cases) {
        const auto t = bo.createTenant(c.tenant);
        // E-mail as typed: spaces and capitals do not matter.
        EXPECT_EQ(runTask(session->login("  " + t.email.toUpper() + " ", t.password)), ActionResult());
        EXPECT_EQ(session->stage(), c.stage) << toString(c.stage).toStdString();
        ASSERT_TRUE(session->account().has_value());
        EXPECT_EQ(session->account()->tenantId(), t.tenantId);
        EXPECT_EQ(store->readMap("account")->value("tenant_id").toString(), t.tenantId);
        EXPECT_FALSE(sessionEntry().value("refresh_token").toString().isEmpty());
        // The same session object serves all cases, so each one has to start signed out.
        runTask(session->logout());
        EXPECT_EQ(session->stage(), SessionStage::signedOut);
    }
}

TEST_F(SessionServerTest, RefusedSignInsGiveTheirTexts)
{
    const auto unconfirmed = bo.createTenant({{"confirmed", false}});
    EXPECT_EQ(runTask(session->login(unconfirmed.email, unconfirmed.password)).kind(), Refusal::unconfirmed);

    const auto t = bo.createTenant();
    const ActionResult wrong = runTask(session->login(t.email, "wrong"));
    EXPECT_EQ(wrong.kind(), Refusal::wrongSecret);
    // Five tries in all. The refusal of the unconfirmed address used none of them, as 4 are left
    // after this first wrong password. The loop below spends those four, and its last answer is
    // the pause.
    EXPECT_EQ(wrong.text(), u"البريد أو كلمة المرور غير صحيحة — باقي 4 محاولة من هذا الجهاز"_s);
    ActionResult last;
    for (int i = 0; i < 4; ++i)
        last = runTask(session->login(t.email, "wrong"));
    // The server pauses this device's sign-in and says for how long.
    ASSERT_FALSE(last);
    EXPECT_EQ(last.kind(), Refusal::lockedOut);
    EXPECT_TRUE(last.text().startsWith(u"محاولات كثيرة"_s)) << last.text().toStdString();
    EXPECT_EQ(session->stage(), SessionStage::signedOut);
    EXPECT_FALSE(secrets->values.contains("session"));

    // This 429 gives no waiting time, so the general text is shown. The server's own message is
    // not passed on, and the right password makes no difference.
    bo.fault({{"path", "/functions/v1/auth-login"}, {"status", 429}, {"body", QJsonObject{{"message", "slow down"}}}});
    const ActionResult paused = runTask(session->login(t.email, t.password));
    EXPECT_EQ(paused.kind(), Refusal::lockedOut);
    EXPECT_EQ(paused.text(), u"محاولات كثيرة — حاول لاحقاً"_s);
}

TEST_F(SessionServerTest, ABootWithAStoredSessionStartsLockedAndReadsTheAccount)
{
    signInDemo();
    // Makes the stored account differ from the server's, so the test can tell the stored name from
    // the one read later.
    runTask(store->write("account", QJsonObject{{"tenant_id", bo.demoTenantId()}, {"name", "old name"}}));
    restart();
    EXPECT_EQ(session->stage(), SessionStage::locked);
    // Boot does not wait for the account: the stored name shows first and is replaced once the
    // answer arrives.
    EXPECT_EQ(session->account()->name(), u"old name"_s);
    ASSERT_TRUE(waitUntil([&] { return session->account()->name() != u"old name"_s; }));
    EXPECT_EQ(session->account()->tenantId(), bo.demoTenantId());
}

TEST_F(SessionServerTest, TenCallsWithAnExpiredTokenShareOneRefresh)
{
    signInDemo();
    const QString oldRefresh = sessionEntry().value("refresh_token").toString();
    const int savedBefore = secrets->writes.value("session");
    // With 30 seconds left the client already treats the token as expired, though the server would
    // still accept it.
    tokenLeft(30);
    std::vector<QCoro::Task<QJsonValue>> calls;
    // A QCoro task starts running when it is created, so all ten calls are under way before the
    // first one is waited for. Awaiting each in turn would let the first refresh finish and leave
    // the others nothing to share.
    for (int i = 0; i < 10; ++i)
        calls.push_back(api->rpc("my_account"));
    for (auto &call : calls)
        EXPECT_EQ(objectOf(runTask(std::move(call))).value("tenant_id").toString(), bo.demoTenantId());
    // Each refresh saves the new tokens, so a single write of the entry means a single refresh.
    EXPECT_EQ(secrets->writes.value("session") - savedBefore, 1);
    // Refresh tokens rotate: a second refresh with the old one would have been refused and signed out.
    EXPECT_NE(sessionEntry().value("refresh_token").toString(), oldRefresh);
    EXPECT_EQ(session->stage(), SessionStage::locked);
}

TEST_F(SessionServerTest, ARefreshWithoutAnAnswerKeepsTheSessionARefusalEndsIt)
{
    signInDemo();
    unlockOnline(bo.demoPin());
    const QJsonObject before = sessionEntry();
    // The clock stays here for the whole test. As the failed refresh leaves the expiry unchanged,
    // the second call finds the token just as close to its end and tries to refresh again.
    tokenLeft(10);

    bo.fault({{"path", "/auth/v1/token"}, {"status", 503}});
    // The call goes on with the old token, which the server still takes.
    EXPECT_FALSE(objectOf(runTask(api->rpc("my_account"))).isEmpty());
    EXPECT_EQ(session->stage(), SessionStage::unlocked);
    // Nothing may be rewritten after an outage: losing the refresh token here would end a session
    // that is still good.
    EXPECT_EQ(sessionEntry(), before);

    bo.fault({{"path", "/auth/v1/token"}, {"status", 401}});
    // The session is over before the call goes out: it goes without a token and is refused.
    EXPECT_THROW(runTask(api->rpc("my_account")), ApiException);
    EXPECT_EQ(session->stage(), SessionStage::signedOut);
    EXPECT_FALSE(session->activeOperator().has_value());
    EXPECT_FALSE(secrets->values.contains("session"));
    // The remembered PINs end with the session.
    EXPECT_FALSE(secrets->values.contains("pins"));
}

TEST_F(SessionServerTest, AnExpiredTokenOnTheServerIsRefreshedOnceAndTheCallResent)
{
    signInDemo();
    // The client's clock still sees a valid token, so no early refresh happens. The call goes out,
    // is refused, and only that refusal leads to the refresh and the second sending.
    bo.expireTokens();
    EXPECT_EQ(objectOf(runTask(api->rpc("my_account"))).value("tenant_id").toString(), bo.demoTenantId());
    EXPECT_EQ(session->stage(), SessionStage::locked);
}

TEST_F(SessionServerTest, UnlockOnlineThenOfflineThenTheOfflineLockOut)
{
    signInDemo();
    const QJsonObject cashier = bo.demoEmployee("cashier");
    // This online unlock is what makes the PIN known to the device, and the offline unlock further
    // down depends on it.
    unlockOnline(cashier.value("pin").toString());
    EXPECT_EQ(session->activeOperator()->empId, cashier.value("id").toString());
    EXPECT_EQ(session->activeOperator()->role, Role::cashier);
    session->lock();

    bo.stop();
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second())); // stored times keep whole seconds
    // Refers to the local `now`, so the time stands still during the tries and moves only by the
    // assignments below.
    Clock::set([&] { return now; });
    unlockOnline(cashier.value("pin").toString());
    EXPECT_EQ(session->activeOperator()->empId, cashier.value("id").toString());
    session->lock();

    // Picks a PIN that cannot be the cashier's own, whatever the demo data holds.
    const QString wrong = cashier.value("pin").toString() == "0000" ? "1111" : "0000";
    // Nine wrong tries count down from 9 to 1, and the tenth locks the device. The count starts
    // full because the unlock above left no record of wrong tries.
    for (int left = 9; left >= 1; --left)
        EXPECT_EQ(runTask(session->unlock(wrong)).text(), kWrongOffline + QString::number(left));
    EXPECT_EQ(runTask(session->unlock(wrong)).kind(), Refusal::lockedOut);
    // Even the right PIN waits now, and the server is not asked.
    const ActionResult waits = runTask(session->unlock(cashier.value("pin").toString()));
    EXPECT_EQ(waits.kind(), Refusal::lockedOut);
    // The text shows the whole minutes left plus one: 1800 seconds give 31. After 29 minutes and 1
    // second, 59 seconds are left and give 1. A further minute brings the time to 30:01 and the
    // PIN works again.
    EXPECT_EQ(waits.text(), u"الجهاز موقوف مؤقتاً — حاول بعد 31 دقيقة"_s);
    now = now.addSecs(29 * 60 + 1);
    EXPECT_EQ(runTask(session->unlock(cashier.value("pin").toString())).text(),
              u"الجهاز موقوف مؤقتاً — حاول بعد 1 دقيقة"_s);
    now = now.addSecs(60);
    unlockOnline(cashier.value("pin").toString());
    EXPECT_FALSE(secrets->values.contains("pin_attempts"));
}

TEST_F(SessionServerTest, ARememberedPinLastsThirtyDaysFromTheLastOnlineUnlock)
{
    signInDemo();
    unlockOnline(bo.demoPin());
    session->lock();
    bo.stop();
    const QDateTime start = QDateTime::currentDateTime();
    // Age is counted in whole days, so 30 days and 23 hours still pass as 30, and at 31 days the
    // PIN is refused. The offline unlock made here does not renew the period, or the second try
    // would pass.
    Clock::set([start] { return start.addDays(30).addSecs(23 * 3600); });
    unlockOnline(bo.demoPin());
    session->lock();
    Clock::set([start] { return start.addDays(31); });
    EXPECT_EQ(runTask(session->unlock(bo.demoPin())).text(),
              u"مرّ أكثر من 30 يوم بدون اتصال — اتصل بالإنترنت لتأكيد الرمز"_s);
    EXPECT_EQ(session->stage(), SessionStage::locked);
}

TEST_F(SessionServerTest, AnotherBusinessesPinNeverUnlocksOffline)
{
    signInDemo();
    unlockOnline(bo.demoPin());
    // The session of A ends without a sign-out (its refresh was refused on another run): A's remembered
    // PIN is still on the device when B signs in, with no account of A read at boot.
    secrets->values.remove("session");
    // Boot finds no session entry and ends signed out, so the sign-in that follows has no earlier
    // tenant in memory to compare with.
    restart();
    ASSERT_EQ(session->stage(), SessionStage::signedOut);
    const auto b = bo.createTenant({{"admin_pin", "7391"}});
    ASSERT_EQ(runTask(session->login(b.email, b.password)), ActionResult());
    ASSERT_EQ(session->stage(), SessionStage::locked);

    bo.stop();
    // The PIN is remembered on the device but for another tenant. The answer is the one for an
    // unknown PIN, with one of ten tries used.
    EXPECT_EQ(runTask(session->unlock(bo.demoPin())).text(), kWrongOffline + "9");
    EXPECT_EQ(session->stage(), SessionStage::locked);
}

TEST_F(SessionServerTest, ServerPinAnswersGiveTheirTexts)
{
    signInDemo();
    // The server's waiting time is rounded up to minutes: 61 seconds show as 2 and 60 as 1. An
    // `ok` that is the string "true" and not the boolean is a refusal, here without a count.
    const struct {
        QJsonObject fault;
        QString text;
    } cases[] = {
        {{{"status", 200}, {"body", QJsonObject{{"ok", false}, {"retry_after", 61}}}},
         u"تم إيقاف الدخول من هذا الجهاز بعد 10 محاولات خاطئة — حاول بعد 2 دقيقة"_s},
        {{{"status", 200}, {"body", QJsonObject{{"ok", false}, {"retry_after", 60}}}},
         u"تم إيقاف الدخول من هذا الجهاز بعد 10 محاولات خاطئة — حاول بعد 1 دقيقة"_s},
        {{{"status", 200}, {"body", QJsonObject{{"ok", false}, {"remaining", 3}}}}, u"رمز PIN غير صحيح • باقي 3 محاولة"_s},
        {{{"status", 200}, {"body", QJsonObject{{"ok", "true"}}}}, u"رمز PIN غير صحيح"_s},
        // A server that answered 500 is there: not a case for the offline check.
        {{{"status", 500}}, u"السيرفر غير متاح حالياً — حاول بعد قليل"_s},
    };
    for (const auto &c : cases) {
        QJsonObject rule = c.fault;
        rule.insert("path", "/rest/v1/rpc/verify_app_pin_v2");
        bo.fault(rule);
        // The PIN is the right one each time, so the text and the closed till come from the
        // planted answer alone.
        EXPECT_EQ(runTask(session->unlock(bo.demoPin())).text(), c.text);
        EXPECT_EQ(session->stage(), SessionStage::locked);
    }
    // Tries the server answered are not added to the device's offline counter. The planted answers
    // did not reach the server's count either, so the real wrong try below is its first and leaves
    // 9.
    EXPECT_FALSE(secrets->values.contains("pin_attempts"));
    // The server's own count of wrong tries.
    EXPECT_EQ(runTask(session->unlock("0000" == bo.demoPin() ? "1111" : "0000")).text(),
              u"رمز PIN غير صحيح • باقي 9 محاولة"_s);
}

TEST_F(SessionServerTest, FirstAdminPinUnlocksAsAdminAndIsRemembered)
{
    const auto t = bo.createTenant({{"onboarded", true}});
    ASSERT_EQ(runTask(session->login(t.email, t.password)), ActionResult());
    ASSERT_EQ(session->stage(), SessionStage::needsAdminPin);
    EXPECT_EQ(runTask(session->setAdminPin("4826")), ActionResult());
    EXPECT_EQ(session->stage(), SessionStage::unlocked);
    EXPECT_TRUE(session->activeOperator()->isAdmin());
    // A second first PIN is refused by the server.
    EXPECT_FALSE(runTask(session->setAdminPin("1357")));
    // The refused second PIN must not have replaced the first, so 4826 still has to unlock, and as
    // admin.
    session->lock();
    unlockOnline("4826");
    EXPECT_TRUE(session->activeOperator()->isAdmin());
}

TEST_F(SessionServerTest, OperatorRefreshFollowsTheProfileAndLocksWhenItIsInactive)
{
    signInDemo();
    const QJsonObject cashier = bo.demoEmployee("cashier");
    unlockOnline(cashier.value("pin").toString());
    int changes = 0;
    QObject::connect(session.get(), &SessionService::changed, [&] { ++changes; });

    runTask(session->refreshOperator());
    // A profile equal to the one in use is no change, so no signal is sent.
    EXPECT_EQ(changes, 0);

    // A separate sign-in as the owner edits the profile directly on the server, so the till's own
    // tokens are not touched and it learns of the edit only through the refresh.
    const QString owner = bo.signInDemo().access;
    const std::string path = "/rest/v1/employee_profiles?id=eq." + cashier.value("id").toString().toStdString();
    ASSERT_EQ(bo.request("PATCH", path, QJsonObject{{"permissions", QJsonObject{{"/accounting", true}}}}, owner).status / 100, 2);
    runTask(session->refreshOperator());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(session->activeOperator()->can("/accounting"));
    // Only the permissions were edited; the name has to come through the refresh unharmed.
    EXPECT_EQ(session->activeOperator()->empName, cashier.value("name").toString());

    // An outage says nothing about the employee, so the operator stays. The test relies on one
    // call using up this rule: the PATCH below goes to the same path and must get through.
    bo.fault({{"path", "/rest/v1/employee_profiles"}, {"status", 503}});
    runTask(session->refreshOperator());
    EXPECT_EQ(session->stage(), SessionStage::unlocked);

    ASSERT_EQ(bo.request("PATCH", path, QJsonObject{{"is_active", false}}, owner).status / 100, 2);
    runTask(session->refreshOperator());
    EXPECT_EQ(session->stage(), SessionStage::locked);
}

TEST_F(SessionServerTest, SigningInToAnotherTenantDropsTheRememberedPins)
{
    signInDemo();
    unlockOnline(bo.demoPin());
    ASSERT_TRUE(secrets->values.contains("pins"));
    const auto b = bo.createTenant({{"admin_pin", "7391"}});
    // No sign-out comes in between, so it is the change of tenant at sign-in that removes the
    // PINs.
    ASSERT_EQ(runTask(session->login(b.email, b.password)), ActionResult());
    EXPECT_FALSE(secrets->values.contains("pins"));
}

TEST_F(SessionServerTest, SignOutEndsTheServerSession)
{
    signInDemo();
    // Taken before the sign-out, which removes the stored entry.
    const QString refresh = sessionEntry().value("refresh_token").toString();
    runTask(session->logout());
    EXPECT_EQ(session->stage(), SessionStage::signedOut);
    const auto r = bo.request("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", refresh}});
    // The old refresh token is refused by the server itself, so the session was ended there and
    // not just forgotten on the device.
    EXPECT_EQ(r.status, 400);
}

} // namespace
