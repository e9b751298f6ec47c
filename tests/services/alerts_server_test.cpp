// The alerts list: the server's alerts merged with the device's own, by rank; offline the server's last
// list stays while the device's own are rebuilt.
#include "server_case.h"
#include "services/alerts_service.h"

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

class AlertsServer : public ServerCase {};

TEST_F(AlertsServer, MergesByRankAndKeepsTheServersListOffline)
{
    // A tracked product at or below its alert level makes a server alert.
    const QJsonArray products = get("/rest/v1/products?select=id&limit=1").toArray();
    ASSERT_EQ(products.size(), 1);
    QJsonObject low;
    low.insert("track_inventory", true);
    low.insert("stock_quantity", 2);
    low.insert("min_stock_alert", 5);
    ASSERT_EQ(bo.request("PATCH", "/rest/v1/products?id=eq." + products[0].toObject().value("id").toString().toStdString(),
                         low, tokens.access).status / 100, 2);

    AlertsService alerts(api.get(), store.get());
    runTask(alerts.refresh(branches[0], AlertsService::deviceAlerts(4, 0, 7 * 3600), true));
    QStringList types, severities;
    for (const AppAlert &a : alerts.alerts()) {
        types.append(a.type());
        severities.append(a.severity());
    }
    EXPECT_TRUE(types.contains(u"low_stock"_s));
    EXPECT_TRUE(types.contains(u"zatca_onboarding"_s));
    EXPECT_TRUE(types.contains(u"pending_upload"_s));
    QList<int> ranks;
    for (const AppAlert &a : alerts.alerts())
        ranks.append(a.rank());
    EXPECT_TRUE(std::is_sorted(ranks.rbegin(), ranks.rend())) << severities.join(',').toStdString();
    const int serverCount = alerts.alerts().size() - 1;

    // Offline: the server's part stays, the device's own is replaced.
    runTask(alerts.refresh(branches[0], AlertsService::deviceAlerts(4, 2, 19 * 3600), false));
    int own = 0;
    for (const AppAlert &a : alerts.alerts())
        own += a.type() == u"pending_upload"_s;
    EXPECT_EQ(own, 2);
    EXPECT_EQ(alerts.alerts().size(), serverCount + 2);
    EXPECT_EQ(alerts.alerts().first().severity(), u"critical"_s);

    // A failed call is treated like offline.
    fault(u"/rest/v1/rpc/app_alerts"_s, "status", 1, 500);
    runTask(alerts.refresh(branches[0], {}, true));
    EXPECT_EQ(alerts.alerts().size(), serverCount);
}

} // namespace
