// The REST dialect of the tables: select, filters, or/ilike, order, limit, and values that must stay data.
#include "bo_suite.h"

using namespace Qt::StringLiterals;

namespace {

// The seeded rows are shared by the tests of this suite and read by exact content, so a row added
// or changed in one test can alter what another expects.
class QueryDialect : public BackOfficeSuite {
protected:
    // A private tenant with a few customers, so the rows are known exactly.
    void SetUp() override
    {
        BackOfficeSuite::SetUp();
        // SetUp runs before each test, but the flag lets the first one alone create the tenant and
        // its rows. It is set after the insert is confirmed, so a failed seeding is tried again,
        // with a new tenant, by the next test.
        if (!_seeded) {
            const auto t = bo().createTenant();
            _tenant = bo().signIn(t.email, t.password).access;
            // The values are picked for the cases below: Alpha and Gamma tie on 3 stamps, Gamma
            // alone has no phone, beta alone has a VAT number, and two names carry characters that
            // mean something to a URL, a LIKE pattern or SQL.
            const QJsonArray rows{
                QJsonObject{{"name", "Alpha"}, {"phone", "0500000001"}, {"stamps", 3}, {"vat_number", QJsonValue::Null}},
                QJsonObject{{"name", "beta"}, {"phone", "0500000002"}, {"stamps", 1}, {"vat_number", "300000000000003"}},
                QJsonObject{{"name", "Gamma"}, {"phone", QJsonValue::Null}, {"stamps", 3}, {"customer_type", "corporate"}},
                QJsonObject{{"name", "مقهى الورد"}, {"phone", "0500000004"}, {"stamps", 0}},
                QJsonObject{{"name", "A+B & C #1 100%"}, {"phone", "0500000005"}, {"stamps", 2}},
                QJsonObject{{"name", "' OR 1=1 --"}, {"phone", "0500000006"}, {"stamps", 5}},
            };
            ASSERT_EQ(post("/rest/v1/customers", rows, _tenant).status, 201);
            _seeded = true;
        }
    }
    static void TearDownTestSuite()
    {
        // Statics outlive the suite, so when the tests are repeated in one process the flag must
        // be cleared for the rows to be seeded again.
        _seeded = false;
        BackOfficeSuite::TearDownTestSuite();
    }

    // Runs one query as the private tenant and gives the names in the answer's order, so comparing
    // with a list checks both the matches and their sorting.
    QStringList names(const QList<std::pair<const char *, QString>> &params)
    {
        const auto r = get("/rest/v1/customers?" + query(params), _tenant);
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return column(r, "name");
    }

    // Static because the framework builds a new fixture object for each test; plain members would
    // lose the seeding between tests.
    static inline bool _seeded = false;
    static inline QString _tenant;
};

TEST_F(QueryDialect, FiltersOrderAndLimit)
{
    struct Case {
        // A list of pairs, not a map, keeps the order and allows a key twice, as in the case with
        // two `stamps` filters, which must both hold: 2 and 3 pass gte.2 and lt.5, while 5 does
        // not.
        QList<std::pair<const char *, QString>> params;
        QStringList expected;
    };
    // gt.2 leaves stamps 5, 3 and 3: the 5 comes first and the tie is settled by name, Alpha
    // before Gamma. `like` minds case, so *A* finds Alpha and A+B but not beta or Gamma, whereas
    // ilike.*ALP* does find Alpha. With stamps ascending 0, 1, 2, offset 1 skips the 0 and limit 2
    // gives beta and A+B. A+B sorts before Alpha because + comes before l.
    const QList<Case> cases{
        {{{"select", "name"}, {"stamps", "eq.3"}, {"order", "name.asc"}}, {"Alpha", "Gamma"}},
        {{{"select", "name"}, {"name", "in.(Alpha,beta,nobody)"}, {"order", "name.desc"}}, {"beta", "Alpha"}},
        {{{"select", "name"}, {"vat_number", "not.is.null"}}, {"beta"}},
        {{{"select", "name"}, {"phone", "is.null"}}, {"Gamma"}},
        {{{"select", "name"}, {"stamps", "gt.2"}, {"order", "stamps.desc,name.asc"}}, {"' OR 1=1 --", "Alpha", "Gamma"}},
        {{{"select", "name"}, {"stamps", "gte.2"}, {"stamps", "lt.5"}, {"order", "name.asc"}}, {"A+B & C #1 100%", "Alpha", "Gamma"}},
        {{{"select", "name"}, {"customer_type", "neq.individual"}}, {"Gamma"}},
        {{{"select", "name"}, {"or", "(name.ilike.*ALP*,phone.ilike.*0004*)"}, {"order", "name.asc"}}, {"Alpha", "مقهى الورد"}},
        {{{"select", "name"}, {"name", "like.*A*"}, {"order", "name.asc"}}, {"A+B & C #1 100%", "Alpha"}},
        {{{"select", "name"}, {"order", "stamps.desc"}, {"limit", "2"}}, {"' OR 1=1 --", "Alpha"}},
        {{{"select", "name"}, {"order", "stamps.asc"}, {"limit", "2"}, {"offset", "1"}}, {"beta", "A+B & C #1 100%"}},
        {{{"select", "name"}, {"stamps", "not.in.(0,1,2,3)"}}, {"' OR 1=1 --"}},
    };
    for (const Case &c : cases) {
        QString q;
        for (const auto &[k, v] : c.params)
            q += QString::fromLatin1(k) + '=' + v + ' ';
        EXPECT_EQ(names(c.params), c.expected) << q.toStdString();
    }
}

TEST_F(QueryDialect, NullsFollowTheDatabaseDefaultUnlessAsked)
{
    // Ascending puts nulls last, descending first; nullslast and nullsfirst override.
    EXPECT_EQ(names({{"select", "name"}, {"order", "phone.desc"}, {"limit", "1"}}), QStringList{"Gamma"});
    // With the null moved to the end, the highest phone leads, 0500000006.
    EXPECT_EQ(names({{"select", "name"}, {"order", "phone.desc.nullslast"}, {"limit", "1"}}), QStringList{"' OR 1=1 --"});
    EXPECT_EQ(names({{"select", "name"}, {"order", "phone.asc"}}).last(), "Gamma");
    EXPECT_EQ(names({{"select", "name"}, {"order", "phone.asc.nullsfirst"}}).first(), "Gamma");
}

TEST_F(QueryDialect, TheCatalogueOrderPlacesNullsAsAnyOtherOrderDoes)
{
    // The catalogue's order (read through an index of its own) and its reverse, beside a mixed order.
    const auto t = bo().createTenant();
    // A tenant of its own keeps the product list to the five rows below, so whole lists can be
    // compared.
    const QString owner = bo().signIn(t.email, t.password).access;
    // Three rows tie on sort_order 1, one of them without a name, and cnull has no sort_order. The
    // checks read the sku because one name is null and "a" occurs twice.
    const QJsonArray rows{
        QJsonObject{{"sku", "b1"}, {"name", "b"}, {"sort_order", 1}},
        QJsonObject{{"sku", "a1"}, {"name", "a"}, {"sort_order", 1}},
        QJsonObject{{"sku", "null1"}, {"name", QJsonValue::Null}, {"sort_order", 1}},
        QJsonObject{{"sku", "cnull"}, {"name", "c"}, {"sort_order", QJsonValue::Null}},
        QJsonObject{{"sku", "a0"}, {"name", "a"}, {"sort_order", 0}},
    };
    ASSERT_EQ(post("/rest/v1/products", rows, owner).status, 201);
    struct Case {
        QList<std::pair<const char *, QString>> params;
        QStringList expected;
    };
    // Ascending gives a0 for 0, then a1, b1 and null1 for the tie on 1, then cnull; offset 2 with
    // limit 2 cuts b1 and null1 out of that. Both keys descending is the exact reverse. In the
    // mixed order the name's nulls lead within the tie, but cnull still ends the list. In the last
    // case nullsfirst belongs to sort_order alone, so null1 stays behind b1.
    const QList<Case> cases{
        {{{"order", "sort_order.asc,name.asc"}}, {"a0", "a1", "b1", "null1", "cnull"}},
        {{{"order", "sort_order.asc,name.asc"}, {"limit", "2"}, {"offset", "2"}}, {"b1", "null1"}},
        {{{"order", "sort_order.desc,name.desc"}}, {"cnull", "null1", "b1", "a1", "a0"}},
        {{{"order", "sort_order.asc,name.desc"}}, {"a0", "null1", "b1", "a1", "cnull"}},
        {{{"order", "sort_order.asc.nullsfirst,name.asc"}}, {"cnull", "a0", "a1", "b1", "null1"}},
    };
    for (const Case &c : cases) {
        const auto r = get("/rest/v1/products?select=sku&" + query(c.params), owner);
        ASSERT_EQ(r.status, 200) << r.raw.toStdString();
        EXPECT_EQ(column(r, "sku"), c.expected) << query(c.params).toStdString();
    }
}

TEST_F(QueryDialect, SelectGivesTheAskedColumnsWithTheirTypes)
{
    const auto r = get("/rest/v1/customers?" + query({{"select", "id,name,stamps,created_at"}, {"name", "eq.Alpha"}}), _tenant);
    ASSERT_EQ(r.status, 200);
    const QJsonObject row = r.body.toArray().at(0).toObject();
    // QJsonObject gives its keys sorted, so the expected list is alphabetical and not in the order
    // of the select.
    EXPECT_EQ(row.keys(), (QStringList{"created_at", "id", "name", "stamps"}));
    // A number must arrive as a JSON number, not as text.
    EXPECT_TRUE(row.value("stamps").isDouble());
    // A UUID in text form with its hyphens has 36 characters.
    EXPECT_EQ(row.value("id").toString().size(), 36);
    EXPECT_TRUE(QDateTime::fromString(row.value("created_at").toString(), Qt::ISODateWithMs).isValid());
    // The ending Z marks the time as UTC; without it a reader would take it for local time.
    EXPECT_TRUE(row.value("created_at").toString().endsWith('Z'));

    const auto all = get("/rest/v1/customers?" + query({{"select", "*"}, {"name", "eq.Alpha"}}), _tenant);
    // The seeding never wrote this column, yet `*` must still list it.
    EXPECT_TRUE(all.body.toArray().at(0).toObject().contains("addr_postal"));
}

TEST_F(QueryDialect, ValuesStayData)
{
    // SQL and the URL's own characters in values match literally and nothing else.
    EXPECT_EQ(names({{"select", "name"}, {"name", "eq.' OR 1=1 --"}}), QStringList{"' OR 1=1 --"});
    // Unescaped, & would end the parameter, # would end the query and + could be read as a space,
    // so this passes only if the value is encoded on the way out and decoded once.
    EXPECT_EQ(names({{"select", "name"}, {"name", "eq.A+B & C #1 100%"}}), QStringList{"A+B & C #1 100%"});
    EXPECT_EQ(names({{"select", "name"}, {"name", "eq.مقهى الورد"}}), QStringList{"مقهى الورد"});
    EXPECT_EQ(names({{"select", "name"}, {"or", "(name.ilike.*100%*,phone.ilike.*100%*)"}}), QStringList{"A+B & C #1 100%"});
    // The asterisk is the wildcard of this dialect. If % reached the database as one too, all the
    // names would match instead of the single one that contains it.
    EXPECT_EQ(names({{"select", "name"}, {"name", "ilike.*%*"}}), QStringList{"A+B & C #1 100%"});
    // As a LIKE wildcard, _ would stand for any character and match all the names; taken literally
    // it is in none.
    EXPECT_EQ(names({{"select", "name"}, {"name", "ilike.*_*"}}), QStringList{});
    EXPECT_EQ(names({{"select", "name"}, {"name", "ilike.*الورد*"}}), QStringList{"مقهى الورد"});
    // The quotes enclose list items and are not part of the values: 1 finds beta and 2 finds A+B.
    EXPECT_EQ(names({{"select", "name"}, {"stamps", "in.(\"1\",\"2\")"}, {"order", "name.asc"}}), (QStringList{"A+B & C #1 100%", "beta"}));

    // Written values come back byte for byte.
    const QString odd = u"x'); DROP TABLE t_customers; -- \"+&#%\\ بن"_s;
    // Asks for the stored row back, which arrives as a single object and not as an array.
    const auto w = post("/rest/v1/customers?select=name", QJsonObject{{"name", odd}}, _tenant, representation(true));
    ASSERT_EQ(w.status, 201) << w.raw.toStdString();
    EXPECT_EQ(w.body.toObject().value("name").toString(), odd);
    EXPECT_EQ(names({{"select", "name"}, {"name", "eq." + odd}}), QStringList{odd});
    // Six seeded rows and the one just written. A further insert into this tenant by another test
    // would break the count.
    EXPECT_EQ(get("/rest/v1/customers?select=id", _tenant).body.toArray().size(), 7);
}

TEST_F(QueryDialect, FilterValuesAreConvertedByColumnType)
{
    // Booleans, numbers and time stamps are compared as such; a value of the wrong type is refused.
    const auto products = get("/rest/v1/products?" + query({{"select", "id"}, {"track_inventory", "eq.true"}}));
    ASSERT_EQ(products.status, 200);
    const auto untracked = get("/rest/v1/products?" + query({{"select", "id"}, {"track_inventory", "is.false"}}));
    const auto all = get("/rest/v1/products?select=id");
    EXPECT_GT(products.body.toArray().size(), 0);
    EXPECT_GT(untracked.body.toArray().size(), 0);
    // The two filters must split the catalogue without overlap or remainder, which also means that
    // no product has a null here.
    EXPECT_EQ(products.body.toArray().size() + untracked.body.toArray().size(), all.body.toArray().size());
    // The value is compared as a number, so 8.0 equals a price of 8. The count depends on the demo
    // catalogue having two such products.
    EXPECT_EQ(get("/rest/v1/products?" + query({{"select", "id"}, {"base_price", "eq.8.0"}})).body.toArray().size(), 2);

    // An hour ahead lies beyond any time at which the rows were updated, so `gt` must find none
    // and `lt` all of them.
    const QString later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    EXPECT_EQ(get("/rest/v1/products?" + query({{"select", "id"}, {"updated_at", "gt." + later}})).body.toArray().size(), 0);
    EXPECT_EQ(get("/rest/v1/products?" + query({{"select", "id"}, {"updated_at", "lt." + later}})).body.toArray().size(),
              all.body.toArray().size());

    // Each value breaks its column's type; 1.5 is a number but not the whole number that
    // sort_order needs.
    for (const auto &[col, value] : QList<std::pair<const char *, QString>>{
             {"base_price", "eq.abc"}, {"track_inventory", "eq.maybe"}, {"sort_order", "eq.1.5"}, {"updated_at", "gt.yesterday"}}) {
        const auto r = get("/rest/v1/products?" + query({{"select", "id"}, {col, value}}));
        EXPECT_EQ(r.status, 400) << col;
        EXPECT_TRUE(r.body.toObject().value("message").toString().contains("invalid input syntax")) << r.raw.toStdString();
    }
}

TEST_F(QueryDialect, UnknownNamesAndMalformedQueriesAreRefused)
{
    struct Case {
        QString path;
        QString code;
    };
    // The code tells the kind of refusal: PGRST205 for a table not offered, 42703 for an unknown
    // column in a select, a filter, an `or` or an order, and PGRST100 for a query that cannot be
    // parsed. A known column beside an unknown one does not save the select. `name=Alpha` lacks an
    // operator, and `in` and `or` lack their brackets.
    const QList<Case> cases{
        {"/rest/v1/nosuch?select=*", "PGRST205"},
        {"/rest/v1/users?select=*", "PGRST205"},
        {"/rest/v1/customers?select=name,password", "42703"},
        {"/rest/v1/customers?nosuch=eq.1", "42703"},
        {"/rest/v1/customers?name=regex.x", "PGRST100"},
        {"/rest/v1/customers?name=Alpha", "PGRST100"},
        {"/rest/v1/customers?name=in.Alpha", "PGRST100"},
        {"/rest/v1/customers?or=name.eq.x", "PGRST100"},
        {"/rest/v1/customers?or=(nosuch.eq.x)", "42703"},
        {"/rest/v1/customers?order=name.sideways", "PGRST100"},
        {"/rest/v1/customers?order=nosuch.asc", "42703"},
        {"/rest/v1/customers?limit=-1", "PGRST100"},
        {"/rest/v1/customers?limit=ten", "PGRST100"},
        {"/rest/v1/customers?phone=is.maybe", "PGRST100"},
    };
    for (const Case &c : cases) {
        const auto r = get(c.path, _tenant);
        EXPECT_EQ(r.status, 400) << c.path.toStdString();
        const QJsonObject body = r.body.toObject();
        EXPECT_EQ(body.value("code").toString(), c.code) << c.path.toStdString() << " " << r.raw.toStdString();
        EXPECT_FALSE(body.value("message").toString().isEmpty());
        // The keys themselves must be there; their values may be null.
        EXPECT_TRUE(body.contains("details") && body.contains("hint"));
    }
}

} // namespace
