// Reachability as every call of Api reports it, against the development back office.
#include "core/api.h"
#include "services/connectivity_service.h"
#include "support/backoffice_fixture.h"
#include "support/run_task.h"

#include <QNetworkReply>
#include <algorithm>
#include <gtest/gtest.h>

using testing_support::BackOfficeProcess;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// The members are built in the order they are declared: the back office first, since the Api needs
// its address and certificates, then the service that watches that Api. They are destroyed in
// reverse.
class ConnectivityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&connectivity, &ConnectivityService::changed, [this] { ++changes; });
        QObject::connect(&connectivity, &ConnectivityService::backOnline, [this] { ++backOnline; });
    }
    // A probe of the timer may have started while a slow test waited: it is let finish, so no call is
    // left suspended when the test ends.
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil(
            [this] {
                // The search covers the whole tree below the Api, so replies owned by a child
                // object are found as well.
                const auto replies = api.findChildren<QNetworkReply *>();
                return std::none_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isRunning(); });
            },
            60000));
    }
    // A call whose outcome does not matter here, only what it reports.
    void call(const char *path)
    {
        // No token provider is set on this Api, so the calls go out without a sign-in.
        Api::SendOptions o;
        o.auth = false;
        try {
            runTask(api.send("GET", QString::fromLatin1(path), o));
        } catch (const ApiException &) {
        }
    }

    BackOfficeProcess bo;
    Api api{bo.base(), bo.caCerts()};
    ConnectivityService connectivity{&api};
    int changes = 0;
    int backOnline = 0;
};

TEST_F(ConnectivityTest, OnlyChangesNotifyAndOnlyTheReturnRaisesBackOnline)
{
    EXPECT_TRUE(connectivity.online());
    call("/auth/v1/health");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(backOnline, 0);

    // Two 503 answers, one for each of the next two calls. The first takes the state offline and
    // raises the count to 1; the second finds it offline already and must leave the count at 1.
    bo.fault({{"path", "/auth/v1/health"}, {"status", 503}, {"count", 2}});
    call("/auth/v1/health");
    EXPECT_FALSE(connectivity.online());
    EXPECT_TRUE(connectivity.probing());
    call("/auth/v1/health");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(connectivity.probing());

    call("/rest/v1/no_such_table"); // 404: the server answered
    EXPECT_TRUE(connectivity.online());
    EXPECT_FALSE(connectivity.probing());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(backOnline, 1);
}

TEST_F(ConnectivityTest, CheckProbesAndReportsTheServerGoingAndComing)
{
    EXPECT_TRUE(runTask(connectivity.check()));
    EXPECT_EQ(changes, 0);

    // With the process gone there is no answer at all, not even an error status, and the check
    // must come back false rather than throw.
    bo.stop();
    EXPECT_FALSE(runTask(connectivity.check()));
    EXPECT_FALSE(connectivity.online());
    EXPECT_TRUE(connectivity.probing());

    bo.start();
    EXPECT_TRUE(runTask(connectivity.check()));
    EXPECT_TRUE(connectivity.online());
    EXPECT_FALSE(connectivity.probing());
    // One change for going down and one for coming back; the first check, made while online, added
    // none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(backOnline, 1);
}

TEST_F(ConnectivityTest, StatusesAbove500AreUnreachable500IsNot)
{
    // The state carries over from row to row, so the order matters: 500 keeps it online, 501 takes
    // it down, 502 and 504 hold it down, and 404 has to bring it back.
    const struct {
        int status;
        bool online;
    } cases[] = {{500, true}, {501, false}, {502, false}, {504, false}, {404, true}, {401, true}};
    for (const auto &c : cases) {
        bo.fault({{"path", "/auth/v1/health"}, {"status", c.status}});
        call("/auth/v1/health");
        EXPECT_EQ(connectivity.online(), c.online) << c.status;
    }
}

} // namespace
