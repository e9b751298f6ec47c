// Inserts, updates and deletes with their answers, and the confinement of every call to the token's tenant.
#include "bo_suite.h"

using namespace Qt::StringLiterals;

namespace {

// Adds nothing to its base; it only gives the tests below a suite name of their own.
class Writes : public BackOfficeSuite {};

TEST_F(Writes, InsertAnswersAsAskedAndFillsServerColumns)
{
    // One object back for the object media type; 201 with no body without representation.
    const auto one = post("/rest/v1/products?select=*", QJsonObject{{"name_ar", "منتج"}, {"base_price", "12.5"}}, {}, representation(true));
    ASSERT_EQ(one.status, 201) << one.raw.toStdString();
    const QJsonObject row = one.body.toObject();
    // The request sent no id, so the server made one; 36 is the length of a UUID in text form, 32
    // hex digits and four hyphens.
    EXPECT_EQ(row.value("id").toString().size(), 36);
    EXPECT_EQ(row.value("tenant_id").toString(), bo().demoTenantId());
    EXPECT_EQ(row.value("base_price").toDouble(), 12.5);
    EXPECT_EQ(row.value("is_active"), QJsonValue(true));
    EXPECT_EQ(row.value("vat_category").toString(), "S");
    // An unset column must be present as null. value() gives Undefined for a missing key, which
    // does not equal Null, so leaving the column out of the answer fails too.
    EXPECT_EQ(row.value("min_stock_alert"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(row.value("created_at"), row.value("updated_at"));

    const auto none = post("/rest/v1/expenses", QJsonObject{{"title", "كهرباء"}, {"amount", 120}});
    EXPECT_EQ(none.status, 201);
    EXPECT_TRUE(none.raw.isEmpty());

    // An array body inserts several rows in one call, and the answer lists them in the order they
    // were sent.
    const auto many = post("/rest/v1/expenses?select=title", QJsonArray{QJsonObject{{"title", "a"}}, QJsonObject{{"title", "b"}}}, {},
                           representation());
    ASSERT_EQ(many.status, 201);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(column(many, "title"), (QStringList{"a", "b"}));
    EXPECT_EQ(many.body.toArray().at(0).toObject().keys(), QStringList{"title"});
}

TEST_F(Writes, UpdateAndDeleteByFilters)
{
    const QString id = post("/rest/v1/expenses?select=id", QJsonObject{{"title", "صيانة"}, {"amount", 50}}, {}, representation(true))
                           .body.toObject().value("id").toString();
    // The stamp is read before the update, since afterwards the old value could no longer be had
    // for the comparison below.
    const QString before = get("/rest/v1/expenses?select=updated_at&id=eq." + id).body.toArray().at(0).toObject().value("updated_at").toString();
    // Only the amount is sent, so the title checked below must survive: a PATCH changes the
    // columns it names and leaves the others.
    const auto patched = bo().request("PATCH", ("/rest/v1/expenses?select=*&id=eq." + id).toStdString(), QJsonObject{{"amount", 75.25}},
                                      token(), representation());
    ASSERT_EQ(patched.status, 200) << patched.raw.toStdString();
    ASSERT_EQ(patched.body.toArray().size(), 1);
    const QJsonObject row = patched.body.toArray().at(0).toObject();
    EXPECT_EQ(row.value("amount").toDouble(), 75.25);
    EXPECT_EQ(row.value("title").toString(), "صيانة");
    // The stamps are compared as text, which follows time only while the server writes them all in
    // one fixed-width format. The comparison is strict, so an update that leaves the stamp alone
    // fails.
    EXPECT_GT(row.value("updated_at").toString(), before);

    const auto quiet = bo().request("PATCH", ("/rest/v1/expenses?id=eq." + id).toStdString(), QJsonObject{{"notes", "x"}}, token());
    EXPECT_EQ(quiet.status, 204);
    // A filter that matches no row is not an error: the answer is 200 with an empty array. The
    // status is checked as well because toArray() also gives an empty array for an error object.
    const auto nothing = bo().request("PATCH", "/rest/v1/expenses?select=*&id=eq.nosuch", QJsonObject{{"notes", "x"}}, token(), representation());
    EXPECT_EQ(nothing.status, 200);
    EXPECT_EQ(nothing.body.toArray().size(), 0);

    const auto del = bo().request("DELETE", ("/rest/v1/expenses?id=eq." + id).toStdString(), QJsonValue::Undefined, token());
    EXPECT_EQ(del.status, 204);
    EXPECT_EQ(get("/rest/v1/expenses?select=id&id=eq." + id).body.toArray().size(), 0);
}

TEST_F(Writes, RefusalsCarryTheWordsTheClientReads)
{
    // The replies are stored in the table itself, so every request has been sent, in list order,
    // before the first check runs. `what` names the case in a failure, and `words` need only occur
    // somewhere in the message, in the same letter case.
    struct Case {
        const char *what;
        testing_support::Reply reply;
        int status;
        const char *code;
        const char *words;
    };
    // A barcode already held by one of the tenant's products, so that the first case below
    // collides with a stored row.
    const QString barcode = get("/rest/v1/products?select=barcode&limit=1").body.toArray().at(0).toObject().value("barcode").toString();
    const QList<Case> cases{
        {"duplicate barcode", post("/rest/v1/products", QJsonObject{{"name", "x"}, {"barcode", barcode}}), 409, "23505", "duplicate key"},
        {"server-written table", post("/rest/v1/orders", QJsonObject{{"total", 1}}), 403, "42501", "permission denied"},
        {"server-written table, delete",
         bo().request("DELETE", "/rest/v1/inventory_logs?id=eq.x", QJsonValue::Undefined, token()), 403, "42501", "permission denied"},
        {"foreign tenant id", post("/rest/v1/customers", QJsonObject{{"name", "x"}, {"tenant_id", "someone-else"}}), 403, "42501",
         "row-level security"},
        {"unknown column", post("/rest/v1/customers", QJsonObject{{"name", "x"}, {"nickname", "y"}}), 400, "PGRST204", "nickname"},
        {"wrong type", post("/rest/v1/customers", QJsonObject{{"name", "x"}, {"stamps", "many"}}), 400, "22P02", "invalid input syntax"},
        {"fraction into integer", post("/rest/v1/customers", QJsonObject{{"name", "x"}, {"stamps", 1.5}}), 400, "22P02", "integer"},
        {"not json", bo().requestRaw("POST", "/api/db/rest/v1/customers", "{name:",
                                     {{"Authorization", "Bearer " + token().toStdString()}}), 400, "PGRST102", "json"},
        {"object of many rows", bo().request("GET", "/rest/v1/products?select=id", QJsonValue::Undefined, token(),
                                             {{"Accept", "application/vnd.pgrst.object+json"}}), 406, "PGRST116", "JSON object requested"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << " " << c.reply.raw.toStdString();
        EXPECT_EQ(c.reply.body.toObject().value("code").toString(), c.code) << c.what;
        EXPECT_TRUE(c.reply.body.toObject().value("message").toString().contains(c.words)) << c.what << " " << c.reply.raw.toStdString();
    }
    // Nothing of the refused writes was kept.
    EXPECT_EQ(get("/rest/v1/customers?select=id&name=eq.x").body.toArray().size(), 0);
}

// Bounded requests: a body above 2 MB is refused before it is read, a text above its column's length and
// a sale of more lines than any till makes are refused, and nothing of them is stored.
TEST_F(Writes, OversizedBodiesTextsAndSalesAreRefused)
{
    // Both sizes are over the limit. The smaller makes a body of 3,145,728 letters plus 11 bytes
    // of JSON around them.
    for (const qsizetype size : {qsizetype(3) * 1024 * 1024, qsizetype(9) * 1024 * 1024}) {
        // The body is well-formed JSON with a known column, so that its size, not its syntax, is
        // what gets it refused.
        const QByteArray huge = "{\"name\":\"" + QByteArray(size, 'x') + "\"}";
        // requestRaw is given the /api/db prefix and the Authorization header here, which the
        // calls through request() leave out.
        const auto big = bo().requestRaw("POST", "/api/db/rest/v1/customers", huge,
                                         {{"Authorization", "Bearer " + token().toStdString()}, {"Content-Type", "application/json"}});
        // Only the first 300 characters of an answer go into the failure text, which keeps the log
        // readable.
        EXPECT_EQ(big.status, 413) << size << big.raw.left(300).toStdString();
        EXPECT_EQ(big.body.toObject().value("code").toString(), "PGRST413") << size;
        EXPECT_EQ(big.body.toObject().value("message").toString(), "Payload Too Large") << size;
    }
    // The connection's next call is served.
    EXPECT_EQ(get("/rest/v1/branches?select=id").status, 200);

    // Exactly at the limit, and accepted. The letter takes two bytes in UTF-8, so 1000 of them are
    // 2000 bytes: the limit counts characters, not bytes.
    const auto fits = post("/rest/v1/customers", QJsonObject{{"name", QString(1000, QChar(0x0633))}});
    EXPECT_EQ(fits.status, 201) << fits.raw.left(300).toStdString();
    struct Case { const char *what; QJsonObject row; };
    // One character over the limit in each row; the second has a valid name, so only the phone can
    // be the reason for the refusal.
    for (const Case &c : QList<Case>{{"a name of 1001 letters", {{"name", QString(1001, QChar(0x0633))}}},
                                     {"a phone of 1001 digits", {{"name", "x"}, {"phone", QString(1001, '5')}}}}) {
        const auto r = post("/rest/v1/customers", c.row);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(r.body.toObject().value("code").toString(), "22001") << c.what;
        EXPECT_TRUE(r.body.toObject().value("message").toString().contains("value too long")) << c.what;
    }
    // The customer stored above with the 1000-letter name guarantees that there is at least one
    // row to find. The update then shows that the length rule holds for PATCH as well as for
    // inserts.
    const QString id = get("/rest/v1/customers?select=id&limit=1").body.toArray().at(0).toObject().value("id").toString();
    const auto patched = bo().request("PATCH", ("/rest/v1/customers?id=eq." + id).toStdString(),
                                      QJsonObject{{"legal_name", QString(1001, 'L')}}, token());
    EXPECT_EQ(patched.status, 400);
    EXPECT_EQ(patched.body.toObject().value("code").toString(), "22001");

    QJsonArray lines;
    const QJsonObject line{{"name", "صنف"}, {"quantity", 1}, {"price", 1}, {"vat_category", "S"}};
    // One line more than the 500 that the refusal names.
    for (int i = 0; i < 501; ++i)
        lines.append(line);
    // The sale brings its own fixed id, so the orders can be searched for exactly this sale after
    // the refusal.
    const QJsonObject sale{{"id", "5d0f6c1e-1111-4000-8000-000000000501"}, {"items", lines}, {"payment_method", "cash"}};
    const auto many = post("/rest/v1/rpc/app_submit_sale", QJsonObject{{"p", sale}});
    EXPECT_EQ(many.status, 422) << many.raw.left(300).toStdString();
    EXPECT_TRUE(many.body.toObject().value("message").toString().contains("500 lines"));
    EXPECT_TRUE(get("/rest/v1/orders?select=id&id=eq.5d0f6c1e-1111-4000-8000-000000000501").body.toArray().isEmpty());
}

TEST_F(Writes, TenantsNeverSeeOrTouchEachOthersRows)
{
    const auto other = bo().createTenant();
    // Calls given this token act as the second tenant, B; calls without a token argument act as
    // the demo tenant, A.
    const QString b = bo().signIn(other.email, other.password).access;
    const QString mine = post("/rest/v1/customers?select=id", QJsonObject{{"name", "عميل أ"}, {"phone", "0599999991"}}, {}, representation(true))
                             .body.toObject().value("id").toString();
    const QString theirs = post("/rest/v1/customers?select=id", QJsonObject{{"name", "عميل ب"}, {"phone", "0599999991"}}, b, representation(true))
                               .body.toObject().value("id").toString();
    // Both ids go into later filters and comparisons. With an empty one, a lookup that finds
    // nothing would prove nothing, so the test stops here.
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_FALSE(theirs.isEmpty()) << "the same phone is unique per tenant only";

    // Reads: B sees only its own rows, even when asking for A's id.
    EXPECT_EQ(column(get("/rest/v1/customers?select=name", b), "name"), QStringList{"عميل ب"});
    // Another tenant's id gives an empty list, the same answer as an id that does not exist.
    EXPECT_EQ(get("/rest/v1/customers?select=id&id=eq." + mine, b).body.toArray().size(), 0);
    EXPECT_EQ(get("/rest/v1/products?select=id", b).body.toArray().size(), 0);

    // Writes by filter: an update or delete without any filter only reaches B's own rows.
    const auto patch = bo().request("PATCH", "/rest/v1/customers?select=id", QJsonObject{{"stamps", 99}}, b, representation());
    // The answer lists the rows the update touched, so A's id would show up here if the call had
    // reached it.
    EXPECT_EQ(column(patch, "id"), QStringList{theirs});
    EXPECT_EQ(bo().request("PATCH", ("/rest/v1/customers?select=id&id=eq." + mine).toStdString(), QJsonObject{{"name", "hacked"}}, b,
                           representation()).body.toArray().size(), 0);
    // B may not hand its own row to another tenant either. This has to come before the delete,
    // while B still has a row to move.
    EXPECT_EQ(bo().request("PATCH", "/rest/v1/customers?select=id", QJsonObject{{"tenant_id", bo().demoTenantId()}}, b).status, 403);
    const auto del = bo().request("DELETE", "/rest/v1/customers?select=id", QJsonValue::Undefined, b, representation());
    EXPECT_EQ(column(del, "id"), QStringList{theirs});

    // Read back with A's token: the name shows that the update by id missed, the stamps of 0 that
    // the unfiltered one setting 99 did, and the row itself that the delete did.
    const auto still = get("/rest/v1/customers?select=name,stamps&id=eq." + mine).body.toArray();
    ASSERT_EQ(still.size(), 1);
    EXPECT_EQ(still.at(0).toObject().value("name").toString(), "عميل أ");
    EXPECT_EQ(still.at(0).toObject().value("stamps").toInt(), 0);
    // The counterpart of B's empty product list above: the demo does have products, so tenancy is
    // what hid them.
    EXPECT_GT(get("/rest/v1/products?select=id").body.toArray().size(), 0);

    // Procedures answer for the caller's tenant.
    EXPECT_EQ(post("/rest/v1/rpc/my_account", QJsonObject{}, b).body.toObject().value("tenant_id").toString(), other.tenantId);
    EXPECT_EQ(post("/rest/v1/rpc/my_account", QJsonObject{}).body.toObject().value("tenant_id").toString(), bo().demoTenantId());
}

// The reads of a till's sync over a supermarket's products find exactly their rows (how fast they are is
// measured in bench/product_reads_bench).
TEST_F(Writes, ReadsOverManyProductsFindExactlyTheirRows)
{
    // A fresh tenant has no products of its own, so the exact counts below depend only on the rows
    // inserted here.
    const auto t = bo().createTenant();
    const QString tok = bo().signIn(t.email, t.password).access;
    // In bodies of 10,000 rows: one of all 50,000 would be above the server's body limit.
    for (int from = 0; from < 50000; from += 10000) {
        QJsonArray rows;
        // Each value follows from i, so the expected results can be worked out: row 31337 has
        // barcode B31337, price 31337 % 100 = 37 and sort order 31337.
        for (int i = from; i < from + 10000; ++i)
            rows.append(QJsonObject{{"name", u"صنف %1"_s.arg(i)}, {"barcode", u"B%1"_s.arg(i)},
                                    {"base_price", i % 100}, {"sort_order", i}});
        ASSERT_EQ(post("/rest/v1/products", rows, tok).status, 201);
    }
    // Taken after the last insert and before the update, so that only the updated rows are newer.
    // It is this process's clock set against stamps written by the server, so the two clocks must
    // agree.
    const QString mark = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // One row from the first body (0 to 9999) and one from the last (40000 to 49999).
    ASSERT_EQ(bo().request("PATCH", "/rest/v1/products?barcode=in.(B7,B49999)", QJsonObject{{"base_price", 1}}, tok).status, 204);

    const auto byBarcode = get("/rest/v1/products?" + query({{"select", "id,name,base_price"}, {"barcode", "eq.B31337"}}), tok);
    ASSERT_EQ(byBarcode.body.toArray().size(), 1);
    EXPECT_EQ(byBarcode.body.toArray().at(0).toObject().value("name").toString(), u"صنف 31337"_s);
    EXPECT_EQ(byBarcode.body.toArray().at(0).toObject().value("base_price").toInt(), 37);
    const auto delta = get("/rest/v1/products?" + query({{"select", "barcode"}, {"updated_at", "gt." + mark}, {"order", "barcode.asc"}}), tok);
    ASSERT_EQ(delta.body.toArray().size(), 2);
    // Barcodes sort as text: "B49999" comes before "B7" because 4 is less than 7 at the second
    // character.
    EXPECT_EQ(column(delta, "barcode"), (QStringList{"B49999", "B7"}));
    const auto page = get("/rest/v1/products?" + query({{"select", "sort_order"}, {"order", "sort_order.desc"}, {"limit", "100"}}), tok);
    ASSERT_EQ(page.body.toArray().size(), 100);
    EXPECT_EQ(column(page, "sort_order").first(), u"49999"_s);
    // Counting down from 49999, the hundredth row is 49999 - 99 = 49900.
    EXPECT_EQ(column(page, "sort_order").last(), u"49900"_s);
}

} // namespace
