// A long offline spell and a flaky return: every sale reaches the server exactly once, oldest first.
#include "sale_checkout.h"
#include "server_case.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

constexpr int kCount = 1000;

class SalesOffline : public ServerCase {};

TEST_F(SalesOffline, ThousandQueuedSalesArriveOnceEachThroughDroppedAnswersAndOutages)
{
    SalesService sales(api.get(), store.get());
    runTask(sales.load(bo.demoTenantId()));
    CheckoutInput in = checkout(branches[0]);
    in.lines = {cartLine(u"p1"_s, 4.50, 1)};
    for (int seq = 1; seq <= kCount; ++seq)
        runTask(sales.create(u"dev-1"_s, in, {u"INV-D01-%1"_s.arg(seq, 6, 10, QLatin1Char('0')), seq},
                             testSeller()));
    ASSERT_EQ(sales.pendingCount(), kCount);

    // Back online, but flaky: every fifth answer is lost after the server wrote the order, and now and
    // then the server is unavailable.
    QList<Sale> oldestFirst = sales.sales();
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    qsizetype next = 0; // sales before it are synced (the flush goes oldest first)
    int dropped = 0, outages = 0;
    QObject::connect(&sales, &SalesService::changed, [&] {
        while (next < oldestFirst.size() && oldestFirst[next].status() == SaleStatus::synced) {
            ++next;
            if (next % 5 == 4) {
                // Qt resends an unanswered request on a fresh connection a few times by itself: the
                // rule covers those resends too, so the answer is lost for good.
                fault(u"/rest/v1/rpc/app_submit_sale"_s, "drop_after", 4);
                ++dropped;
            } else if (next % 47 == 0) {
                fault(u"/rest/v1/rpc/app_submit_sale"_s, "status", 1, 503);
                ++outages;
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    while (sales.pendingCount() > 0 && rounds < 2000) {
        runTask(sales.flush());
        ++rounds;
    }
    std::printf("flush of %d in %d rounds: %lld ms\n", kCount, rounds, static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(sales.pendingCount(), 0);
    EXPECT_GT(dropped, 150);
    EXPECT_GT(outages, 5);

    const QList<QJsonObject> rows = orders("id,invoice_seq,device_seq");
    ASSERT_EQ(rows.size(), 1000);
    QSet<QString> ids;
    for (const QJsonObject &r : rows)
        ids.insert(r.value("id").toString());
    EXPECT_EQ(ids.size(), 1000);
    QSet<QString> local;
    for (const Sale &sale : std::as_const(oldestFirst))
        local.insert(sale.id());
    EXPECT_EQ(ids, local);
    // The server numbered them in upload order, which is the order of sale.
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].value("device_seq").toInt(), i + 1) << i;
    for (const Sale &s : sales.sales())
        EXPECT_EQ(s.status(), SaleStatus::synced);
}

} // namespace
