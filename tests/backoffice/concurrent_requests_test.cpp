// Many tills at once: sales and reads from several threads, each request on its own connection, against
// one back office. Readers run beside the writers; every answer must be right and none may fail for a busy
// database.
#include "bo_suite.h"

#include <QSet>
#include <algorithm>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

class Concurrent : public BackOfficeSuite {
protected:
    struct Till {
        QString token;
        QString productId; // a tracked product of the till's tenant
    };

    Till tillOf(const QString &bearer, const QString &name)
    {
        const auto r = post("/rest/v1/products?select=id",
                            QJsonObject{{"name_ar", name}, {"base_price", 5}, {"track_inventory", true}, {"stock_quantity", 1000}},
                            bearer, representation(true));
        EXPECT_EQ(r.status, 201) << r.raw.toStdString();
        return {bearer, r.body.toObject().value("id").toString()};
    }

    testing_support::Reply submit(const Till &till, const QString &saleId) const
    {
        const QJsonObject line{{"product_id", till.productId}, {"name", "صنف"}, {"quantity", 1}, {"price", 5}, {"vat_category", "S"}};
        const QJsonObject p{{"id", saleId}, {"items", QJsonArray{line}}, {"payment_method", "cash"}, {"discount_amount", 0}};
        return post("/rest/v1/rpc/app_submit_sale", QJsonObject{{"p", p}}, till.token);
    }

    // Runs work(i) for i in [0, n) on n threads at once and gives the answers in order.
    template <typename Work>
    static std::vector<std::vector<testing_support::Reply>> onThreads(int n, Work work)
    {
        std::vector<std::vector<testing_support::Reply>> out(static_cast<size_t>(n));
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] { out[size_t(i)] = work(i); });
        for (std::thread &t : threads)
            t.join();
        return out;
    }

    static qint64 invoiceSeq(const testing_support::Reply &r)
    {
        return r.body.toObject().value("order").toObject().value("invoice_no").toString().mid(4).toLongLong();
    }
};

TEST_F(Concurrent, SalesOfTwoTenantsWithReadersBesideThemAreNumberedWithoutGapsOrDoubles)
{
    const testing_support::TenantLogin other = bo().createTenant();
    const Till tills[] = {tillOf(token(), "خبز"), tillOf(bo().signIn(other.email, other.password).access, "حليب")};
    const qint64 productsOfDemo = get("/rest/v1/products?select=id").body.toArray().size();

    // Threads 0-7 sell (even ones for the demo, odd ones for the other tenant); meanwhile 8 and 10 read the
    // demo's catalogue, 9 the other tenant's last orders and 11 its dashboard.
    constexpr int kSellers = 8, kReaders = 4, kSales = 12, kReads = 15;
    const QJsonObject wholeDay{{"p_from", QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs)},
                               {"p_to", QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs)}};
    const auto answers = onThreads(kSellers + kReaders, [&](int t) {
        std::vector<testing_support::Reply> replies;
        for (int i = 0; i < (t < kSellers ? kSales : kReads); ++i) {
            if (t < kSellers)
                replies.push_back(submit(tills[t % 2], u"conc-%1-%2"_s.arg(t).arg(i)));
            else if (t % 2 == 0)
                replies.push_back(get("/rest/v1/products?select=id,name_ar&order=sort_order.asc,name.asc"));
            else if (t == kSellers + 1)
                replies.push_back(get("/rest/v1/orders?select=id&order=invoice_seq.desc&limit=5", tills[1].token));
            else
                replies.push_back(post("/rest/v1/rpc/app_dashboard", wholeDay, tills[1].token));
        }
        return replies;
    });

    QList<qint64> numbers[2], daily[2];
    QSet<QString> orderIds;
    for (int t = 0; t < kSellers; ++t)
        for (const auto &r : answers[size_t(t)]) {
            ASSERT_EQ(r.status, 200) << r.raw.toStdString();
            const QJsonObject order = r.body.toObject().value("order").toObject();
            numbers[t % 2] << invoiceSeq(r);
            daily[t % 2] << order.value("daily_order_number").toInteger();
            orderIds.insert(order.value("id").toString());
        }
    EXPECT_EQ(orderIds.size(), kSellers * kSales);
    // Each tenant's numbers run on from its own last one; the new tenant's from 1.
    for (int tenant = 0; tenant < 2; ++tenant) {
        std::sort(numbers[tenant].begin(), numbers[tenant].end());
        std::sort(daily[tenant].begin(), daily[tenant].end());
        ASSERT_EQ(numbers[tenant].size(), kSellers / 2 * kSales);
        for (qsizetype i = 1; i < numbers[tenant].size(); ++i) {
            EXPECT_EQ(numbers[tenant][i], numbers[tenant][0] + i) << "tenant " << tenant;
            EXPECT_EQ(daily[tenant][i], daily[tenant][0] + i) << "tenant " << tenant;
        }
    }
    EXPECT_EQ(numbers[1].first(), 1);
    EXPECT_EQ(daily[1].first(), 1);
    EXPECT_EQ(answers[1][0].body.toObject().value("order").toObject().value("total").toDouble(), 5);
    EXPECT_EQ(post("/rest/v1/rpc/app_dashboard", wholeDay, tills[1].token).body.toObject().value("count").toInt(),
              kSellers / 2 * kSales);

    int lastCount = 0;
    for (int t = kSellers; t < kSellers + kReaders; ++t)
        for (const auto &r : answers[size_t(t)]) {
            ASSERT_EQ(r.status, 200) << r.raw.toStdString();
            const QJsonArray rows = r.body.toArray();
            if (t % 2 == 0) {
                EXPECT_EQ(rows.size(), productsOfDemo); // the catalogue, never the other tenant's products
            } else if (t == kSellers + kReaders - 1) {
                // Each look at the dashboard sees whole sales only, and never fewer than the look before.
                const QJsonObject d = r.body.toObject();
                EXPECT_EQ(d.value("sales").toDouble(), 5.0 * d.value("count").toInt()) << r.raw.toStdString();
                EXPECT_GE(d.value("count").toInt(), lastCount);
                lastCount = d.value("count").toInt();
            } else {
                EXPECT_LE(rows.size(), 5);
                for (const QJsonValue &row : rows) { // only the other tenant's own sales, from the odd threads
                    const QStringList id = row.toObject().value("id").toString().split('-');
                    ASSERT_EQ(id.size(), 3);
                    EXPECT_EQ(id[1].toInt() % 2, 1) << id.join('-').toStdString();
                }
            }
        }

    // Every sale took its one unit from the stock, none lost between two writers.
    for (const Till &till : tills) {
        const auto stock = get("/rest/v1/products?select=stock_quantity&id=eq." + till.productId, till.token);
        ASSERT_EQ(stock.status, 200);
        EXPECT_EQ(stock.body.toArray().at(0).toObject().value("stock_quantity").toDouble(), 1000 - kSellers / 2 * kSales);
    }
}

TEST_F(Concurrent, OneSaleSentFromManyThreadsAtOnceIsOneOrder)
{
    const Till till = tillOf(token(), "قهوة");
    const auto answers = onThreads(8, [&](int) { return std::vector{submit(till, u"conc-same-sale"_s)}; });
    QSet<QString> invoices;
    for (const auto &a : answers) {
        ASSERT_EQ(a[0].status, 200) << a[0].raw.toStdString();
        invoices.insert(a[0].body.toObject().value("order").toObject().value("invoice_no").toString());
    }
    EXPECT_EQ(invoices.size(), 1);
    EXPECT_EQ(get("/rest/v1/orders?select=id&id=eq.conc-same-sale").body.toArray().size(), 1);
    const auto stock = get("/rest/v1/products?select=stock_quantity&id=eq." + till.productId);
    EXPECT_EQ(stock.body.toArray().at(0).toObject().value("stock_quantity").toDouble(), 999);
}

} // namespace
