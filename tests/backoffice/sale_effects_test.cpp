// What a submitted sale does besides the order: the stock of tracked products with one movement per line,
// the loyalty stamp; and the customer lookup and insert by phone that the till sends.
#include "bo_suite.h"

#include <QTimeZone>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Submits sales through app_submit_sale and reads back what changed in stock, movements, loyalty
// stamps and orders. Tests create their own products, so the expected figures can be written as
// plain numbers, while the customer lookup also relies on a customer already in the data. A sale
// is known by the id the test makes up: a new id is a new sale, and the same id again is a resend
// that must change nothing. SaleTimes further down builds on the same helpers to check which
// business day a sale falls on.
class SaleEffects : public BackOfficeSuite {
protected:
    // Creates a product with just the given fields and returns its id. The answer to the insert is
    // read as a single object, not as a list.
    QString product(const QJsonObject &fields)
    {
        const auto r = post("/rest/v1/products?select=id", fields, {}, representation(true));
        EXPECT_EQ(r.status, 201) << r.raw.toStdString();
        return r.body.toObject().value("id").toString();
    }
    QString customer(const QJsonObject &fields)
    {
        const auto r = post("/rest/v1/customers?select=id", fields, {}, representation(true));
        EXPECT_EQ(r.status, 201) << r.raw.toStdString();
        return r.body.toObject().value("id").toString();
    }
    // The "free" key is sent only for a free line, so an ordinary line doesn't carry it at all.
    static QJsonObject line(const QString &productId, int qty, double price, bool free = false)
    {
        QJsonObject l{{"product_id", productId}, {"name", "صنف"}, {"quantity", qty}, {"price", price}, {"vat_category", "S"}};
        if (free)
            l.insert("free", true);
        return l;
    }
    // The entries of more are put in last and replace a default of the same name. The reply isn't
    // checked here, since several tests expect a refusal.
    testing_support::Reply submit(const QString &id, const QJsonArray &items, const QJsonObject &more = {})
    {
        QJsonObject p{{"id", id}, {"items", items}, {"payment_method", "cash"}, {"discount_amount", 0}};
        for (auto it = more.begin(); it != more.end(); ++it)
            p.insert(it.key(), it.value());
        return post("/rest/v1/rpc/app_submit_sale", QJsonObject{{"p", p}});
    }
    double stock(const QString &productId)
    {
        return get("/rest/v1/products?select=stock_quantity&id=eq." + productId).body.toArray().at(0).toObject()
            .value("stock_quantity").toDouble();
    }
    // Oldest first, so the movements come in the order in which the lines took their stock.
    QJsonArray movements(const QString &orderId)
    {
        return get("/rest/v1/inventory_logs?select=*&order_id=eq." + orderId + "&order=created_at.asc").body.toArray();
    }
    qint64 stamps(const QString &customerId)
    {
        return get("/rest/v1/customers?select=stamps&id=eq." + customerId).body.toArray().at(0).toObject()
            .value("stamps").toInteger();
    }
    // Drops the braces Qt adds by default, which leaves the 36-character form. A test keeps the
    // value when it wants to send the same sale again.
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

// Follows one tracked product through a sale, a sync, a resend and a refused sale. From the sale
// on, its stock has to stay at 8.
TEST_F(SaleEffects, TrackedStockGoesDownWithOneMovementPerLineOnce)
{
    const QString bread = product({{"name_ar", "خبز بر"}, {"base_price", 4}, {"track_inventory", true}, {"stock_quantity", 12}});
    const QString tea = product({{"name_ar", "شاي"}, {"base_price", 3}, {"stock_quantity", 40}});
    // Read before the sale, as the sync below asks for what changed since this moment. Read
    // afterwards, it would already include the sale's own change.
    const QString since = get("/rest/v1/products?select=updated_at&id=eq." + bread).body.toArray().at(0).toObject()
                              .value("updated_at").toString();

    // A paid and a free line of the bread (two movements, the second from what the first left), and tea
    // that is not tracked.
    const QString id = newId();
    const auto first = submit(id, {line(bread, 3, 4), line(bread, 1, 4, true), line(tea, 2, 3)});
    ASSERT_EQ(first.status, 200) << first.raw.toStdString();
    // The movements give the invoice number as their reason, which ties each one to its sale.
    const QString invoice = first.body.toObject().value("order").toObject().value("invoice_no").toString();
    EXPECT_EQ(stock(bread), 8);
    EXPECT_EQ(stock(tea), 40);
    const QJsonArray logs = movements(id);
    ASSERT_EQ(logs.size(), 2);
    struct Row {
        double change, previous, next;
    };
    // 12 - 3 = 9 for the paid line and 9 - 1 = 8 for the free one. A free unit leaves the shelf as
    // well, and each movement starts from where the last one ended.
    const Row want[] = {{-3, 12, 9}, {-1, 9, 8}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject m = logs.at(i).toObject();
        EXPECT_EQ(m.value("type").toString(), "sale");
        EXPECT_EQ(m.value("product_id").toString(), bread);
        EXPECT_EQ(m.value("product_name").toString(), "خبز بر");
        EXPECT_EQ(m.value("quantity_change").toDouble(), want[i].change) << i;
        EXPECT_EQ(m.value("previous_stock").toDouble(), want[i].previous) << i;
        EXPECT_EQ(m.value("new_stock").toDouble(), want[i].next) << i;
        EXPECT_EQ(m.value("reason").toString(), invoice);
    }

    // The device's next catalogue sync brings the stock the sale left.
    const QJsonArray changed = post("/rest/v1/rpc/app_sync", QJsonObject{{"p_since", since}}).body.toObject()
                                   .value("products").toArray();
    // Without this flag the test would pass even if the sync left the product out, since the check
    // inside the loop would never run.
    bool seen = false;
    for (const QJsonValue &v : changed)
        if (v.toObject().value("id").toString() == bread) {
            seen = true;
            EXPECT_EQ(v.toObject().value("stock_quantity").toDouble(), 8);
        }
    EXPECT_TRUE(seen);

    // A resend after a lost answer changes nothing more.
    ASSERT_EQ(submit(id, {line(bread, 3, 4), line(bread, 1, 4, true), line(tea, 2, 3)}).status, 200);
    EXPECT_EQ(stock(bread), 8);
    EXPECT_EQ(movements(id).size(), 2);

    // A refused sale (a line that is not whole) leaves the stock as it was.
    QJsonObject half = line(bread, 1, 4);
    half.insert("quantity", 1.5);
    const QString refused = newId();
    // The first line is good and would take two units, so the stock stays at 8 only if the sale is
    // refused as a whole.
    EXPECT_EQ(submit(refused, {line(bread, 2, 4), half}).status, 422);
    EXPECT_EQ(stock(bread), 8);
    EXPECT_TRUE(movements(refused).isEmpty());
}

TEST_F(SaleEffects, CashFiguresMustAddUpToTheTotal)
{
    // One line of 8.00: what was handed over and given back is checked against the server's own total.
    const QString tea = product({{"name_ar", "شاي كرك"}, {"base_price", 8}});
    struct Case {
        const char *what;
        QJsonObject more;
        int status;
    };
    // An amount paid has to cover the total, change can't be negative, and when both are sent
    // their difference has to be the total: 10 - 2 = 8 passes and 10 - 0 doesn't. The barcode case
    // does add up, as the two numbers differ by exactly 8, so it is refused for its size. Either
    // figure may be left out or null, and a number sent as text is refused.
    const Case cases[] = {
        {"exact, no change", {{"amount_paid", 8}, {"change_due", 0}}, 200},
        {"change of 2", {{"amount_paid", 10}, {"change_due", 2}}, 200},
        {"halalas", {{"amount_paid", 8.5}, {"change_due", 0.5}}, 200},
        {"amount only", {{"amount_paid", 20}}, 200},
        {"card: neither", {}, 200},
        {"nulls", {{"amount_paid", QJsonValue::Null}, {"change_due", QJsonValue::Null}}, 200},
        {"below the total", {{"amount_paid", 7.99}, {"change_due", 0}}, 422},
        {"below, no change sent", {{"amount_paid", 5}}, 422},
        {"negative paid", {{"amount_paid", -8}}, 422},
        {"negative change", {{"amount_paid", 8}, {"change_due", -2}}, 422},
        {"change alone negative", {{"change_due", -1}}, 422},
        {"change that does not add up", {{"amount_paid", 10}, {"change_due", 0}}, 422},
        {"a barcode as the amount", {{"amount_paid", 6281000000021.0}, {"change_due", 6281000000013.0}}, 422},
        {"not a number", {{"amount_paid", "8"}}, 422},
    };
    for (const Case &c : cases) {
        // A new id for each case; with a used one the server would see a resend of an earlier
        // sale.
        const QString id = newId();
        const auto r = submit(id, {line(tea, 1, 8)}, c.more);
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.raw.toStdString();
        // A refused sale writes no order.
        EXPECT_EQ(get("/rest/v1/orders?select=id&id=eq." + id).body.toArray().size(), c.status == 200 ? 1 : 0) << c.what;
    }
}

// The cases run in order on the same customer, and each expects the stamps left by the one before:
// 3, then 4, then 5, then still 5.
TEST_F(SaleEffects, LoyaltyCustomerCollectsOneStampPerSale)
{
    const QString tea = product({{"name_ar", "شاي أخضر"}, {"base_price", 3}});
    const QString loyal = customer({{"name", "سارة"}, {"phone", "0557654321"}, {"stamps", 3}});
    const QString company = customer({{"name", "شركة النخبة"}, {"customer_type", "corporate"}, {"vat_number", "300000000000003"}});
    struct Case {
        const char *what;
        QJsonObject more;
        QString customer;
        qint64 after;
    };
    // The company's sale asks for a stamp too but must not get one, so its count stays at 0.
    const Case cases[] = {
        {"loyalty sale", {{"customer_id", loyal}, {"loyalty_stamps", 1}}, loyal, 4},
        {"another", {{"customer_id", loyal}, {"loyalty_stamps", 1}}, loyal, 5},
        {"no stamp asked", {{"customer_id", loyal}, {"loyalty_stamps", 0}}, loyal, 5},
        {"company invoice", {{"customer_id", company}, {"is_b2b", true}, {"loyalty_stamps", 1}}, company, 0},
    };
    for (const Case &c : cases) {
        const QString id = newId();
        // Sent first as a new sale and then again with the same id and content, so a stamp given
        // per request rather than per sale would show.
        ASSERT_EQ(submit(id, {line(tea, 1, 3)}, c.more).status, 200) << c.what;
        EXPECT_EQ(stamps(c.customer), c.after) << c.what;
        // The resend of the same sale stamps nothing more.
        ASSERT_EQ(submit(id, {line(tea, 1, 3)}, c.more).status, 200) << c.what;
        EXPECT_EQ(stamps(c.customer), c.after) << c.what;
    }
}

// Goes through what a till does with a phone number: find a known customer, find nothing for an
// unknown one, add it, and be refused when adding it again.
TEST_F(SaleEffects, CustomerLookupAndInsertByPhone)
{
    const QString cols = "id,name,legal_name,phone,customer_type,vat_number,cr_number,stamps";
    const auto found = get("/rest/v1/customers?" + query({{"select", cols}, {"phone", "eq.0551234567"}, {"limit", "1"}}));
    ASSERT_EQ(found.status, 200);
    ASSERT_EQ(found.body.toArray().size(), 1);
    const QJsonObject row = found.body.toArray().at(0).toObject();
    // Both lists are sorted, so only the set of columns counts. A missing column fails, and so
    // does an extra one.
    QStringList keys = row.keys(), asked = cols.split(',');
    keys.sort();
    asked.sort();
    EXPECT_EQ(keys, asked);
    EXPECT_EQ(row.value("name").toString(), "محمد الأحمدي");
    EXPECT_EQ(row.value("stamps").toInteger(), 7);

    // An unknown phone gives an empty list and not an error. This also shows that the number is
    // still free before the insert below.
    EXPECT_TRUE(get("/rest/v1/customers?" + query({{"select", cols}, {"phone", "eq.0590000001"}, {"limit", "1"}}))
                    .body.toArray().isEmpty());
    const auto made = post("/rest/v1/customers?select=id,name,phone,customer_type,stamps",
                           QJsonObject{{"name", "ريم"}, {"phone", "0590000001"}, {"customer_type", "individual"}}, {},
                           representation(true));
    ASSERT_EQ(made.status, 201) << made.raw.toStdString();
    const QJsonObject created = made.body.toObject();
    EXPECT_EQ(created.value("name").toString(), "ريم");
    EXPECT_EQ(created.value("phone").toString(), "0590000001");
    EXPECT_EQ(created.value("customer_type").toString(), "individual");
    EXPECT_EQ(created.value("stamps").toInteger(), 0);
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(created.value("id").toString().size(), 36);

    // The same phone a second time is refused as already recorded, so no customer is written twice.
    const auto again = post("/rest/v1/customers?select=id,name,phone,customer_type,stamps",
                            QJsonObject{{"name", "ريم"}, {"phone", "0590000001"}, {"customer_type", "individual"}}, {},
                            representation(true));
    EXPECT_EQ(again.status, 409);
    // The text comes from PostgreSQL's unique-constraint error, so the refusal is about the
    // repeated phone and not some other conflict.
    EXPECT_TRUE(again.raw.contains("duplicate key"));
    EXPECT_EQ(get("/rest/v1/customers?select=id&phone=eq.0590000001").body.toArray().size(), 1);
}

} // namespace

namespace {

class SaleTimes : public SaleEffects {
protected:
    // The report for a single day, with the same date at both ends.
    QJsonObject vatOn(const QDate &day)
    {
        const QString d = day.toString(Qt::ISODate);
        return post("/rest/v1/rpc/vat_return", QJsonObject{{"p_from", d}, {"p_to", d}}).body.toObject();
    }
    // Two QDateTime values compare as points in time, so the result can be held against a UTC time
    // whatever offset the server writes.
    QDateTime invoicedAt(const QString &orderId)
    {
        return QDateTime::fromString(get("/rest/v1/orders?select=invoiced_at&id=eq." + orderId).body.toArray().at(0).toObject()
                                         .value("invoiced_at").toString(),
                                     Qt::ISODateWithMs);
    }
};

} // namespace

// A sale made offline before midnight and uploaded after it is the day's sale it was: the invoice keeps its
// time of sale, so the lists, the day's VAT return and the server's QR agree with the printed receipt.
TEST_F(SaleTimes, AnOfflineSaleIsDatedWhenItWasSold)
{
    const QString item = product({{"name_ar", "كعك"}, {"base_price", 11.5}});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // If today is the 10th, midnight of that date in UTC less three hours is 21:00 UTC on the 9th,
    // which is when the business day began. Two minutes earlier is 20:58 UTC, or 23:58 on the 9th
    // in business time.
    const QDate today = now.addSecs(3 * 3600).date();
    // Two minutes before the last business midnight (UTC+3), in the device's form of a time stamp.
    const QDateTime beforeMidnight = QDateTime(today, QTime(0, 0), QTimeZone::utc()).addSecs(-3 * 3600 - 120);
    // Other sales may already count in either day, so both are read first and only the difference
    // is checked.
    const qint64 yesterdayBefore = vatOn(today.addDays(-1)).value("sales_count").toInteger();
    const qint64 todayBefore = vatOn(today).value("sales_count").toInteger();

    const QString late = newId();
    ASSERT_EQ(submit(late, {line(item, 2, 11.5)}, {{"client_issued_at", beforeMidnight.toString(Qt::ISODateWithMs)}}).status, 200);
    // Compared to the millisecond, so the server has to keep the time as sent and not round it.
    EXPECT_EQ(invoicedAt(late), beforeMidnight);
    EXPECT_EQ(vatOn(today.addDays(-1)).value("sales_count").toInteger(), yesterdayBefore + 1);
    // The sale was uploaded today, and today's count must still not move.
    EXPECT_EQ(vatOn(today).value("sales_count").toInteger(), todayBefore);

    // A device clock ahead of the server, a time from long before any queue, or none: the upload's time.
    struct Case {
        const char *what;
        QJsonValue issued;
    };
    for (const Case &c : {Case{"ahead", now.addSecs(3600).toString(Qt::ISODateWithMs)},
                          Case{"from long ago", now.addDays(-90).toString(Qt::ISODateWithMs)},
                          Case{"not a time", u"soon"_s}, Case{"none", QJsonValue::Null}}) {
        const QString id = newId();
        // Taken just before the upload, so the server's own time has to fall between this and the
        // moment after the answer. The five seconds on each side allow for small differences
        // between the clocks, while the times sent, an hour ahead or 90 days back, lie far
        // outside.
        const QDateTime sent = QDateTime::currentDateTimeUtc();
        ASSERT_EQ(submit(id, {line(item, 1, 11.5)}, {{"client_issued_at", c.issued}}).status, 200) << c.what;
        const QDateTime at = invoicedAt(id);
        EXPECT_GE(at, sent.addSecs(-5)) << c.what;
        EXPECT_LE(at, QDateTime::currentDateTimeUtc().addSecs(5)) << c.what;
    }
}
