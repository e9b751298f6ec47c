// The sales ledger on the device: the record written at checkout, what is kept on disk, the counters.
#include "core/api.h"
#include "core/clock.h"
#include "core/pricing.h"
#include "core/store.h"
#include "core/zatca_qr.h"
#include "services/sales_service.h"
#include "support/run_task.h"
#include "support/stored_ledger.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

// Builds an undiscounted cart line from a shelf price that already contains VAT: at the standard
// rate 11.50 gives a net unit of 10.00. The quantity goes in unchecked, so a test can pass 0.
CartLine line(const QString &id, double price, int qty, VatCategory cat = VatCategory::standard)
{
    CartLine l;
    l.productId = id;
    l.name = u"صنف "_s + id;
    l.base = unitPrice(price, true, cat, std::nullopt);
    l.unit = l.base;
    l.qty = qty;
    return l;
}

// The checkout test rebuilds its expected QR from this same name and VAT number, so a change here
// has to be made there too.
Seller seller()
{
    QJsonObject m;
    m.insert(u"name"_s, u"متجر"_s);
    m.insert(u"vat_number"_s, u"300000000000003"_s);
    return Seller::from(m);
}

// Only a company gets a legal name, which then replaces the plain name as the sale's
// `customer_name`.
Customer customer(bool company)
{
    QJsonObject m;
    m.insert(u"id"_s, u"c1"_s);
    m.insert(u"name"_s, u"سارة"_s);
    m.insert(u"phone"_s, u"0551234567"_s);
    if (company)
        m.insert(u"legal_name"_s, u"شركة سارة"_s);
    return Customer(m);
}

// Each test gets its own folder, a ledger loaded for tenant t1 and a clock it can move. The
// service holds raw pointers to `api` and `store`, so it is declared after them and destroyed
// before them.
class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path() + u"/tarvo_data"_s);
        sales = std::make_unique<SalesService>(&api, store.get());
        // At UTC+3 this is 09:05:03.042 UTC, the `issued_at` the checkout test expects, down to
        // the millisecond.
        now = QDateTime(QDate(2026, 3, 7), QTime(12, 5, 3, 42), QTimeZone(3 * 3600));
        // The function reads `now` on every call, so a test moves time by assigning to the member.
        Clock::set([this] { return now; });
        runTask(sales->load(u"t1"_s));
    }
    // The installed function points into this fixture, so it is taken out before the fixture is
    // destroyed; otherwise a later clock read would use a dead object.
    void TearDown() override { Clock::set({}); }

    // Runs `create` to its end before returning, so the disk can be read straight afterwards. The
    // number is padded to six digits: 1 gives INV-A1-000001.
    Sale sell(CheckoutInput in, int seq = 1)
    {
        return runTask(sales->create(u"dev-1"_s, std::move(in),
                                     {u"INV-A1-%1"_s.arg(seq, 6, 10, QLatin1Char('0')), seq}, seller()));
    }
    // Reads the ledger back from disk, not from the service's memory, so a sale that was never
    // written shows up as missing.
    QJsonArray stored() const
    {
        QJsonArray out;
        for (const QJsonObject &m : testing_support::storedSales(store->dir(), u"t1"_s))
            out.append(m);
        return out;
    }

    QTemporaryDir dir;
    Api api{u"https://127.0.0.1:9/api/db"_s};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<SalesService> sales;
    QDateTime now;
};

TEST_F(LedgerTest, CheckoutRecordHoldsTheTotalsLinesAndQrOfOneInstant)
{
    sales->setShiftIdOf([] { return std::optional<QString>(u"sh-9"_s); });
    CheckoutInput in;
    // The sum is 2 x 11.50 + 5.00 = 28.00, less the discount of 1.00 is 27.00, and 50.00 paid
    // leaves 23.00 change. The quantity-0 line sits in the middle, so dropping it must not disturb
    // its neighbours.
    in.lines = {line(u"p1"_s, 11.50, 2), line(u"p0"_s, 3.00, 0),
                line(u"p2"_s, 5.00, 1, VatCategory::zero)};
    in.lines[1].name = u"zero"_s;
    in.paymentMethod = PaymentMethod::cash;
    in.discount = 1.00;
    in.discountType = DiscountType::amount;
    in.amountPaid = 50.0;
    in.orderType = OrderType::dineIn;
    // Free text is trimmed before it is stored: " 7 " becomes "7", and the blank address below
    // leaves no key at all.
    in.tableNumber = u" 7 "_s;
    in.deliveryAddress = u"   "_s;
    in.cashierName = u"ريم"_s;
    in.branchId = u"b1"_s;
    in.customer = customer(false);
    const Sale sale = sell(in);
    const QJsonObject m = sale.toJson();

    EXPECT_EQ(m.value("invoice_no").toString(), u"INV-A1-000001"_s);
    EXPECT_EQ(m.value("order_number").toString(), u"INV-A1-000001"_s);
    EXPECT_EQ(m.value("device_seq").toInt(), 1);
    EXPECT_EQ(m.value("device_id").toString(), u"dev-1"_s);
    EXPECT_EQ(m.value("shift_id").toString(), u"sh-9"_s);
    EXPECT_EQ(m.value("issued_at").toString(), u"2026-03-07T09:05:03.042Z"_s);
    EXPECT_EQ(m.value("status").toString(), u"queued"_s);
    EXPECT_EQ(m.value("zatca_status").toString(), u"queued"_s);
    EXPECT_EQ(m.value("attempts").toInt(), 0);
    EXPECT_EQ(m.value("table_number").toString(), u"7"_s);
    EXPECT_FALSE(m.contains("delivery_address"));
    EXPECT_EQ(m.value("branch_id").toString(), u"b1"_s);

    const DocTotals t = docTotals({PriceLine{2, in.lines[0].unit}, PriceLine{1, in.lines[2].unit}}, 1.00);
    EXPECT_DOUBLE_EQ(m.value("total").toDouble(), t.total);
    // The literal pins the result, since comparing with `docTotals` alone would not notice an
    // error inside that function.
    EXPECT_DOUBLE_EQ(m.value("total").toDouble(), 27.00);
    EXPECT_DOUBLE_EQ(m.value("tax_amount").toDouble(), t.vat);
    EXPECT_DOUBLE_EQ(m.value("subtotal").toDouble(), t.subtotal);
    EXPECT_DOUBLE_EQ(m.value("discount_amount").toDouble(), 1.00);
    EXPECT_EQ(m.value("discount_type").toString(), u"amount"_s);
    EXPECT_DOUBLE_EQ(m.value("change_due").toDouble(), 23.0);
    // One entry for each VAT category in the cart, standard and zero.
    EXPECT_EQ(m.value("tax_breakdown").toArray().size(), 2);
    EXPECT_EQ(m.value("customer_name").toString(), u"سارة"_s);
    EXPECT_EQ(m.value("loyalty_stamps").toInt(), 1);
    EXPECT_EQ(m.value("phase1_qr").toString(),
              phase1Qr(u"متجر"_s, u"300000000000003"_s, now, t.total, t.vat));

    const QJsonArray items = m.value("items").toArray();
    ASSERT_EQ(items.size(), 2); // the line of quantity 0 is left out
    const QJsonObject first = items[0].toObject();
    EXPECT_DOUBLE_EQ(first.value("price").toDouble(), 11.50);
    // 11.50 / 1.15 = 10.00 net, so two units make 20.00 net, 3.00 VAT and 23.00 in total. The
    // discount on the whole sale is not spread into the line amounts.
    EXPECT_DOUBLE_EQ(first.value("unit_net").toDouble(), 10.00);
    EXPECT_DOUBLE_EQ(first.value("line_net").toDouble(), 20.00);
    EXPECT_DOUBLE_EQ(first.value("line_vat").toDouble(), 3.00);
    EXPECT_DOUBLE_EQ(first.value("total").toDouble(), 23.00);
    EXPECT_EQ(first.value("tax_rate").toInt(), 15);
    EXPECT_FALSE(first.contains("vat_exemption_code"));
    EXPECT_FALSE(first.contains("free"));

    // Stored first in the tenant's document.
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].toObject().value("id").toString(), sale.id());
}

TEST_F(LedgerTest, OptionalKeysAndTenderingCases)
{
    // An empty `paid` stands for a card sale with no tendered amount, which is different from
    // paying 0.
    struct Row {
        double discount;
        std::optional<double> paid;
        bool company;
        bool withCustomer;
    };
    // Cart gross 34.50.
    for (const Row &r : std::initializer_list<Row>{{0, 50.0, false, false}, {34.50, 30.0, true, true},
                                                   {0, std::nullopt, false, true}}) {
        CheckoutInput in;
        in.lines = {line(u"p1"_s, 11.50, 3)};
        in.discount = r.discount;
        // The discount is an amount even when its type is percent: 34.50 equals the whole cart and
        // is refused, whereas 34.5 % off would have lowered the total.
        in.discountType = DiscountType::percent;
        in.amountPaid = r.paid;
        in.isB2b = r.company;
        if (r.withCustomer)
            in.customer = customer(r.company);
        in.paymentMethod = r.paid ? PaymentMethod::cash : PaymentMethod::card;
        const QJsonObject m = sell(in).toJson();
        EXPECT_FALSE(m.contains("shift_id"));
        EXPECT_FALSE(m.contains("table_number"));
        // A refused discount (equal to the gross) is stored like none.
        EXPECT_DOUBLE_EQ(m.value("discount_amount").toDouble(), 0.0);
        // Unlike the other optional keys, this one is written as an explicit null when there is no
        // discount.
        EXPECT_TRUE(m.contains("discount_type"));
        EXPECT_TRUE(m.value("discount_type").isNull());
        EXPECT_DOUBLE_EQ(m.value("total").toDouble(), 34.50);
        if (!r.paid) {
            EXPECT_FALSE(m.contains("amount_paid"));
            EXPECT_FALSE(m.contains("change_due"));
        } else if (*r.paid >= 34.50) {
            EXPECT_DOUBLE_EQ(m.value("change_due").toDouble(), 15.5);
        } else {
            EXPECT_EQ(m.value("change_due"), QJsonValue(0));
        }
        if (!r.withCustomer) {
            EXPECT_FALSE(m.contains("customer_id"));
            EXPECT_FALSE(m.contains("loyalty_stamps"));
        } else if (r.company) {
            EXPECT_EQ(m.value("customer_name").toString(), u"شركة سارة"_s);
            EXPECT_FALSE(m.contains("loyalty_stamps"));
        } else {
            EXPECT_EQ(m.value("customer_name").toString(), u"سارة"_s);
            EXPECT_EQ(m.value("customer_phone").toString(), u"0551234567"_s);
        }
    }
}

TEST_F(LedgerTest, EveryUnsyncedSaleIsKeptAndOnlyThe500NewestSynced)
{
    QJsonArray doc;
    // Newest first: 3 queued spread among 600 synced.
    for (int i = 0; i < 603; ++i) {
        QJsonObject m;
        m.insert(u"id"_s, u"s%1"_s.arg(i));
        // Queued sales stand at the start, the middle and the very end, so a cut made purely by
        // position would lose s602.
        const bool queued = i == 0 || i == 300 || i == 602;
        m.insert(u"status"_s, queued ? u"queued"_s : u"synced"_s);
        doc.append(m);
    }
    // An entry that is not an object is skipped on loading: 604 entries give 603 sales.
    doc.append(u"not a sale"_s);
    ASSERT_TRUE(runTask(store->write(u"sales_t1"_s, doc)));
    runTask(sales->load(u"t1"_s));
    // Loading drops no sale; the limit on synced ones shows only after the next sale is made.
    ASSERT_EQ(sales->sales().size(), 603);

    CheckoutInput in;
    in.lines = {line(u"p1"_s, 1.0, 1)};
    const Sale fresh = sell(in);
    const QJsonArray kept = stored();
    // 500 synced, the three old queued sales and the new one.
    ASSERT_EQ(kept.size(), 504);
    EXPECT_EQ(kept[0].toObject().value("id").toString(), fresh.id());
    int synced = 0;
    QStringList queuedIds;
    QString lastSynced;
    for (const QJsonValue &v : kept) {
        const QJsonObject m = v.toObject();
        if (m.value("status") == u"synced"_s) {
            ++synced;
            lastSynced = m.value("id").toString();
        } else {
            queuedIds.append(m.value("id").toString());
        }
    }
    EXPECT_EQ(synced, 500);
    EXPECT_EQ(queuedIds, (QStringList{fresh.id(), "s0", "s300", "s602"}));
    EXPECT_EQ(lastSynced, u"s501"_s); // s1..s501 less s300: the 500 newest synced
    // The list in memory is trimmed together with the stored one.
    EXPECT_EQ(sales->sales().size(), 504);
    EXPECT_EQ(sales->pendingCount(), 4);
}

TEST_F(LedgerTest, CountersAndTheBusinessDay)
{
    // 01:00 Saudi time: the business day began at 21:00 UTC the day before.
    now = QDateTime(QDate(2026, 3, 7), QTime(22, 0), Qt::UTC);
    // VAT is a tenth of the total, which keeps the expected sums easy to check.
    const auto put = [](const QString &id, const QString &status, const QString &issued, double total) {
        QJsonObject m;
        m.insert(u"id"_s, id);
        m.insert(u"status"_s, status);
        m.insert(u"issued_at"_s, issued);
        m.insert(u"total"_s, total);
        m.insert(u"tax_amount"_s, total / 10);
        return m;
    };
    // The day starts at 21:00 UTC inclusive: a and b (exactly on the boundary) count, while c
    // misses it by one second and d by an hour. That leaves 10 + 20 = 30 in sales and 3 in VAT,
    // with the failed sale included.
    QJsonArray doc{put("a", "queued", "2026-03-07T21:30:00.000Z", 10), put("b", "failed", "2026-03-07T21:00:00.000Z", 20),
                   put("c", "synced", "2026-03-07T20:59:59.000Z", 40), put("d", "failed", "2026-03-07T20:00:00.000Z", 80)};
    ASSERT_TRUE(runTask(store->write(u"sales_t1"_s, doc)));
    runTask(sales->load(u"t1"_s));

    const TodayFigures today = sales->todayLocal();
    EXPECT_EQ(today.count, 2);
    EXPECT_DOUBLE_EQ(today.sales, 30);
    EXPECT_DOUBLE_EQ(today.vat, 3);
    // Failed sales are still pending, whatever their day: a, b and d count, and only the synced c
    // does not.
    EXPECT_EQ(sales->pendingCount(), 3);
    EXPECT_EQ(sales->failedCount(), 2);
    ASSERT_TRUE(sales->oldestPending().has_value());
    EXPECT_EQ(*sales->oldestPending(), QDateTime(QDate(2026, 3, 7), QTime(20, 0), Qt::UTC));
    // From d at 20:00 to now at 22:00 is two hours, in milliseconds.
    EXPECT_EQ(*sales->oldestPendingAge(), 2 * 3600 * 1000);
}

} // namespace
