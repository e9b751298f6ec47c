// The road of a sale against the back office: upload, copy-back, issuing, refusals and outages, the flush.
#include "sale_checkout.h"
#include "server_case.h"
#include "support/stored_ledger.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

const QString kSubmit = u"/rest/v1/rpc/app_submit_sale"_s;
const QString kIssue = u"/functions/v1/zatca-einvoice"_s;

class SalesUpload : public ServerCase {
protected:
    void SetUp() override
    {
        ServerCase::SetUp();
        sales = std::make_unique<SalesService>(api.get(), store.get());
        runTask(sales->load(bo.demoTenantId()));
    }
    Sale sell(const CheckoutInput &in)
    {
        ++seq;
        return runTask(sales->create(u"dev-1"_s, in,
                                     {u"INV-D01-%1"_s.arg(seq, 6, 10, QLatin1Char('0')), seq}, testSeller()));
    }
    QJsonObject storedSale(const QString &id) const
    {
        for (const QJsonObject &m : testing_support::storedSales(store->dir(), bo.demoTenantId()))
            if (m.value("id").toString() == id)
                return m;
        return {};
    }

    std::unique_ptr<SalesService> sales;
    int seq = 0;
};

TEST_F(SalesUpload, UploadCopiesTheServersFiguresBackAndIssues)
{
    const Sale sale = sell(checkout(branches[0]));
    const double printed = sale.total();
    ASSERT_TRUE(runTask(sales->upload(sale)));
    const QJsonObject m = storedSale(sale.id());
    EXPECT_EQ(m.value("status").toString(), u"synced"_s);
    EXPECT_TRUE(m.value("server_invoice_no").toString().startsWith(u"INV-"_s));
    EXPECT_NE(m.value("server_invoice_no").toString(), m.value("invoice_no").toString());
    EXPECT_EQ(sale.invoiceNo(), m.value("server_invoice_no").toString());
    EXPECT_EQ(m.value("attempts").toInt(), 1);
    EXPECT_TRUE(m.value("last_error").isNull());
    EXPECT_FALSE(m.value("synced_at").toString().isEmpty());
    EXPECT_EQ(m.value("daily_order_number").toInt(), 1);
    // The server prices by the same rules: the printed total stands, no mismatch.
    EXPECT_DOUBLE_EQ(m.value("total").toDouble(), printed);
    EXPECT_FALSE(m.contains("total_mismatch"));
    EXPECT_EQ(m.value("tax_breakdown").toArray().size(), 2);
    // The branch is not linked with the authority yet: only the device's QR stands.
    EXPECT_EQ(m.value("zatca_status").toString(), u"pending"_s);
    EXPECT_TRUE(m.value("zatca_phase1_only").toBool());

    const QList<QJsonObject> rows = orders();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id").toString(), sale.id());
    EXPECT_EQ(rows[0].value("order_number").toString(), u"INV-D01-000001"_s);

    // Once linked, a simplified invoice is reported and a company one cleared.
    onboard(branches[0]);
    runTask(sales->issue(sale, std::chrono::seconds(6)));
    EXPECT_EQ(storedSale(sale.id()).value("zatca_status").toString(), u"reported"_s);
    EXPECT_FALSE(storedSale(sale.id()).value("zatca_qr").toString().isEmpty());

    const Sale company = sell(checkout(branches[0], true));
    ASSERT_TRUE(runTask(sales->upload(company)));
    EXPECT_EQ(company.value("zatca_status").toString(), u"cleared"_s);
    EXPECT_TRUE(company.cleared());

    // An already synced sale is not sent again.
    ASSERT_TRUE(runTask(sales->upload(company)));
    EXPECT_EQ(company.value("attempts").toInt(), 1);
    EXPECT_EQ(orders().size(), 2);
}

TEST_F(SalesUpload, ServerTotalReplacesADeviceTotalThatDiffers)
{
    struct Row {
        double offset;
        bool mismatch;
    };
    for (const Row &r : {Row{0.01, true}, Row{-0.01, true}, Row{0.005, false}}) {
        Sale sale = sell(checkout(branches[1]));
        const double server = sale.total();
        const double printed = server + r.offset;
        sale.set("total", printed);
        ASSERT_TRUE(runTask(sales->upload(sale)));
        EXPECT_DOUBLE_EQ(sale.total(), server) << r.offset;
        EXPECT_EQ(sale.toJson().contains("total_mismatch"), r.mismatch) << r.offset;
        if (r.mismatch) {
            EXPECT_DOUBLE_EQ(sale.value("total_mismatch").toDouble(), printed);
        }
    }
}

TEST_F(SalesUpload, RefusalsFailTheSaleAndOutagesLeaveItQueued)
{
    struct Row {
        QString kind;
        int status;
        int count;
        SaleStatus after;
        QString error;
    };
    QJsonObject refusal;
    refusal.insert("message", u"بيانات الفاتورة غير مقبولة"_s);
    const QList<Row> rows{
        {"status", 422, 1, SaleStatus::failed, u"بيانات الفاتورة غير مقبولة"_s},
        {"status", 409, 1, SaleStatus::failed, u"بيانات الفاتورة غير مقبولة"_s},
        {"status", 400, 1, SaleStatus::failed, u"بيانات الفاتورة غير مقبولة"_s},
        {"status", 503, 1, SaleStatus::queued, u"السيرفر غير متاح حالياً — حاول بعد قليل"_s},
        {"status", 500, 1, SaleStatus::queued, u"السيرفر غير متاح حالياً — حاول بعد قليل"_s},
        {"status", 429, 1, SaleStatus::queued, u"بيانات الفاتورة غير مقبولة"_s},
        {"status", 408, 1, SaleStatus::queued, u"بيانات الفاتورة غير مقبولة"_s},
        {"status", 401, 1, SaleStatus::queued, u"انتهت الجلسة — سجّل الدخول من جديد"_s},
        {"drop_before", 0, 10, SaleStatus::queued, u"لا يوجد اتصال بالإنترنت"_s},
    };
    for (const Row &r : rows) {
        const Sale sale = sell(checkout(branches[0]));
        fault(kSubmit, r.kind, r.count, r.status == 0 ? 503 : r.status, 0, refusal);
        EXPECT_FALSE(runTask(sales->upload(sale))) << r.status;
        EXPECT_EQ(sale.status(), r.after) << r.status;
        EXPECT_EQ(sale.lastError().value_or(QString()), r.error) << r.status;
        EXPECT_EQ(storedSale(sale.id()).value("status").toString(), saleStatusName(r.after)) << r.status;
        bo.clearFaults();
    }
    EXPECT_TRUE(orders().isEmpty());

    // A failed sale waits for the operator; a retry that goes through syncs it and clears the error.
    const Sale failed = sales->sales().last();
    ASSERT_EQ(failed.status(), SaleStatus::failed);
    fault(kSubmit, "status", 1, 422, 0, refusal);
    EXPECT_EQ(runTask(sales->retryFailed(failed)).text(), u"بيانات الفاتورة غير مقبولة"_s);
    EXPECT_EQ(failed.status(), SaleStatus::failed);
    EXPECT_EQ(runTask(sales->retryFailed(failed)), ActionResult());
    EXPECT_EQ(failed.status(), SaleStatus::synced);
    EXPECT_TRUE(failed.value("last_error").isNull());
    EXPECT_EQ(failed.value("attempts").toInt(), 3);
    EXPECT_EQ(orders().size(), 1);
}

// A 2xx answer is taken as stored only when it is the order of this sale. Anything else (a proxy's
// page, a cut-off body, nothing) keeps the sale queued with a text the operator can read, and the next
// try stores it once.
struct GarbageAnswer {
    const char *what;
    const char *key; // "text", "hex" or "body"
    QJsonValue value;
};

const QList<GarbageAnswer> &garbageAnswers()
{
    static const QList<GarbageAnswer> rows{
        {"an HTML page", "text", u"<html><body>Proxy login required</body></html>"_s},
        {"truncated JSON", "text", u"{\"order\":{\"id\":\""_s},
        {"an empty body", "text", QString()},
        {"null", "text", u"null"_s},
        {"an empty list", "text", u"[]"_s},
        {"bytes that are not UTF-8", "hex", u"7b226f72646572223aff7d"_s},
        {"a map without the order", "body", QJsonObject{{"ok", true}}},
        {"an order that is not a map", "body", QJsonObject{{"order", "stored"}}},
        {"an order without id or number", "body", QJsonObject{{"order", QJsonObject{{"total", 1}}}}},
        {"another sale's order", "body",
         QJsonObject{{"order", QJsonObject{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"invoice_no", "INV-9"}}}}},
    };
    return rows;
}

TEST_F(SalesUpload, AnAnswerThatIsNotTheSalesOrderKeepsItQueued)
{
    const QString unclear = u"ردّ غير مفهوم من السيرفر — ستُعاد المحاولة تلقائياً"_s;
    for (const GarbageAnswer &r : garbageAnswers()) {
        const Sale sale = sell(checkout(branches[0]));
        bo.fault(QJsonObject{{"path", kSubmit}, {"kind", "status"}, {"status", 200}, {r.key, r.value}});
        EXPECT_FALSE(runTask(sales->upload(sale))) << r.what;
        EXPECT_EQ(sale.status(), SaleStatus::queued) << r.what;
        EXPECT_EQ(sale.lastError().value_or(QString()), unclear) << r.what;
        EXPECT_EQ(storedSale(sale.id()).value("status").toString(), u"queued"_s) << r.what;
        bo.clearFaults();
    }
    EXPECT_TRUE(orders().isEmpty());
    EXPECT_EQ(sales->pendingCount(), garbageAnswers().size());

    // The next flush sends each of them once.
    runTask(sales->flush());
    EXPECT_EQ(sales->pendingCount(), 0);
    EXPECT_EQ(orders().size(), garbageAnswers().size());
}

TEST_F(SalesUpload, AnIssueAnswerThatIsNotTheIssuesMapChangesNothing)
{
    onboard(branches[0]);
    const Sale sale = sell(checkout(branches[0]));
    bo.fault(QJsonObject{{"path", kIssue}, {"kind", "status"}, {"status", 200}, {"text", "<html>wait</html>"}});
    ASSERT_TRUE(runTask(sales->upload(sale)));
    EXPECT_EQ(sale.value("zatca_status").toString(), u"pending"_s);
    for (const GarbageAnswer &r : garbageAnswers()) {
        bo.fault(QJsonObject{{"path", kIssue}, {"kind", "status"}, {"status", 200}, {r.key, r.value}});
        runTask(sales->issue(sale, std::chrono::seconds(6)));
        EXPECT_EQ(sale.value("zatca_status").toString(), u"pending"_s) << r.what;
        EXPECT_FALSE(sale.toJson().contains("zatca_phase1_only")) << r.what;
        bo.clearFaults();
    }
    // Sent again, it is issued.
    runTask(sales->issue(sale, std::chrono::seconds(6)));
    EXPECT_EQ(sale.value("zatca_status").toString(), u"reported"_s);
}

TEST_F(SalesUpload, OneUploadPerSaleWhateverTheCallers)
{
    const Sale sale = sell(checkout(branches[0]));
    fault(kSubmit, "delay", 1, 503, 400);
    auto both = [&]() -> QCoro::Task<std::pair<bool, bool>> {
        QCoro::Task<bool> first = sales->upload(sale);
        QCoro::Task<bool> second = sales->upload(sale);
        const bool a = co_await std::move(first);
        const bool b = co_await std::move(second);
        co_return std::pair<bool, bool>(a, b);
    };
    const auto [a, b] = runTask(both());
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(sale.value("attempts").toInt(), 1);
    EXPECT_EQ(orders().size(), 1);
}

TEST_F(SalesUpload, ALostAnswerIsResentAndGivesTheSameOrder)
{
    const Sale sale = sell(checkout(branches[0]));
    // Qt resends a request whose connection closed unanswered a few times by itself: drop them all.
    fault(kSubmit, "drop_after", 10);
    EXPECT_FALSE(runTask(sales->upload(sale)));
    bo.clearFaults();
    EXPECT_EQ(sale.status(), SaleStatus::queued);
    ASSERT_EQ(orders().size(), 1); // the server has it, the till does not know yet
    ASSERT_TRUE(runTask(sales->upload(sale)));
    const QList<QJsonObject> rows = orders();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(sale.invoiceNo(), rows[0].value("invoice_no").toString());
}

TEST_F(SalesUpload, IssueTimeOutAndFailureChangeNothingAndTheReadBackCatchesUp)
{
    onboard(branches[0]);
    const Sale sale = sell(checkout(branches[0]));
    fault(kIssue, "delay", 1, 503, 1500);
    ASSERT_TRUE(runTask(sales->upload(sale, std::chrono::milliseconds(300))));
    EXPECT_EQ(sale.value("zatca_status").toString(), u"pending"_s);
    fault(kIssue, "status", 1, 502);
    runTask(sales->issue(sale, std::chrono::seconds(6)));
    EXPECT_EQ(sale.value("zatca_status").toString(), u"pending"_s);
    EXPECT_FALSE(sale.toJson().contains("zatca_phase1_only"));

    // The delayed issue goes through on the server: the read-back of the orders table takes its state.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return orders().value(0).value("zatca_status").toString() == u"reported"_s; }, 5000));
    runTask(sales->refreshZatcaStatuses());
    EXPECT_EQ(sale.value("zatca_status").toString(), u"reported"_s);
    EXPECT_FALSE(sale.value("zatca_qr").toString().isEmpty());
    EXPECT_EQ(storedSale(sale.id()).value("zatca_status").toString(), u"reported"_s);
}

TEST_F(SalesUpload, FlushGoesOldestFirstPassesRefusedSalesAndStopsAtAnOutage)
{
    Sale first = sell(checkout(branches[0]));
    Sale second = sell(checkout(branches[0]));
    Sale third = sell(checkout(branches[0]));
    // The second carries a line the server refuses.
    QJsonArray items = second.value("items").toArray();
    QJsonObject broken = items[0].toObject();
    broken.insert("name", "");
    items[0] = broken;
    second.set("items", items);

    QList<bool> busyWhileChanging;
    QObject::connect(sales.get(), &SalesService::changed, [&] { busyWhileChanging.append(sales->busy()); });
    runTask(sales->flush());
    EXPECT_EQ(first.status(), SaleStatus::synced);
    EXPECT_EQ(second.status(), SaleStatus::failed);
    EXPECT_EQ(third.status(), SaleStatus::synced);
    EXPECT_FALSE(sales->busy());
    ASSERT_GE(busyWhileChanging.size(), 3);
    EXPECT_TRUE(busyWhileChanging.first());
    EXPECT_FALSE(busyWhileChanging.last());
    QList<QJsonObject> rows = orders();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id").toString(), first.id());
    EXPECT_EQ(rows[1].value("id").toString(), third.id());

    // Three more; the second finds no server: the third is not tried in this flush.
    const Sale a = sell(checkout(branches[0]));
    const Sale b = sell(checkout(branches[0]));
    const Sale c = sell(checkout(branches[0]));
    bool armed = false;
    QObject::connect(sales.get(), &SalesService::changed, [&] {
        if (!armed && a.status() == SaleStatus::synced) {
            armed = true;
            fault(kSubmit, "drop_before", 10);
        }
    });
    runTask(sales->flush());
    EXPECT_EQ(a.status(), SaleStatus::synced);
    EXPECT_EQ(b.status(), SaleStatus::queued);
    EXPECT_EQ(c.status(), SaleStatus::queued);
    EXPECT_EQ(c.value("attempts").toInt(), 0);
    EXPECT_EQ(second.status(), SaleStatus::failed); // a failed sale is not flushed
    bo.clearFaults();
    runTask(sales->flush());
    EXPECT_EQ(sales->pendingCount(), 1);
    rows = orders();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[3].value("id").toString(), b.id());
    EXPECT_EQ(rows[4].value("id").toString(), c.id());
}

// A sale's stock lines count until a catalogue fetched after its upload holds the server's stock: the
// fetch is marked before it starts, and only a later server time lets them go. Let go of while the
// catalogue's write may be on its way, they stay in the ledger; a load that finds the stored catalogue
// counting them takes them out.
TEST_F(SalesUpload, StockLinesCountUntilACatalogueFetchedAfterTheUploadHoldsThem)
{
    const QString tenant = bo.demoTenantId();
    const QHash<QString, qint64> one{{u"p1"_s, 3}, {u"p2"_s, 1}};
    const Sale sent = sell(stockedCheckout(branches[0]));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(runTask(sales->upload(sent)));
    fault(kSubmit, u"status"_s, 1, 503);
    const Sale queued = sell(stockedCheckout(branches[0]));
    ASSERT_FALSE(runTask(sales->upload(queued)));
    const QHash<QString, qint64> two{{u"p1"_s, 6}, {u"p2"_s, 2}};
    EXPECT_EQ(sales->uncountedStock(), two);

    // A fetch that was not marked, or marked with a cursor no older than its own, counts nothing.
    sales->releaseStock(before.addSecs(60));
    EXPECT_EQ(sales->uncountedStock(), two);
    runTask(sales->markStockFetch(before));
    sales->releaseStock(before);
    EXPECT_EQ(sales->uncountedStock(), two);

    QSignalSpy told(sales.get(), &SalesService::stockChanged);
    sales->releaseStock(before.addMSecs(1));
    EXPECT_EQ(sales->uncountedStock(), one); // the queued sale still counts
    ASSERT_EQ(told.size(), 1);
    const QHash<QString, qint64> left{{u"p1"_s, 3}, {u"p2"_s, 1}};
    using Totals = QHash<QString, qint64>;
    EXPECT_EQ(told[0][0].value<Totals>(), left);

    // Restarted before the catalogue's write was known to have landed: the stored cursor decides.
    EXPECT_EQ(testing_support::storedStockSales(store->dir(), tenant).size(), 2);
    for (const bool counted : {false, true}) {
        SalesService restarted(api.get(), store.get());
        runTask(restarted.load(tenant));
        EXPECT_EQ(restarted.uncountedStock(), two);
        restarted.releaseStock(counted ? before.addSecs(1) : before, true);
        EXPECT_EQ(restarted.uncountedStock(), counted ? one : two);
    }
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return testing_support::storedStockSales(store->dir(), tenant) == QStringList{queued.id()}; }, 30000));
    SalesService again(api.get(), store.get());
    runTask(again.load(tenant));
    EXPECT_EQ(again.uncountedStock(), one);
}

} // namespace
