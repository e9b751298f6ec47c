// Fault injection: every kind, its path/method/count matching, and the guard of the test routes.
#include "bo_suite.h"

#include <QElapsedTimer>
#include <httplib.h>

namespace {

class Faults : public BackOfficeSuite {
protected:
    // Filters on the exact title and asks for ids alone, so the array's length is the number of
    // expenses stored under that title.
    int expenses(const QString &title) { return get("/rest/v1/expenses?" + query({{"select", "id"}, {"title", "eq." + title}})).body.toArray().size(); }
};

TEST_F(Faults, StatusAnswersTheNextRequestsOfThePathAndMethod)
{
    // The count falls with matching requests alone: the POST and the products GET below leave it
    // at 2, the next two branch GETs take 503, and the third is back to 200.
    bo().fault({{"path", "/rest/v1/branches"}, {"method", "GET"}, {"status", 503}, {"count", 2}});
    EXPECT_EQ(post("/rest/v1/branches?select=id", QJsonObject{{"name", "فرع"}}).status, 201) << "another method passes";
    EXPECT_EQ(get("/rest/v1/products?select=id").status, 200) << "another path passes";
    const auto first = get("/rest/v1/branches?select=id");
    EXPECT_EQ(first.status, 503);
    // This fault gives no body, so the server has to supply a message of its own.
    EXPECT_FALSE(first.body.toObject().value("message").toString().isEmpty());
    EXPECT_EQ(get("/rest/v1/branches?select=id").status, 503);
    EXPECT_EQ(get("/rest/v1/branches?select=id").status, 200);

    // The path is matched by its beginning, as my_account follows it in the request, and leaving
    // out the method lets the POST match. The given body must come back as the answer's body.
    bo().fault({{"path", "/rest/v1/rpc/"}, {"status", 409}, {"body", QJsonObject{{"message", "device_other_tenant"}}}});
    const auto rpc = post("/rest/v1/rpc/my_account", QJsonObject{});
    EXPECT_EQ(rpc.status, 409);
    EXPECT_EQ(rpc.body.toObject().value("message").toString(), "device_other_tenant");

    // With no path and no method this would catch the GET below. Its 200 shows that clearing drops
    // a fault whose count of 5 is still unspent.
    bo().fault({{"status", 500}, {"count", 5}});
    bo().clearFaults();
    EXPECT_EQ(get("/rest/v1/branches?select=id").status, 200);
}

TEST_F(Faults, DelaysHoldTheAnswerOrItsBody)
{
    bo().fault({{"kind", "delay"}, {"path", "/auth/v1/health"}, {"delay_ms", 700}});
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(bo().request("GET", "/auth/v1/health").status, 200);
    EXPECT_GE(t.elapsed(), 700);

    bo().fault({{"kind", "delay_body"}, {"path", "/rest/v1/branches"}, {"delay_ms", 2000}});
    httplib::SSLClient client("127.0.0.1", bo().port());
    // Verification stays on, so the client must be given the server's own CA file or the handshake
    // fails.
    client.set_ca_cert_path(QFile::encodeName(bo().caFile()).constData());
    client.enable_server_certificate_verification(true);
    // -1 means not seen yet.
    qint64 headAt = -1, bodyAt = -1;
    std::string body;
    t.restart();
    // A streaming GET shows head and body apart: the first callback runs once the headers are in,
    // the second for each piece of body. Returning false from either would cancel the request. The
    // path starts with /api/db, which the fault's path leaves out.
    const auto res = client.Get("/api/db/rest/v1/branches?select=name", {{"Authorization", "Bearer " + token().toStdString()}},
                                [&](const httplib::Response &) { headAt = t.elapsed(); return true; },
                                [&](const char *data, size_t n) {
                                    // The body may come in several pieces; the first one sets the
                                    // time.
                                    if (bodyAt < 0)
                                        bodyAt = t.elapsed();
                                    body.append(data, n);
                                    return true;
                                });
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_GE(bodyAt, 2000) << "the body after the delay";
    // With the body at 2015 ms the head must be in by 1015 ms. A delay that held both would bring
    // them together and fail here.
    EXPECT_LE(headAt, bodyAt - 1000) << "the head before it";
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).isArray());
}

TEST_F(Faults, DropsLoseTheAnswerBeforeOrAfterTheWrite)
{
    // The method limits the fault to the POST, so the counting GET on the same path gets through.
    // Status 0 stands for a request that got no answer.
    bo().fault({{"kind", "drop_before"}, {"path", "/rest/v1/expenses"}, {"method", "POST"}});
    EXPECT_EQ(post("/rest/v1/expenses", QJsonObject{{"title", "قبل"}}).status, 0);
    EXPECT_EQ(expenses("قبل"), 0) << "nothing ran";

    bo().fault({{"kind", "drop_after"}, {"path", "/rest/v1/expenses"}, {"method", "POST"}});
    EXPECT_EQ(post("/rest/v1/expenses", QJsonObject{{"title", "بعد"}}).status, 0);
    EXPECT_EQ(expenses("بعد"), 1) << "the write stands though its answer was lost";

    bo().fault({{"kind", "drop_after"}, {"path", "/auth/v1/token"}});
    const auto t = bo().signInDemo();
    EXPECT_EQ(bo().request("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", t.refresh}}).status, 0);
    // The fault names no count and is spent by one request, so this second try reaches the server.
    // A 400 for the same refresh token means the first try had already used it up.
    EXPECT_EQ(bo().request("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", t.refresh}}).status, 400)
        << "the lost refresh did rotate the token";
}

TEST_F(Faults, TestRoutesNeedTheFaultToken)
{
    for (const char *path : {"/__test/faults", "/__test/expire-tokens", "/__test/tenant"}) {
        EXPECT_EQ(bo().requestRaw("POST", path, R"({"status":500})", {}).status, 403) << path;
        EXPECT_EQ(bo().requestRaw("POST", path, R"({"status":500})", {{"X-Fault-Token", "wrong-token-of-some-length"}}).status, 403) << path;
    }
    // The refused bodies asked for a 500 on any path; had one been taken as a fault, this GET
    // would fail.
    EXPECT_EQ(get("/rest/v1/branches?select=id").status, 200);
    // With the right token the answer is 400 instead of 403: the token passes and the unknown kind
    // is what is refused.
    const auto bad = bo().requestRaw("POST", "/__test/faults", R"({"kind":"explode"})", {{"X-Fault-Token", bo().faultToken().toStdString()}});
    EXPECT_EQ(bad.status, 400);
}

} // namespace
