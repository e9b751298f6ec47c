// The client's own Api against the back office: the answers it expects, refresh on 401, lost answers, and a
// server that goes away and comes back with its data.
#include "bo_suite.h"

#include "core/api.h"
#include "support/run_task.h"

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

ApiSelectOptions where(Query filters)
{
    ApiSelectOptions o;
    o.filters = std::move(filters);
    return o;
}

class ClientCalls : public BackOfficeSuite {
protected:
    // The provider reads the token through a shared string at each call, so writing to *_access
    // changes what this Api sends next without building another one. A second call of api() points
    // _access at the newer Api's string.
    std::unique_ptr<Api> api(const QString &access)
    {
        auto a = std::make_unique<Api>(bo().base(), bo().caCerts());
        auto holder = std::make_shared<QString>(access);
        _access = holder;
        // A copy: QCoro moves from an lvalue of another type given to co_return.
        a->setTokenProvider([holder]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*holder); });
        a->setDeviceId("till-token-000000000001");
        return a;
    }
    std::shared_ptr<QString> _access;
};

TEST_F(ClientCalls, TablesProceduresAndFunctions)
{
    auto a = api(token());
    ApiSelectOptions zeroRated = where({{"vat_category", "eq.Z"}});
    zeroRated.columns = "id,name_ar,vat_exemption_code";
    // The limit lies above the two rows expected, so a size of 2 means the filter found two and
    // not that the list was cut.
    zeroRated.limit = 5;
    zeroRated.order = "name_ar.asc";
    const QList<QJsonObject> z = runTask(a->select("products", zeroRated));
    ASSERT_EQ(z.size(), 2);
    EXPECT_EQ(z[0].value("vat_exemption_code").toString(), "VATEX-SA-35");

    const QJsonObject row = runTask(a->insert("customers", QJsonObject{{"name", "عميل جديد"}, {"phone", "0541234567"}}));
    EXPECT_EQ(row.value("name").toString(), "عميل جديد");
    const auto changed = runTask(a->update("customers", QJsonObject{{"stamps", 4}}, {{"id", "eq." + row.value("id").toString()}}));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->value("stamps").toInt(), 4);
    // An update that matches no row gives an empty optional and does not throw, unlike the refused
    // insert below.
    EXPECT_FALSE(runTask(a->update("customers", QJsonObject{{"stamps", 4}}, {{"id", "eq.none"}})));

    try {
        // Same phone as the customer inserted above under another name, so the phone alone causes
        // the conflict.
        runTask(a->insert("customers", QJsonObject{{"name", "مكرر"}, {"phone", "0541234567"}}));
        FAIL() << "a duplicate phone is refused";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status, 409);
        EXPECT_EQ(friendlyError(e), u"البيانات مسجلة من قبل"_s);
    }
    const QString expense = runTask(a->insert("expenses", QJsonObject{{"title", "إيجار"}, {"amount", 1000}}, "id")).value("id").toString();
    runTask(a->remove("expenses", {{"id", "eq." + expense}}));
    // Reads the row back, as the result of remove itself is not looked at.
    EXPECT_TRUE(runTask(a->select("expenses", where({{"id", "eq." + expense}}))).isEmpty());

    EXPECT_EQ(textOrNone(runTask(a->rpc("my_account")).toObject().value("tenant_id")), bo().demoTenantId());
    const QJsonObject login = runTask(a->callFunction("auth-login", {{"email", bo().demoEmail()}, {"password", bo().demoPassword()}}, false)).toObject();
    EXPECT_TRUE(login.value("access_token").isString());
    EXPECT_TRUE(runTask(a->ping()));
}

TEST_F(ClientCalls, ExpiredTokenIsRefreshedOnceAndResent)
{
    auto a = api(token());
    auto tokens = std::make_shared<testing_support::Tokens>(bo().signInDemo());
    *_access = tokens->access;
    auto holder = _access;
    int refreshes = 0;
    Api *raw = a.get();
    // The captures live in the closure and not in the coroutine's frame, so the closure must
    // outlast the co_await. The counter can be taken by reference because runTask finishes each
    // call inside this test.
    a->setRefresher([raw, holder, tokens, &refreshes]() -> QCoro::Task<bool> {
        ++refreshes;
        ApiSendOptions o;
        o.query = {{"grant_type", "refresh_token"}};
        o.json = QJsonObject{{"refresh_token", tokens->refresh}};
        // The refresh token in the body is the credential of this request; the access token has
        // expired by the time it is sent.
        o.auth = false;
        const QJsonObject answer = (co_await raw->send("POST", "/auth/v1/token", o)).toObject();
        *holder = answer.value("access_token").toString();
        // Both halves of the pair are replaced, so a further refresh would send the newest refresh
        // token.
        tokens->refresh = answer.value("refresh_token").toString();
        co_return !holder->isEmpty();
    });
    // The token expires after the Api has it: the first select meets a 401, refreshes and is sent
    // again. The second select finds the new token in the holder, so the count stays at 1.
    bo().expireTokens();
    EXPECT_FALSE(runTask(a->select("branches")).isEmpty());
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(runTask(a->select("branches")).isEmpty());
    EXPECT_EQ(refreshes, 1);

    try {
        // This Api has neither token provider nor refresher, so the 401 reaches the caller as an
        // exception. The temporary lives until the end of the full expression, thus until runTask
        // has returned.
        runTask(Api(bo().base(), bo().caCerts()).select("branches"));
        FAIL() << "the public token reads no table";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status, 401);
        EXPECT_TRUE(e.message.contains("JWT"));
    }
}

TEST_F(ClientCalls, LostAnswersAndServerOutages)
{
    auto a = api(token());
    // Qt's HTTP stack resends a request by itself when the connection closes before any answer, so the
    // fault covers every try; the server then holds the row once per try.
    bo().fault({{"kind", "drop_after"}, {"path", "/rest/v1/expenses"}, {"method", "POST"}, {"count", 10}});
    try {
        runTask(a->insert("expenses", QJsonObject{{"title", "ضائع"}, {"amount", 5}}));
        FAIL() << "the answer was dropped";
    } catch (const ApiException &e) {
        // Status 0 means that no HTTP answer came. It says nothing about whether the server stored
        // the row, which the select below shows it did.
        EXPECT_EQ(e.status, 0);
    }
    // Part of the fault's count of 10 may be left over, so it is removed before going on.
    bo().clearFaults();
    const auto kept = runTask(a->select("expenses", where({{"title", "eq.ضائع"}})));
    // Only a lower bound holds, as the number of tries is up to Qt; 0 would mean the request was
    // lost before it was stored.
    EXPECT_GE(kept.size(), 1);
    std::cerr << "a dropped POST reached the server " << kept.size() << " times\n";

    bo().fault({{"path", "/auth/v1/health"}, {"status", 503}});
    // A 503 from the health path makes ping answer false; it does not throw.
    EXPECT_FALSE(runTask(a->ping()));
}

// Uses a process of its own and not the suite's, because it stops and restarts it.
TEST(BackOfficeRestart, DataTokensAndPortSurvive)
{
    testing_support::BackOfficeProcess bo({.persistent = true});
    const int port = bo.port();
    const auto t = bo.signInDemo();
    Api a(bo.base(), bo.caCerts());
    a.setTokenProvider([&t]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(t.access); });
    runTask(a.insert("expenses", QJsonObject{{"title", "قبل الإيقاف"}, {"amount", 1}}));

    bo.stop();
    EXPECT_FALSE(runTask(a.ping()));
    bo.start();
    // The Api keeps the address it was built with, so the calls below can only reach a server that
    // came back on the same port.
    EXPECT_EQ(bo.port(), port);
    EXPECT_TRUE(runTask(a.ping()));
    // Sent with the token from before the stop and with no refresher set, so a row here shows that
    // both the data and the token survived.
    EXPECT_EQ(runTask(a.select("expenses", where({{"title", "eq.قبل الإيقاف"}}))).size(), 1);
    EXPECT_FALSE(bo.demoPassword().isEmpty());
    EXPECT_EQ(bo.signInDemo().answer.value("user").toObject().value("email").toString(), bo.demoEmail());
}

} // namespace
