// Returns and their credit notes on the back office: quantities checked against what was sold and already
// returned, refusals that change nothing, stock put back with its movement, the shift link, the discount
// shared over the notes, and the credit note issued to the simulated authority.
#include "bo_suite.h"
#include "support/einvoice_profile.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Exercises the create_return call of the back office over HTTP and reads back what it left in
// credit notes, returns, stock, movements, shifts and reports. Each test sells through
// app_submit_sale, notes the figures after that sale, posts returns against the order and compares
// the difference. The Returns fixture holds the two products and the branch that the helpers build
// requests from, and LinkedReturns adds a branch linked once for its whole suite. Money is
// compared in whole halalas, rounded rather than cut, so 6.50 becomes 650 and sums carry no
// floating-point error.
qint64 halalas(const QJsonValue &v)
{
    return std::llround(v.toDouble() * 100);
}

class Returns : public BackOfficeSuite {
protected:
    // Takes products and branch from the server's own data, so prices and ids are never written
    // into the tests. Two tracked products are needed because many checks return one and watch
    // that the other stays put. A fatal failure here keeps the test body from running with empty
    // products.
    void SetUp() override
    {
        BackOfficeSuite::SetUp();
        const QJsonArray tracked = get(u"/rest/v1/products?select=id,name_ar,base_price,stock_quantity&track_inventory=is.true"
                                       "&order=sort_order.asc&limit=2"_s)
                                       .body.toArray();
        ASSERT_EQ(tracked.size(), 2);
        a = tracked.at(0).toObject();
        b = tracked.at(1).toObject();
        branch = get(u"/rest/v1/branches?select=id&order=created_at.asc&limit=1"_s).body.toArray().at(0).toObject().value("id").toString();
    }

    // An order of 3 × a and 1 × b with a document discount of 2.00, as a till uploads it.
    QJsonObject sell(const QString &id, bool company = false)
    {
        // The order number takes the last six characters of the id, so "ret-part-000001" is sent
        // as "INV-T01-000001".
        QJsonObject p{{"id", id},
                      {"order_number", "INV-T01-" + id.right(6)},
                      {"items", QJsonArray{line(a, 3), line(b, 1)}},
                      {"discount_amount", 2.0},
                      {"payment_method", "cash"},
                      {"branch_id", branch},
                      {"is_b2b", company}};
        // A company sale needs a corporate customer already in the data. With none, the value
        // would be undefined, and inserting an undefined value in a QJsonObject leaves the key
        // out.
        if (company) {
            const QJsonArray firms = get(u"/rest/v1/customers?select=id&customer_type=eq.corporate&limit=1"_s).body.toArray();
            p.insert("customer_id", firms.at(0).toObject().value("id"));
        }
        const auto r = post(u"/rest/v1/rpc/app_submit_sale"_s, QJsonObject{{"p", p}});
        // EXPECT is used because ASSERT needs a function returning void. After a refused sale the
        // test goes on with an empty order, and this line shows the server's answer as the first
        // failure.
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject().value("order").toObject();
    }
    // Builds an order line at the product's catalogue price. A later check on a returned line's
    // total leans on this, since it compares with base_price.
    static QJsonObject line(const QJsonObject &product, int qty)
    {
        return QJsonObject{{"product_id", product.value("id")}, {"name", product.value("name_ar")}, {"quantity", qty},
                           {"price", product.value("base_price")}, {"vat_category", "S"}};
    }
    // Hands back the raw reply without checking it, because half of its callers expect a refusal.
    // The shift and the terminal are JSON values rather than strings so that a test can send a
    // real null. When a shift is named, the terminal must be the one that opened it.
    testing_support::Reply giveBack(const QString &order, const QJsonArray &items, const QJsonValue &shift = QJsonValue::Null,
                                    const QString &reason = u"تالف"_s, const QString &bearer = {},
                                    const QJsonValue &terminal = u"returns-test-terminal"_s)
    {
        return post(u"/rest/v1/rpc/create_return"_s,
                    QJsonObject{{"p_order", order}, {"p_items", items}, {"p_reason", reason}, {"p_shift", shift}, {"p_terminal", terminal}},
                    bearer);
    }
    // The VAT return of today (the business day, UTC+3).
    QJsonObject vatToday()
    {
        // Three hours are added before the date is taken, so at 22:30 UTC the business day is
        // already the next one, at 01:30. Using the plain UTC date would ask for the wrong day
        // during the last three hours of the UTC day.
        const QString today = QDateTime::currentDateTimeUtc().addSecs(3 * 3600).date().toString(Qt::ISODate);
        return post(u"/rest/v1/rpc/vat_return"_s, QJsonObject{{"p_from", today}, {"p_to", today}}).body.toObject();
    }
    // An order of the given lines of a (quantity, unit price) with a document discount.
    QJsonObject sellAt(const QString &id, const QList<std::pair<int, double>> &lines, double discount)
    {
        // Every line is product a at the price given by the test, whatever the catalogue says, so
        // the amounts can be chosen for their awkward rounding.
        QJsonArray items;
        for (const auto &[qty, price] : lines)
            items.append(QJsonObject{{"product_id", a.value("id")}, {"name", a.value("name_ar")}, {"quantity", qty}, {"price", price},
                                     {"vat_category", "S"}});
        const auto r = post(u"/rest/v1/rpc/app_submit_sale"_s,
                            QJsonObject{{"p", QJsonObject{{"id", id}, {"items", items}, {"discount_amount", discount},
                                                          {"payment_method", "cash"}, {"branch_id", branch}}}});
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject().value("order").toObject();
    }
    // A return entry names a product and a quantity but no price, so the amounts on the note have
    // to come from the server.
    static QJsonObject ret(const QJsonObject &product, int qty)
    {
        return QJsonObject{{"product_id", product.value("id")}, {"quantity", qty}};
    }
    // Asks the server each time, because the copies in a and b keep the stock they had in SetUp,
    // before any sale of the test.
    double stock(const QJsonObject &product)
    {
        return get("/rest/v1/products?select=stock_quantity&id=eq." + product.value("id").toString())
            .body.toArray().at(0).toObject().value("stock_quantity").toDouble();
    }
    // The filter is glued to the end of the query, so it has to start with "&". Without one, the
    // rows of the whole table visible to this login are counted.
    int count(const QString &table, const QString &filter = {})
    {
        return get("/rest/v1/" + table + "?select=id" + filter).body.toArray().size();
    }
    // Takes the id of a credit note, not of its order. Status 200 is expected for every outcome,
    // "not_onboarded" included, so callers look at the status field in the body.
    QJsonObject issue(const QString &id)
    {
        const auto r = post(u"/functions/v1/zatca-einvoice"_s,
                            QJsonObject{{"device_id", "returns-test"}, {"action", "issue"}, {"kind", "credit"}, {"id", id}});
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject();
    }

    // The products as they were when SetUp read them; good for ids, names and prices, but not for
    // stock.
    QJsonObject a, b;
    QString branch;
};

// Returns an order of 3 a and 1 b in two steps and then asks for one unit too many. Each step
// builds on what the one before left, so their order can't be changed.
TEST_F(Returns, PartThenTheRestThenNothingMore)
{
    const QJsonObject order = sell(u"ret-part-000001"_s);
    const QString id = order.value("id").toString();
    // Read after the sale, so the figures already lack the sold units, and "+ 3" below means that
    // all three are back.
    const double stockA = stock(a), stockB = stock(b);

    const auto first = giveBack(id, QJsonArray{ret(a, 1)});
    ASSERT_EQ(first.status, 200) << first.raw.toStdString();
    const QJsonObject one = first.body.toObject();
    EXPECT_TRUE(one.value("number").toString().startsWith(u"CN-"_s));
    EXPECT_EQ(one.value("original").toString(), order.value("invoice_no").toString());
    EXPECT_EQ(one.value("is_b2b"), QJsonValue(false));
    ASSERT_EQ(one.value("items").toArray().size(), 1);
    const QJsonObject item = one.value("items").toArray().at(0).toObject();
    EXPECT_EQ(item.value("name").toString(), a.value("name_ar").toString());
    EXPECT_EQ(item.value("quantity").toInt(), 1);
    // The line total of one unit is the full price even though the order had a discount of 2.00.
    // The note carries its share of that discount in its own field.
    EXPECT_EQ(halalas(item.value("total")), halalas(a.value("base_price")));
    EXPECT_EQ(stock(a), stockA + 1);
    EXPECT_EQ(stock(b), stockB);
    const QJsonArray logs = get("/rest/v1/inventory_logs?select=type,quantity_change,reason,order_id&type=eq.return&order_id=eq." + id).body.toArray();
    // One entry returned gives one movement. Its change is positive, as the goods come in, and its
    // reason is the text given with the return.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs.at(0).toObject().value("type").toString(), u"return"_s);
    EXPECT_EQ(logs.at(0).toObject().value("quantity_change").toDouble(), 1);
    EXPECT_EQ(logs.at(0).toObject().value("reason").toString(), u"تالف"_s);

    // The rest: two of a (asked as 1 + 1 on two lines) and the b.
    const auto second = giveBack(id, QJsonArray{ret(a, 1), ret(b, 1), ret(a, 1)});
    ASSERT_EQ(second.status, 200) << second.raw.toStdString();
    const QJsonObject two = second.body.toObject();
    EXPECT_NE(two.value("number"), one.value("number"));
    EXPECT_EQ(stock(a), stockA + 3);
    EXPECT_EQ(stock(b), stockB + 1);
    // The two notes carry the whole order: its discount and its total to the halala.
    EXPECT_EQ(halalas(one.value("discount")) + halalas(two.value("discount")), 200);
    // Only the sums are checked, so it is free how the server splits an odd halala between the
    // notes, as long as none is lost or added.
    EXPECT_EQ(halalas(one.value("total")) + halalas(two.value("total")), halalas(order.value("total")));
    EXPECT_EQ(halalas(one.value("vat")) + halalas(two.value("vat")), halalas(order.value("tax_amount")));
    // The note's total includes its rounding. With a subtotal of 20.00, VAT of 3.00 and rounding
    // of 0.01, the total has to be 23.01.
    EXPECT_EQ(halalas(two.value("subtotal")) + halalas(two.value("vat")), halalas(two.value("total")) - halalas(two.value("rounding")));

    // Everything is back: a third return is refused and changes nothing.
    const int notes = count(u"credit_notes"_s);
    const auto third = giveBack(id, QJsonArray{ret(a, 1)});
    EXPECT_EQ(third.status, 400);
    // P0001 is the code PostgreSQL gives an error raised by a function itself, which tells this
    // refusal from a broken constraint or a bad type.
    EXPECT_EQ(third.body.toObject().value("code").toString(), u"P0001"_s);
    EXPECT_TRUE(third.body.toObject().value("message").toString().contains(u"أكثر من المتبقي"_s)) << third.raw.toStdString();
    EXPECT_EQ(count(u"credit_notes"_s), notes);
    EXPECT_EQ(count(u"returns"_s, "&order_id=eq." + id), 2);
    EXPECT_EQ(stock(a), stockA + 3);
}

// Runs a table of bad requests against one order and checks once at the end that none left a note,
// a return, a movement or a change in stock. An earlier case that did leave something would still
// be caught there, as the starting figures are read before the loop.
TEST_F(Returns, RefusalsChangeNothing)
{
    const QString id = sell(u"ret-refuse-00001"_s).value("id").toString();
    // A second tenant with its own login. Its token is sent with the first tenant's order id, and
    // the answer must be the same 404 as for an order that doesn't exist.
    const testing_support::TenantLogin other = bo().createTenant(QJsonObject{{"name", "متجر آخر"}});
    const QString otherToken = bo().signIn(other.email, other.password).access;
    // An empty bearer is the default of giveBack, so only the last case acts under another login.
    struct Case {
        const char *what;
        QString order;
        QJsonArray items;
        QString reason;
        QString bearer;
        int status;
    };
    // The order holds 3 a and 1 b. Asking for 4 is too many, and so is 2 + 2, though each entry
    // alone would pass. In the third case the a is fine and only the second b is too many, so the
    // whole request must fail and the a must not go back either.
    const QList<Case> cases{
        {"more than sold", id, {ret(a, 4)}, u"تالف"_s, {}, 400},
        {"more than sold in two entries", id, {ret(a, 2), ret(a, 2)}, u"تالف"_s, {}, 400},
        {"one good line and one too many", id, {ret(a, 1), ret(b, 2)}, u"تالف"_s, {}, 400},
        {"a product not on the order", id, {QJsonObject{{"product_id", "nosuch"}, {"quantity", 1}}}, u"تالف"_s, {}, 400},
        {"a fraction", id, {QJsonObject{{"product_id", a.value("id")}, {"quantity", 0.5}}}, u"تالف"_s, {}, 400},
        {"zero", id, {ret(a, 0)}, u"تالف"_s, {}, 400},
        {"no lines", id, {}, u"تالف"_s, {}, 400},
        {"no reason", id, {ret(a, 1)}, u"   "_s, {}, 400},
        {"unknown order", u"nosuch"_s, {ret(a, 1)}, u"تالف"_s, {}, 404},
        {"another tenant's order", id, {ret(a, 1)}, u"تالف"_s, otherToken, 404},
    };
    const double stockA = stock(a), stockB = stock(b);
    for (const Case &c : cases) {
        const auto r = giveBack(c.order, c.items, QJsonValue::Null, c.reason, c.bearer);
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.raw.toStdString();
        // Each refusal carries a code in its body, the 404 answers too.
        EXPECT_TRUE(r.body.toObject().contains("code")) << c.what;
    }
    EXPECT_EQ(count(u"credit_notes"_s, "&order_id=eq." + id), 0);
    EXPECT_EQ(count(u"returns"_s, "&order_id=eq." + id), 0);
    EXPECT_EQ(count(u"inventory_logs"_s, "&type=eq.return&order_id=eq." + id), 0);
    EXPECT_EQ(stock(a), stockA);
    EXPECT_EQ(stock(b), stockB);
}

// Makes one return with the shift and one without while the shift stays open. The second must have
// no link, so the server goes by what was sent and doesn't look for an open shift by itself.
TEST_F(Returns, TheShiftIsLinkedWhenOneIsOpen)
{
    const QString id = sell(u"ret-shift-000001"_s).value("id").toString();
    // The terminal is the same name that giveBack sends by default; with another one the return
    // naming this shift would be refused.
    const auto opened = post(u"/rest/v1/rpc/shift_open"_s,
                             QJsonObject{{"p_terminal", "returns-test-terminal"}, {"p_opening", 50}, {"p_employee_name", "ريم"}});
    ASSERT_EQ(opened.status, 200) << opened.raw.toStdString();
    const QString shift = opened.body.toObject().value("id").toString();
    ASSERT_FALSE(shift.isEmpty());

    ASSERT_EQ(giveBack(id, QJsonArray{ret(a, 1)}, shift).status, 200);
    ASSERT_EQ(giveBack(id, QJsonArray{ret(a, 1)}, QJsonValue::Null).status, 200);
    // Sorted by creation time, so the first row is the return that named the shift.
    const QJsonArray rows = get("/rest/v1/returns?select=shift_id,credit_note_id&order=created_at.asc&order_id=eq." + id).body.toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toObject().value("shift_id").toString(), shift);
    EXPECT_TRUE(rows.at(1).toObject().value("shift_id").isNull());
    const QString note = rows.at(0).toObject().value("credit_note_id").toString();
    // The link is stored twice, on the return and on its credit note, and both have to name the
    // same shift.
    EXPECT_EQ(get("/rest/v1/credit_notes?select=shift_id&id=eq." + note).body.toArray().at(0).toObject().value("shift_id").toString(),
              shift);
}

// A return takes its money out of the shift it was made in (a cash order's refund leaves the drawer) and
// its sale out of the period's VAT return and income statement.
TEST_F(Returns, AReturnCountsInItsShiftAndInThePeriodsReports)
{
    const QString today = QDateTime::currentDateTimeUtc().addSecs(3 * 3600).date().toString(Qt::ISODate);
    const QJsonObject period{{"p_from", today}, {"p_to", today}};
    const QString id = sell(u"ret-reports-0001"_s).value("id").toString();
    // Both reports are read after the sale and before the return, so the differences below hold
    // the return alone.
    const QJsonObject vatBefore = post(u"/rest/v1/rpc/vat_return"_s, period).body.toObject();
    const QJsonObject incomeBefore = post(u"/rest/v1/rpc/income_statement"_s, period).body.toObject();
    const auto opened = post(u"/rest/v1/rpc/shift_open"_s,
                             QJsonObject{{"p_terminal", "returns-report-terminal"}, {"p_opening", 50}, {"p_employee_name", "ريم"}});
    ASSERT_EQ(opened.status, 200) << opened.raw.toStdString();
    const QString shift = opened.body.toObject().value("id").toString();

    // Sends the terminal that opened this shift, since the default name belongs to another one.
    const auto back = giveBack(id, QJsonArray{ret(a, 2)}, shift, u"تالف"_s, {}, u"returns-report-terminal"_s);
    ASSERT_EQ(back.status, 200) << back.raw.toStdString();
    const QJsonObject note = back.body.toObject();
    const qint64 total = halalas(note.value("total")), vat = halalas(note.value("vat"));
    // With a total of zero the comparisons below would hold even if the return were not counted at
    // all.
    ASSERT_GT(total, 0);

    const QJsonObject report = post(u"/rest/v1/rpc/shift_report"_s, QJsonObject{{"p_shift", shift}}).body.toObject();
    EXPECT_EQ(halalas(report.value("refunds")), total);
    EXPECT_EQ(halalas(report.value("cash_refunds")), total);
    // 5000 is the opening float of 50 in halalas. The sale came before the shift was opened and
    // named none, so only the refund moves the figure: a note of 10.00 leaves 40.00 expected.
    EXPECT_EQ(halalas(report.value("expected_cash")), 5000 - total);

    const QJsonObject vatAfter = post(u"/rest/v1/rpc/vat_return"_s, period).body.toObject();
    // Each figure is rounded to halalas before subtracting, so the difference is an exact whole
    // number.
    const auto delta = [&](const char *key) { return halalas(vatAfter.value(key)) - halalas(vatBefore.value(key)); };
    EXPECT_EQ(delta("returns_vat"), vat);
    EXPECT_EQ(delta("returns_standard"), halalas(note.value("subtotal")));
    // The return's VAT appears as a positive figure of its own and lowers the output VAT by the
    // same amount, while the VAT on sales stays as it was. Netting it in sales_vat as well would
    // count it twice.
    EXPECT_EQ(delta("output_vat"), -vat);
    EXPECT_EQ(delta("sales_vat"), 0);
    EXPECT_EQ(vatAfter.value("returns_count").toInt(), vatBefore.value("returns_count").toInt() + 1);
    EXPECT_EQ(halalas(vatAfter.value("net_due")) - halalas(vatBefore.value("net_due")), -vat);

    const QJsonObject incomeAfter = post(u"/rest/v1/rpc/income_statement"_s, period).body.toObject();
    // Revenue is kept without VAT, so a note of 23.00 with 3.00 VAT lowers it by 20.00.
    EXPECT_EQ(halalas(incomeAfter.value("revenue")) - halalas(incomeBefore.value("revenue")), -(total - vat));
    const double cost = get("/rest/v1/products?select=cost_price&id=eq." + a.value("id").toString())
                            .body.toArray().at(0).toObject().value("cost_price").toDouble();
    // Two units went back, so at a cost of 1.25 each the cost of goods falls by 2.50, or 250
    // halalas.
    EXPECT_EQ(halalas(incomeAfter.value("cogs")) - halalas(incomeBefore.value("cogs")), -std::llround(cost * 2 * 100));
}

// Asks for the same notes before and after the branch is linked. Both returns are made while it is
// unlinked; on a linked branch the company's return would be refused until its invoice had been
// cleared.
TEST_F(Returns, CreditNotesAreReportedOrClearedOnceTheBranchIsLinked)
{
    const QString retail = sell(u"ret-issue-000001"_s).value("id").toString();
    const QString company = sell(u"ret-issue-000002"_s, true).value("id").toString();
    const QJsonObject retailNote = giveBack(retail, QJsonArray{ret(b, 1)}).body.toObject();
    const QJsonObject companyNote = giveBack(company, QJsonArray{ret(b, 1)}).body.toObject();
    EXPECT_EQ(companyNote.value("is_b2b"), QJsonValue(true));
    EXPECT_TRUE(companyNote.value("buyer").isObject());

    EXPECT_EQ(issue(retailNote.value("credit_note_id").toString()).value("status").toString(), u"not_onboarded"_s);
    // The seller's profile is saved before the branch is onboarded, and only then are the notes
    // issued again.
    const auto profile = post(u"/rest/v1/rpc/zatca_save_profile"_s,
                              QJsonObject{{"p_branch", branch}, {"p", testing_support::einvoiceProfile()}});
    ASSERT_EQ(profile.status, 200) << profile.raw.toStdString();
    const auto link = post(u"/functions/v1/zatca-einvoice"_s, QJsonObject{{"device_id", "returns-test"}, {"action", "onboard"},
                                                                         {"branch_id", branch}, {"otp", "123456"}});
    ASSERT_EQ(link.status, 200) << link.raw.toStdString();

    // The same note that was turned away above now goes through, so the first answer didn't use it
    // up. A retail note ends as "reported" and a company's as "cleared".
    const QJsonObject reported = issue(retailNote.value("credit_note_id").toString());
    EXPECT_EQ(reported.value("status").toString(), u"reported"_s);
    EXPECT_FALSE(reported.value("qr").toString().isEmpty());
    const QJsonObject cleared = issue(companyNote.value("credit_note_id").toString());
    EXPECT_EQ(cleared.value("status").toString(), u"cleared"_s);
    // Issued once: asking again gives the same answer.
    EXPECT_EQ(issue(companyNote.value("credit_note_id").toString()), cleared);
    // The stored note must agree with the answer in both status and QR.
    const QJsonObject row = get("/rest/v1/credit_notes?select=zatca_status,zatca_qr&id=eq." + companyNote.value("credit_note_id").toString())
                                .body.toArray().at(0).toObject();
    EXPECT_EQ(row.value("zatca_status").toString(), u"cleared"_s);
    EXPECT_EQ(row.value("zatca_qr"), cleared.value("qr"));

    // Sends the id of an order where a credit note's is expected, which has to come back as not
    // found.
    const auto unknown = post(u"/functions/v1/zatca-einvoice"_s,
                              QJsonObject{{"device_id", "returns-test"}, {"action", "issue"}, {"kind", "credit"}, {"id", retail}});
    EXPECT_EQ(unknown.status, 404);
}

} // namespace

// However an invoice is returned over its notes, the notes of the whole invoice add up to it: total,
// taxable amount and VAT of each group; and the period's output VAT is back where it was.
TEST_F(Returns, TheNotesOfAFullyReturnedInvoiceAddUpToIt)
{
    // The units in notes have to add up to the quantity sold, or the sums below can't match the
    // invoice.
    struct Case {
        const char *what;
        QList<std::pair<int, double>> lines;
        double discount;
        QList<int> notes; // units of the one product each note takes back
    };
    // The amounts don't divide evenly. A discount of 1.37 over 20 units is 6.85 halalas each, and
    // 20 notes of 7 would give back 1.40, three halalas too many. The parentheses in
    // QList<int>(20, 1) make twenty ones; braces would make a list of the two numbers 20 and 1.
    const QList<Case> cases{
        {"three single units of 3 x 6.50", {{3, 6.50}}, 0, {1, 1, 1}},
        {"20 single units of a discounted 20-unit sale", {{20, 2.30}}, 1.37, QList<int>(20, 1)},
        {"7 then 3 units with a discount", {{10, 4.99}}, 2.00, {7, 3}},
    };
    // Read before the first sale of the table, so at the end every sale and every note lies
    // between the two readings.
    const qint64 outputBefore = halalas(vatToday().value("output_vat"));
    int n = 0;
    for (const Case &c : cases) {
        // Gives "ret-sums-000001", "ret-sums-000002" and so on. The ids must differ, because a
        // sale sent again under a known id is taken as a resend.
        const QJsonObject order = sellAt(u"ret-sums-%1"_s.arg(++n, 6, 10, QLatin1Char('0')), c.lines, c.discount);
        qint64 total = 0, subtotal = 0, vat = 0, groupTax = 0, groupTaxable = 0;
        for (const int units : c.notes) {
            const auto r = giveBack(order.value("id").toString(), QJsonArray{ret(a, units)});
            ASSERT_EQ(r.status, 200) << c.what << " " << r.raw.toStdString();
            const QJsonObject note = r.body.toObject();
            total += halalas(note.value("total"));
            subtotal += halalas(note.value("subtotal"));
            vat += halalas(note.value("vat"));
            // The VAT groups are summed apart from the note's own totals, so a note whose groups
            // don't match its totals is noticed.
            for (const QJsonValue &g : note.value("breakdown").toArray()) {
                groupTax += halalas(g.toObject().value("tax"));
                groupTaxable += halalas(g.toObject().value("taxable"));
            }
        }
        EXPECT_EQ(total, halalas(order.value("total"))) << c.what;
        EXPECT_EQ(subtotal, halalas(order.value("subtotal"))) << c.what;
        EXPECT_EQ(vat, halalas(order.value("tax_amount"))) << c.what;
        // Every line has VAT category S, so the order has a single group, and the sums over all
        // groups of the notes can be held against it.
        const QJsonObject group = order.value("tax_breakdown").toArray().at(0).toObject();
        EXPECT_EQ(groupTax, halalas(group.value("tax"))) << c.what;
        EXPECT_EQ(groupTaxable, halalas(group.value("taxable"))) << c.what;
        // The stored notes say the same as the answers.
        qint64 stored = 0;
        // Here the VAT is called tax_amount, while the answer to the return calls it vat.
        for (const QJsonValue &row : get("/rest/v1/credit_notes?select=tax_amount&order_id=eq." + order.value("id").toString()).body.toArray())
            stored += halalas(row.toObject().value("tax_amount"));
        EXPECT_EQ(stored, halalas(order.value("tax_amount"))) << c.what;
    }
    EXPECT_EQ(halalas(vatToday().value("output_vat")), outputBefore) << "every sale was returned in full";
}

// The refund is booked into the calling terminal's own open shift; another till's shift is refused.
TEST_F(Returns, ARefundGoesOnlyIntoTheCallingTerminalsShift)
{
    const QString id = sell(u"ret-own-shift-01"_s).value("id").toString();
    // The shift belongs to "till-a", and each request below names it; only the terminal sent along
    // changes.
    const QString shiftA = post(u"/rest/v1/rpc/shift_open"_s, QJsonObject{{"p_terminal", "till-a"}, {"p_opening", 50}})
                               .body.toObject().value("id").toString();
    ASSERT_FALSE(shiftA.isEmpty());
    const double stockA = stock(a);
    // A request that doesn't say which terminal it comes from is refused just like one from
    // another till.
    for (const QJsonValue &terminal : {QJsonValue(u"till-b"_s), QJsonValue(QJsonValue::Null)}) {
        const auto r = giveBack(id, QJsonArray{ret(a, 1)}, shiftA, u"تالف"_s, {}, terminal);
        EXPECT_EQ(r.status, 409) << r.raw.toStdString();
        EXPECT_TRUE(r.body.toObject().value("message").toString().contains(u"ليست وردية هذا الجهاز"_s)) << r.raw.toStdString();
    }
    // The refusal has to come before anything is written: no note, no stock put back and no refund
    // in the shift.
    EXPECT_EQ(count(u"credit_notes"_s, "&order_id=eq." + id), 0);
    EXPECT_EQ(stock(a), stockA);
    EXPECT_EQ(halalas(post(u"/rest/v1/rpc/shift_report"_s, QJsonObject{{"p_shift", shiftA}}).body.toObject().value("refunds")), 0);

    // The same request from the right terminal goes through, so it was the terminal alone that the
    // refusals were about.
    const auto own = giveBack(id, QJsonArray{ret(a, 1)}, shiftA, u"تالف"_s, {}, u"till-a"_s);
    ASSERT_EQ(own.status, 200) << own.raw.toStdString();
    EXPECT_EQ(halalas(post(u"/rest/v1/rpc/shift_report"_s, QJsonObject{{"p_shift", shiftA}}).body.toObject().value("refunds")),
              halalas(own.body.toObject().value("total")));
}

namespace {

// Returns against a branch linked with the authority (a server of its own, so the other suite's tests
// see an unlinked branch).
class LinkedReturns : public Returns {
protected:
    // The base part runs for every test, because products and branch belong to the test object,
    // while the linking is done once.
    void SetUp() override
    {
        Returns::SetUp();
        if (linked)
            return;
        QJsonObject profile = testing_support::einvoiceProfile();
        // The number and the name are set here so that the QR test can look for exactly these
        // values.
        profile.insert("vat_number", "300000000000003");
        profile.insert("business_name", u"مقهى السحابة للتجارة"_s);
        const auto saved = post(u"/rest/v1/rpc/zatca_save_profile"_s, QJsonObject{{"p_branch", branch}, {"p", profile}});
        ASSERT_EQ(saved.status, 200) << saved.raw.toStdString();
        const auto link = post(u"/functions/v1/zatca-einvoice"_s, QJsonObject{{"device_id", "returns-test"}, {"action", "onboard"},
                                                                             {"branch_id", branch}, {"otp", "123456"}});
        ASSERT_EQ(link.status, 200) << link.raw.toStdString();
        // Set only after both calls have passed, so if one fails the next test tries the linking
        // again.
        linked = true;
    }
    // Takes the id of the order itself, while issue() takes the id of a credit note.
    QJsonObject issueInvoice(const QString &id)
    {
        const auto r = post(u"/functions/v1/zatca-einvoice"_s,
                            QJsonObject{{"device_id", "returns-test"}, {"action", "issue"}, {"kind", "invoice"}, {"id", id}});
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject();
    }
    // The text of a tag of a phase-1 QR (base64 of tag, length, value).
    static QString qrField(const QString &qr, int tag)
    {
        const QByteArray b = QByteArray::fromBase64(qr.toLatin1());
        // Each field is one byte of tag, one of length and then the value. In the bytes 1, 3,
        // "ABC", 2, 1, "X" the first field starts at 0 and the second at 0 + 2 + 3 = 5. The
        // condition makes sure that both the tag and the length can be read.
        for (int i = 0; i + 1 < b.size();) {
            // The cast keeps a length above 127 positive where char is signed; a negative one
            // would move the position backwards. The length counts bytes, and an Arabic letter
            // takes two in UTF-8.
            const int t = quint8(b[i]), len = quint8(b[i + 1]);
            if (t == tag)
                return QString::fromUtf8(b.mid(i + 2, len));
            i += 2 + len;
        }
        return {};
    }
    // GoogleTest makes a new object for each test, so only a static member can remember that the
    // branch is linked already.
    static inline bool linked = false;
};

} // namespace

// A business buyer's invoice takes a credit note only once the authority has cleared it, so the note never
// comes before its invoice in the branch's chain.
TEST_F(LinkedReturns, ABusinessInvoiceAwaitingClearanceTakesNoCreditNote)
{
    const QJsonObject order = sell(u"ret-b2b-clear-01"_s, true);
    const QString id = order.value("id").toString();
    // Makes sure that submitting the sale didn't clear the invoice by itself; otherwise the
    // refusal below would have no ground.
    ASSERT_FALSE(order.value("zatca_status").toString().startsWith(u"cleared"_s));
    const double stockB = stock(b);
    const auto early = giveBack(id, QJsonArray{ret(b, 1)});
    EXPECT_EQ(early.status, 409) << early.raw.toStdString();
    EXPECT_TRUE(early.body.toObject().value("message").toString().contains(u"ما اعتمدتها الهيئة"_s)) << early.raw.toStdString();
    EXPECT_EQ(count(u"credit_notes"_s, "&order_id=eq." + id), 0);
    EXPECT_EQ(stock(b), stockB);

    // Clearing the invoice is the only thing that changes between the refused return and the
    // accepted one.
    EXPECT_EQ(issueInvoice(id).value("status").toString(), u"cleared"_s);
    const auto later = giveBack(id, QJsonArray{ret(b, 1)});
    ASSERT_EQ(later.status, 200) << later.raw.toStdString();
    EXPECT_EQ(issue(later.body.toObject().value("credit_note_id").toString()).value("status").toString(), u"cleared"_s);
    // Sorted by the branch's counter, so the position in the list shows which document entered the
    // chain first.
    const QJsonArray chain = get("/rest/v1/zatca_invoices?select=doc_kind,invoice_counter&order=invoice_counter.asc&order_id=eq." + id)
                                 .body.toArray();
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain.at(0).toObject().value("doc_kind").toString(), u"invoice"_s);
    EXPECT_EQ(chain.at(1).toObject().value("doc_kind").toString(), u"credit"_s);

    // A retail invoice still pending is returned from as before: only a business buyer's waits.
    const QString retail = sell(u"ret-b2b-clear-02"_s).value("id").toString();
    EXPECT_EQ(giveBack(retail, QJsonArray{ret(b, 1)}).status, 200);
}

// The QR of invoices and credit notes names the seller of the saved e-invoicing profile, not the older
// business settings.
TEST_F(LinkedReturns, TheQrNamesTheSellerOfTheSavedProfile)
{
    const QString id = sell(u"ret-qr-seller-01"_s).value("id").toString();
    const QString invoiceQr = issueInvoice(id).value("qr").toString();
    const auto back = giveBack(id, QJsonArray{ret(a, 1)});
    ASSERT_EQ(back.status, 200) << back.raw.toStdString();
    const QString noteQr = issue(back.body.toObject().value("credit_note_id").toString()).value("qr").toString();
    // Tag 1 holds the seller's name and tag 2 the VAT number, and the invoice and the note must
    // give the same for both.
    for (const QString &qr : {invoiceQr, noteQr}) {
        ASSERT_FALSE(qr.isEmpty());
        EXPECT_EQ(qrField(qr, 1), u"مقهى السحابة للتجارة"_s);
        EXPECT_EQ(qrField(qr, 2), u"300000000000003"_s);
    }
}
