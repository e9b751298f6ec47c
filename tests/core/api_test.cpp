// The server client against the development back office over real HTTPS on loopback.
#include "core/api.h"
#include "support/backoffice_fixture.h"
#include "support/frozen_clock.h"
#include "support/run_task.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace testing_support;

namespace {

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = std::make_unique<Api>(bo.base(), bo.caCerts());
        tokens = bo.signInDemo();
        api->setTokenProvider([this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(tokens.access); });
        api->setReachability([this](bool up) { reach.push_back(up); });
    }

    // The status and message of the failure of a call, or status -1 when it succeeded.
    template <typename T>
    std::pair<int, QString> failureOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiException &e) {
            return {e.status, e.message};
        }
        return {-1, QString()};
    }

    static Query eq(const QString &column, const QString &value) { return {{column, u"eq."_s + value}}; }

    BackOfficeProcess bo;
    std::unique_ptr<Api> api;
    Tokens tokens;
    std::vector<bool> reach;
};

TEST_F(ApiTest, TableCallsRoundTripValuesThatLookLikeQuerySyntax)
{
    const QStringList names = {"a+b", "x&y=z", "#hash", "100%", "' OR 1=1 --", "قهوة عربية", "c,d)(e"};
    int n = 0;
    for (const QString &name : names) {
        QJsonObject row{{"name", name}, {"phone", u"05000000%1"_s.arg(++n, 2, 10, QLatin1Char('0'))}};
        const QJsonObject inserted = runTask(api->insert("customers", row));
        ASSERT_FALSE(inserted.value("id").toString().isEmpty()) << name.toStdString();
        Api::SelectOptions s;
        s.filters = eq("name", name);
        const auto found = runTask(api->select("customers", s));
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        EXPECT_EQ(found[0].value("name").toString(), name);
        EXPECT_EQ(found[0].value("id"), inserted.value("id"));
    }
    EXPECT_TRUE(std::all_of(reach.begin(), reach.end(), [](bool b) { return b; }));
}

TEST_F(ApiTest, UpdateAndDeleteWorkByFilter)
{
    const QJsonObject row = runTask(api->insert("customers", QJsonObject{{"name", "سعيد"}}));
    const QString id = row.value("id").toString();
    const auto updated = runTask(api->update("customers", QJsonObject{{"name", "سعيد الجديد"}}, eq("id", id)));
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(updated->value("name").toString(), u"سعيد الجديد"_s);
    EXPECT_FALSE(runTask(api->update("customers", QJsonObject{{"name", "x"}}, eq("id", "00000000-0000-0000-0000-000000000000"))).has_value());
    runTask(api->remove("customers", eq("id", id)));
    Api::SelectOptions s;
    s.filters = eq("id", id);
    EXPECT_TRUE(runTask(api->select("customers", s)).isEmpty());
}

TEST_F(ApiTest, SelectKeepsOnlyObjectsAndLimits)
{
    Api::SelectOptions s;
    s.columns = "id,name,base_price";
    s.order = "name.asc";
    s.limit = 3;
    const auto rows = runTask(api->select("products", s));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_LE(rows[0].value("name").toString(), rows[1].value("name").toString());
    EXPECT_FALSE(rows[0].contains("barcode"));
}

TEST_F(ApiTest, StatusesBecomeExceptionsWithTheServersMessage)
{
    struct Row { int status; QJsonObject body; QString message; bool reachable; };
    const std::vector<Row> rows = {
        {400, QJsonObject{{"error", QJsonObject{{"message", "فرع غير معروف"}}}}, "فرع غير معروف", true},
        {409, QJsonObject{{"message", ""}, {"error", "duplicate key value"}}, "duplicate key value", true},
        {422, QJsonObject{{"code", "x"}}, "خطأ من السيرفر (422)", true},
        {302, QJsonObject{{"message", "moved"}}, "moved", true},
        {500, QJsonObject{{"message", "boom"}}, "boom", true},
        {501, QJsonObject{{"message", "nope"}}, "nope", false},
        {502, QJsonObject{{"message", "bad gateway"}}, "bad gateway", false},
        {503, QJsonObject{{"message", "down"}}, "down", false},
        {504, QJsonObject{{"message", "slow"}}, "slow", false},
    };
    for (const Row &r : rows) {
        reach.clear();
        bo.fault(QJsonObject{{"path", "/rest/v1/products"}, {"kind", "status"}, {"status", r.status}, {"body", r.body}});
        const auto [status, message] = failureOf(api->select("products"));
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(message, r.message) << r.status;
        ASSERT_EQ(reach.size(), 1u);
        EXPECT_EQ(reach[0], r.reachable) << r.status;
    }
}

TEST_F(ApiTest, PlainTextAndBrokenBodies)
{
    const QString t299(299, QLatin1Char('x'));
    const QString t300(300, QLatin1Char('x'));
    bo.fault(QJsonObject{{"path", "/rest/v1/products"}, {"kind", "status"}, {"status", 400}, {"text", t299}});
    EXPECT_EQ(failureOf(api->select("products")), std::make_pair(400, t299));
    bo.fault(QJsonObject{{"path", "/rest/v1/products"}, {"kind", "status"}, {"status", 400}, {"text", t300}});
    EXPECT_EQ(failureOf(api->select("products")), std::make_pair(400, u"خطأ من السيرفر (400)"_s));
    // A 2xx answer that is not JSON comes back as its text.
    bo.fault(QJsonObject{{"path", "/rest/v1/rpc/my_account"}, {"kind", "status"}, {"status", 200}, {"text", "نعم"}});
    EXPECT_EQ(runTask(api->rpc("my_account")).toString(), u"نعم"_s);
}

// A page of markup or bytes that are not UTF-8 never reach the operator: the status's own text stands
// in, wherever the failure is shown (sign-in, sync error, a sale's error).
TEST_F(ApiTest, MarkupAndUndecodableBodiesGiveTheTextOfTheirStatus)
{
    struct Row { int status; QString key; QString value; QString message; QString shown; };
    const QString html = u"<html><body><h1>403 Forbidden</h1></body></html>"_s;
    const std::vector<Row> rows = {
        {403, "text", html, "خطأ من السيرفر (403)", "خطأ من السيرفر (403)"},
        {404, "text", "<!DOCTYPE html><title>x</title>", "خطأ من السيرفر (404)", "خطأ من السيرفر (404)"},
        {400, "text", "  <?xml version=\"1.0\"?><e/>", "خطأ من السيرفر (400)", "خطأ من السيرفر (400)"},
        {400, "hex", "7b22223a22ff227d", "خطأ من السيرفر (400)", "خطأ من السيرفر (400)"},
        {422, "hex", "c328", "خطأ من السيرفر (422)", "خطأ من السيرفر (422)"},
        {502, "text", html, "خطأ من السيرفر (502)", "السيرفر غير متاح حالياً — حاول بعد قليل"},
        {500, "hex", "ff", "خطأ من السيرفر (500)", "السيرفر غير متاح حالياً — حاول بعد قليل"},
    };
    for (const Row &r : rows) {
        reach.clear();
        bo.fault(QJsonObject{{"path", "/rest/v1/products"}, {"kind", "status"}, {"status", r.status}, {r.key, r.value}});
        try {
            runTask(api->select("products"));
            ADD_FAILURE() << r.status;
        } catch (const ApiException &e) {
            EXPECT_EQ(e.status, r.status);
            EXPECT_EQ(e.message, r.message) << r.value.toStdString();
            EXPECT_EQ(friendlyError(e), r.shown) << r.value.toStdString();
        }
        ASSERT_EQ(reach.size(), 1u);
        EXPECT_EQ(reach[0], r.status <= 500);
    }
    // A 2xx answer of bytes that are not UTF-8 holds nothing: no body, and the server was reached.
    reach.clear();
    bo.fault(QJsonObject{{"path", "/rest/v1/rpc/my_account"}, {"kind", "status"}, {"status", 200}, {"hex", "7b22223a22ff227d"}});
    EXPECT_TRUE(runTask(api->rpc("my_account")).isUndefined());
    EXPECT_EQ(reach, std::vector<bool>{true});
}

TEST_F(ApiTest, PingTellsWhetherTheServerAnswered)
{
    EXPECT_TRUE(runTask(api->ping()));
    for (int status : {404, 500}) {
        bo.fault(QJsonObject{{"path", "/auth/v1/health"}, {"kind", "status"}, {"status", status}});
        EXPECT_TRUE(runTask(api->ping())) << status;
    }
    for (int status : {502, 503, 504}) {
        bo.fault(QJsonObject{{"path", "/auth/v1/health"}, {"kind", "status"}, {"status", status}});
        EXPECT_FALSE(runTask(api->ping())) << status;
    }
    bo.stop();
    EXPECT_FALSE(runTask(api->ping()));
    EXPECT_FALSE(reach.back());
}

TEST_F(ApiTest, AnExpiredTokenIsRefreshedOnceAndTheCallResent)
{
    int refreshes = 0;
    api->setRefresher([&]() -> QCoro::Task<bool> {
        ++refreshes;
        tokens = bo.signInDemo();
        co_return true;
    });
    bo.expireTokens();
    EXPECT_FALSE(runTask(api->select("products")).isEmpty());
    EXPECT_EQ(refreshes, 1);

    // A refresh that fails leaves the 401, with the session-expired text.
    api->setRefresher([&]() -> QCoro::Task<bool> { ++refreshes; co_return false; });
    bo.expireTokens();
    try {
        runTask(api->select("products"));
        FAIL();
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status, 401);
        EXPECT_EQ(friendlyError(e), u"انتهت الجلسة — سجّل الدخول من جديد"_s);
    }
    EXPECT_EQ(refreshes, 2);
}

TEST_F(ApiTest, A401IsNotRefreshedForUnauthenticatedCallsOrResends)
{
    int refreshes = 0;
    api->setRefresher([&]() -> QCoro::Task<bool> { ++refreshes; co_return true; });
    // The resend meets a 401 as well: it is not refreshed a second time.
    bo.fault(QJsonObject{{"path", "/rest/v1/products"}, {"kind", "status"}, {"status", 401}, {"count", 2}});
    EXPECT_EQ(failureOf(api->select("products")).first, 401);
    EXPECT_EQ(refreshes, 1);

    Api::SendOptions o;
    o.auth = false;
    bo.fault(QJsonObject{{"path", "/rest/v1/products"}, {"kind", "status"}, {"status", 401}});
    EXPECT_EQ(failureOf(api->send("GET", "/rest/v1/products", o)).first, 401);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ApiTest, EachWaitHasItsOwnTimeLimit)
{
    using namespace std::chrono_literals;
    Api::SendOptions o;
    o.timeout = 1500ms;
    // The client's time limits run on a frozen clock; the server's delays are real ones that outlast them
    // (cut short when it stops).
    FrozenClock clock;
    const auto failure = [](StartedTask<QJsonValue> &call) -> std::pair<int, QString> {
        try {
            call.result();
        } catch (const ApiException &e) {
            return {e.status, e.message};
        }
        return {-1, QString()};
    };
    // Until the request has reached the server, and what the network thread told of its sending meanwhile
    // (which restarts the limit) has been taken in.
    const auto arrived = [&](StartedTask<QJsonValue> &call) {
        const bool in = waitUntil([&] { return call.done() || bo.pendingFaults() == 0; }, 60000);
        waitUntil([] { return false; }, 100);
        return in;
    };

    // The answer's head never comes: the limit holds from the request's sending to the millisecond.
    bo.fault(QJsonObject{{"path", "/auth/v1/health"}, {"kind", "delay"}, {"delay_ms", 120000}});
    StartedTask<QJsonValue> headless(api->send("GET", "/auth/v1/health", o));
    ASSERT_TRUE(arrived(headless));
    ASSERT_FALSE(headless.done());
    clock.advance(1499ms);
    EXPECT_FALSE(waitUntil([&] { return headless.done(); }, 200)) << "gave up before its limit";
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return headless.done(); }, 60000));
    EXPECT_EQ(failure(headless), std::make_pair(0, u"انتهت مهلة الاتصال"_s));
    EXPECT_FALSE(reach.back());

    // The head arrives, the body stalls: the body's own wait runs out.
    bo.fault(QJsonObject{{"path", "/auth/v1/health"}, {"kind", "delay_body"}, {"delay_ms", 120000}});
    StartedTask<QJsonValue> bodiless(api->send("GET", "/auth/v1/health", o));
    ASSERT_TRUE(arrived(bodiless));
    ASSERT_FALSE(bodiless.done());
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(100ms);
        return bodiless.done();
    }, 60000));
    EXPECT_EQ(failure(bodiless), std::make_pair(0, u"انتهت مهلة الاتصال"_s));

    // A body that keeps coming for longer than the limit, each piece well within it: the call succeeds.
    // The frozen clock moves no faster than real time here, while the server's pieces come every 300 ms.
    bo.fault(QJsonObject{{"path", "/auth/v1/health"}, {"kind", "trickle_body"}, {"delay_ms", 300}});
    StartedTask<QJsonValue> trickling(api->send("GET", "/auth/v1/health", o));
    ASSERT_TRUE(arrived(trickling));
    ASSERT_TRUE(waitUntil([&] {
        waitUntil([] { return false; }, 100);
        clock.advance(100ms);
        return trickling.done();
    }, 60000));
    EXPECT_EQ(failure(trickling).first, -1);

    // A head that comes late but within the limit: the call succeeds.
    bo.fault(QJsonObject{{"path", "/auth/v1/health"}, {"kind", "delay"}, {"delay_ms", 300}});
    StartedTask<QJsonValue> late(api->send("GET", "/auth/v1/health", o));
    ASSERT_TRUE(arrived(late));
    clock.advance(1499ms);
    ASSERT_TRUE(waitUntil([&] { return late.done(); }, 60000));
    EXPECT_EQ(failure(late).first, -1);
}

TEST_F(ApiTest, AServerThatNeverShakesHandsTimesOut)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
    Api quiet(u"https://127.0.0.1:%1/api/db"_s.arg(silent.serverPort()), bo.caCerts());
    Api::SendOptions o;
    o.timeout = std::chrono::milliseconds(600);
    o.auth = false;
    try {
        runTask(quiet.send("GET", "/auth/v1/health", o));
        FAIL();
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.message, u"انتهت مهلة الاتصال"_s);
    }
}

TEST_F(ApiTest, NoAnswerFailuresAreNamedByTheirCause)
{
    // A server whose certificate this client does not trust.
    Api untrusting(bo.base());
    Api::SendOptions o;
    o.auth = false;
    try {
        runTask(untrusting.send("GET", "/auth/v1/health", o));
        FAIL();
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.message, u"تعذر الاتصال الآمن بالسيرفر"_s);
    }
    // The connection closes before an answer (four times: the network stack itself sends a request up to
    // three more times when the connection closes before any answer).
    bo.fault(QJsonObject{{"path", "/auth/v1/health"}, {"kind", "drop_before"}, {"count", 4}});
    EXPECT_EQ(failureOf(api->send("GET", "/auth/v1/health", o)), std::make_pair(0, u"انقطع الاتصال"_s));
    // Nobody listens.
    bo.stop();
    EXPECT_EQ(failureOf(api->send("GET", "/auth/v1/health", o)), std::make_pair(0, u"لا يوجد اتصال بالإنترنت"_s));
    EXPECT_FALSE(reach.back());
}

TEST_F(ApiTest, FunctionsCarryTheDeviceIdUnlessTheCallerGivesOne)
{
    api->setDeviceId("device-token-1");
    const QJsonObject own = objectOf(runTask(api->callFunction("echo", QJsonObject{{"a", 1}})));
    EXPECT_EQ(own.value("device_id").toString(), u"device-token-1"_s);
    EXPECT_EQ(own.value("a").toInt(), 1);
    const QJsonObject given = objectOf(runTask(api->callFunction("echo", QJsonObject{{"device_id", "other"}})));
    EXPECT_EQ(given.value("device_id").toString(), u"other"_s);
}

// An answer of over a megabyte is taken out of the network layer a slice at a time: every slice must land in
// its place, and none may be left behind when the transfer ends.
TEST_F(ApiTest, AnAnswerOfManySlicesArrivesWholeAndInOrder)
{
    QString big;
    for (int i = 0; i < 250000; ++i)
        big += QString::number(i) + QLatin1Char(',');
    ASSERT_GT(big.size(), 1536 * 1024);
    api->setDeviceId("device-token-1");
    const QJsonObject echoed = objectOf(runTask(api->callFunction("echo", QJsonObject{{"text", big}})));
    EXPECT_TRUE(echoed.value("text").toString() == big);
}

TEST_F(ApiTest, ABaseEndingInASlashMakesNoDoubleSlash)
{
    Api slashed(bo.base() + "/", bo.caCerts());
    EXPECT_TRUE(runTask(slashed.ping()));
}

} // namespace
