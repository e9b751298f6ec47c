// The catalogue's delta sync against the back office.
#include "core/catalog_db.h"
#include "server_case.h"
#include "services/alerts_service.h"
#include "support/catalog_set.h"
#include "support/stored_catalog.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

const QString kSync = u"/rest/v1/rpc/app_sync"_s;

class CatalogSync : public ServerCase {
protected:
    void SetUp() override
    {
        ServerCase::SetUp();
        catalog = std::make_unique<testing_support::CatalogSet>(api.get(), store.get());
        runTask(catalog->sync.load(bo.demoTenantId()));
    }
    testing_support::Reply patch(const std::string &path, const QJsonObject &values)
    {
        return bo.request("PATCH", path, values, tokens.access);
    }
    QJsonObject row(const QString &id) { return runTask(catalog->products.productRow(id)).value_or(QJsonObject()); }

    std::unique_ptr<testing_support::CatalogSet> catalog;
};

TEST_F(CatalogSync, FirstSyncTakesEverythingThenDeltasTakeOnlyChanges)
{
    QSignalSpy logo(&catalog->business, &BusinessProfile::logoWanted);
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    const int all = get("/rest/v1/products?select=id").toArray().size();
    ASSERT_GT(all, 10);
    EXPECT_EQ(catalog->products.productRows().size(), all);
    EXPECT_EQ(catalog->products.categories().size(), 5);
    EXPECT_EQ(catalog->business.branches().size(), 2);
    EXPECT_EQ(catalog->business.seller().name, u"مقهى السحابة"_s);
    EXPECT_EQ(catalog->business.profile(), BusinessProfile::Profile::food);
    EXPECT_FALSE(catalog->business.zatcaActive());
    EXPECT_EQ(catalog->customers.loyaltyRequired(), 10);
    ASSERT_TRUE(catalog->sync.serverTime().has_value());
    EXPECT_GE(logo.size(), 1);
    const QDateTime firstCursor = *catalog->sync.serverTime();

    // A local change to one row, a server change to another: the delta carries only the server's.
    const QStringList ids = catalog->products.productRows().keys();
    const QString changed = ids[0], local = ids[1], gone = ids[2];
    QJsonObject mine;
    mine.insert("id", local);
    mine.insert("stock_quantity", 999);
    runTask(catalog->products.upsertProduct(mine));
    QJsonObject price;
    price.insert("base_price", 77.5);
    ASSERT_EQ(patch("/rest/v1/products?id=eq." + changed.toStdString(), price).status / 100, 2);
    ASSERT_EQ(bo.request("DELETE", "/rest/v1/products?id=eq." + gone.toStdString(), QJsonValue::Undefined, tokens.access).status / 100, 2);

    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_DOUBLE_EQ(row(changed).value("base_price").toDouble(), 77.5);
    EXPECT_EQ(row(local).value("stock_quantity").toInt(), 999);
    EXPECT_FALSE(catalog->products.productRows().contains(gone));
    for (const Product &p : catalog->products.products())
        EXPECT_NE(p.id, gone);
    EXPECT_GT(*catalog->sync.serverTime(), firstCursor);

    // A full sync replaces every row, the local change included.
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0], true)));
    EXPECT_NE(row(local).value("stock_quantity").toInt(), 999);
    EXPECT_EQ(catalog->products.productRows().size(), all - 1);

    // The document holds it all for the next start.
    testing_support::CatalogSet again(api.get(), store.get());
    runTask(again.sync.load(bo.demoTenantId()));
    EXPECT_EQ(again.products.productRows().size(), all - 1);
    EXPECT_EQ(again.sync.serverTime(), catalog->sync.serverTime());
    EXPECT_EQ(again.business.seller().vatNumber, catalog->business.seller().vatNumber);
    EXPECT_EQ(again.products.categories().size(), 5);
}

TEST_F(CatalogSync, AnswersWithoutServerTimeOrWithOddMetaKeepWhatTheyCannotGive)
{
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    const QDateTime cursor = *catalog->sync.serverTime();
    const int count = catalog->products.productRows().size();

    QJsonObject extra;
    extra.insert("id", "new-1");
    extra.insert("name", "جديد");
    extra.insert("base_price", 3);
    QJsonObject answer;
    answer.insert("full", false);
    answer.insert("products", QJsonArray{extra, u"not a row"_s});
    answer.insert("categories", "not a list");
    answer.insert("loyalty_required", 0);
    fault(kSync, "status", 1, 200, 0, answer);
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_EQ(catalog->products.productRows().size(), count + 1);
    EXPECT_EQ(*catalog->sync.serverTime(), cursor); // no server time: the cursor stays
    EXPECT_EQ(catalog->products.categories().size(), 5);
    EXPECT_EQ(catalog->customers.loyaltyRequired(), 1);

    answer = QJsonObject();
    answer.insert("loyalty_required", 500);
    answer.insert("full", true);
    fault(kSync, "status", 1, 200, 0, answer);
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_EQ(catalog->customers.loyaltyRequired(), 100);
    EXPECT_TRUE(catalog->products.productRows().isEmpty()); // a full answer without products empties them

    // A failed sync changes nothing.
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0], true)));
    const int restored = catalog->products.productRows().size();
    fault(kSync, "status", 1, 503);
    EXPECT_FALSE(runTask(catalog->sync.sync(branches[0], true)));
    EXPECT_EQ(catalog->products.productRows().size(), restored);
    EXPECT_FALSE(catalog->sync.syncing());
}

// A 2xx answer that is not the sync's map applies nothing, reports the failure and keeps the cursor.
TEST_F(CatalogSync, AnAnswerThatIsNotAMapIsAFailedSync)
{
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    const QDateTime cursor = *catalog->sync.serverTime();
    const std::optional<QDateTime> lastSync = catalog->sync.lastSync();
    const auto rows = testing_support::rowsOf(catalog->products);
    struct Row { const char *what; const char *key; QString value; };
    const QList<Row> answers{
        {"an HTML page", "text", "<html><body>502 Bad Gateway</body></html>"},
        {"truncated JSON", "text", "{\"full\":true,\"products\":["},
        {"an empty body", "text", ""},
        {"null", "text", "null"},
        {"an empty list", "text", "[]"},
        {"a number", "text", "42"},
        {"bytes that are not UTF-8", "hex", "7b2266756c6c223aff7d"},
    };
    for (const Row &r : answers) {
        bo.fault(QJsonObject{{"path", kSync}, {"kind", "status"}, {"status", 200}, {r.key, r.value}});
        EXPECT_FALSE(runTask(catalog->sync.sync(branches[0], true))) << r.what;
        EXPECT_EQ(catalog->sync.lastError().value_or(QString()), u"ردّ غير مفهوم من السيرفر — ستُعاد المحاولة تلقائياً"_s)
            << r.what;
        EXPECT_EQ(testing_support::rowsOf(catalog->products), rows) << r.what;
        EXPECT_EQ(*catalog->sync.serverTime(), cursor) << r.what;
        EXPECT_EQ(catalog->sync.lastSync(), lastSync) << r.what;
        EXPECT_FALSE(catalog->sync.syncing());
        bo.clearFaults();
    }
    EXPECT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_FALSE(catalog->sync.lastError());
}

TEST_F(CatalogSync, TheBranchDecidesTheIndustryAndABeautyProfileLoadsItsSpecialists)
{
    QJsonObject salon;
    salon.insert("industry_type", "salon");
    ASSERT_EQ(patch("/rest/v1/branches?id=eq." + branches[1].toStdString(), salon).status / 100, 2);
    for (const auto &[name, active] : {std::pair{"نورة", true}, std::pair{"هند", false}}) {
        QJsonObject s;
        s.insert("name", QString::fromUtf8(name));
        s.insert("is_active", active);
        ASSERT_EQ(bo.request("POST", "/rest/v1/booking_specialists", s, tokens.access).status / 100, 2);
    }
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[1])));
    EXPECT_EQ(catalog->business.industry(), u"salon"_s);
    EXPECT_EQ(catalog->business.profile(), BusinessProfile::Profile::beauty);
    ASSERT_EQ(catalog->business.specialists().size(), 1);
    EXPECT_EQ(catalog->business.specialists()[0].value("name").toString(), u"نورة"_s);

    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_EQ(catalog->business.profile(), BusinessProfile::Profile::food);
    EXPECT_TRUE(catalog->business.specialists().isEmpty());

    // A branch id that is not an id never reaches the filter; the settings decide.
    ASSERT_TRUE(runTask(catalog->sync.sync(u"x,id.neq.0"_s)));
    EXPECT_EQ(catalog->business.industry(), u"cafe"_s);
}

TEST_F(CatalogSync, AnAnswerThatChangesNothingWritesNothing)
{
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    // A marker in place of the stored business data: a write of any of it would show.
    QJsonObject marker;
    marker.insert("marker", 1);
    ASSERT_TRUE(testing_support::putStoredBusiness(store->dir(), bo.demoTenantId(), marker));

    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_EQ(testing_support::storedBusiness(store->dir(), bo.demoTenantId()), marker);

    // A delta that does change a row is written, with only that row changed.
    const QString changed = catalog->products.productRows().keys().first();
    QJsonObject price;
    price.insert("base_price", 12.25);
    ASSERT_EQ(patch("/rest/v1/products?id=eq." + changed.toStdString(), price).status / 100, 2);
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    // The business data the delta left as it was is not written again; the cursor moves on.
    const QJsonObject stored = testing_support::storedBusiness(store->dir(), bo.demoTenantId());
    EXPECT_EQ(stored.value("marker"), QJsonValue(1));
    EXPECT_FALSE(stored.contains("seller"));
    EXPECT_EQ(stored.value("server_time").toString(), catalog->sync.serverTime()->toUTC().toString(Qt::ISODateWithMs));
    EXPECT_EQ(testing_support::storedProducts(store->dir(), bo.demoTenantId()).size(), catalog->products.productRows().size());
    EXPECT_DOUBLE_EQ(row(changed).value("base_price").toDouble(), 12.25);
}

// A whole catalogue the disk refused is held until it is written: the next write, one product's change,
// writes the table whole, with the rows the refused write carried.
TEST_F(CatalogSync, AWholeCatalogueNotWrittenIsWrittenWholeByTheNextWrite)
{
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    const QStringList ids = catalog->products.productRows().keys();
    ASSERT_GE(ids.size(), 2);
    QJsonObject price;
    price.insert("base_price", 31.5);
    ASSERT_EQ(patch("/rest/v1/products?id=eq." + ids[0].toStdString(), price).status / 100, 2);
    const auto storedPrice = [&](const QString &id) {
        return testing_support::storedProducts(store->dir(), bo.demoTenantId()).value(id).value("base_price").toDouble();
    };
    {
        // Another writer holds the file: the sync's write waits its turn out and fails.
        const std::unique_ptr<SqlConnection> other = SqlConnection::open(CatalogDb::fileOf(store->dir(), bo.demoTenantId()), true);
        ASSERT_TRUE(other && other->begin());
        ASSERT_TRUE(runTask(catalog->sync.sync(branches[0], true)));
        other->rollback();
    }
    EXPECT_NE(storedPrice(ids[0]), 31.5);
    EXPECT_DOUBLE_EQ(row(ids[0]).value("base_price").toDouble(), 31.5);

    runTask(catalog->products.upsertProduct({{u"id"_s, ids[1]}, {u"sku"_s, u"W-1"_s}}));
    const QHash<QString, QJsonObject> stored = testing_support::storedProducts(store->dir(), bo.demoTenantId());
    EXPECT_EQ(stored.size(), ids.size());
    EXPECT_DOUBLE_EQ(storedPrice(ids[0]), 31.5);
    EXPECT_EQ(stored.value(ids[1]).value("sku").toString(), u"W-1"_s);
    EXPECT_EQ(testing_support::rowsOf(catalog->products).size(), stored.size());
}

// A delta is taken the same whether the list is held elsewhere too (a copy kept, a snapshot a follower works
// on) or not, and with or without removals: the changed, moved, added and removed products are listed in
// order and found by their codes, and only their rows are written (a row changed on disk behind the
// catalogue's back stays as it is).
TEST_F(CatalogSync, ADeltaListsItsProductsInOrderAndWritesOnlyTheirRows)
{
    struct Case {
        const char *what;
        bool held;
        bool removes;
    };
    const Case cases[] = {{"alone", false, false}, {"held elsewhere", true, false}, {"with a removal", false, true}};
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    const QString tenant = bo.demoTenantId();
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        QStringList ids = catalog->products.productRows().keys();
        ids.sort();
        const QString priced = ids[0], renamed = ids[1], untouched = ids[2], gone = ids[3];
        ASSERT_EQ(patch("/rest/v1/products?id=eq." + priced.toStdString(), {{"base_price", 40 + round}}).status / 100, 2);
        ASSERT_EQ(patch("/rest/v1/products?id=eq." + renamed.toStdString(),
                        {{"name_ar", u"أ صنف %1"_s.arg(round)}, {"sort_order", -round}}).status / 100, 2);
        const QString code = u"NEW-%1"_s.arg(round);
        ASSERT_EQ(bo.request("POST", "/rest/v1/products", QJsonObject{{"name", u"جديد %1"_s.arg(round)}, {"base_price", 5}, {"barcode", code}},
                             tokens.access).status / 100, 2);
        if (c.removes) {
            ASSERT_EQ(bo.request("DELETE", "/rest/v1/products?id=eq." + gone.toStdString(), QJsonValue::Undefined, tokens.access).status / 100, 2);
        }
        // A marker in the stored row of a product the delta leaves alone: a write of every row would replace it.
        {
            const std::unique_ptr<SqlConnection> db = SqlConnection::open(CatalogDb::fileOf(store->dir(), tenant), true);
            ASSERT_TRUE(db);
            SqlStatement put(db->handle(), "UPDATE products SET row = ? WHERE id = ?");
            ASSERT_TRUE(put.bind(1, QByteArray(R"({"marker":1})")).bind(2, untouched).run());
        }
        // A share of the list as a follower keeps one.
        const ProductList kept = c.held ? catalog->products.products() : ProductList();

        ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
        const ProductList &listed = catalog->products.products();
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const Product &a, const Product &b) {
            return std::tie(a.sortOrder, a.displayName, a.id) < std::tie(b.sortOrder, b.displayName, b.id);
        }));
        EXPECT_EQ(listed.first().id, renamed);
        EXPECT_DOUBLE_EQ(listed.at(catalog->products.listedAt(priced)).basePrice, 40 + round);
        ASSERT_TRUE(catalog->products.byBarcode(code).has_value());
        EXPECT_EQ(catalog->products.byBarcode(code)->basePrice, 5);
        EXPECT_EQ(catalog->products.productRows().contains(gone), !c.removes);

        const QHash<QString, QJsonObject> stored = testing_support::storedProducts(store->dir(), tenant);
        EXPECT_EQ(stored.value(untouched), QJsonObject({{"marker", 1}}));
        EXPECT_DOUBLE_EQ(stored.value(priced).value("base_price").toDouble(), 40 + round);
        EXPECT_EQ(stored.value(renamed), row(renamed));
        EXPECT_EQ(stored.contains(gone), !c.removes);
        EXPECT_EQ(stored.size(), catalog->products.productRows().size());
    }
}

// Signing out deletes the catalogue's document; signing in again (to the same or another business) in the
// same run must start from nothing: no old rows, seller or branches, and no old cursor, so the next sync
// is a full one.
TEST_F(CatalogSync, ALoadWithoutADocumentStartsFromNothingAndTheNextSyncIsFull)
{
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    const int all = catalog->products.productRows().size();
    ASSERT_GT(all, 10);
    ASSERT_FALSE(catalog->business.seller().vatNumber.isEmpty());
    store->wipe({});

    runTask(catalog->sync.load(bo.demoTenantId()));
    EXPECT_TRUE(catalog->products.productRows().isEmpty());
    EXPECT_TRUE(catalog->products.products().isEmpty());
    EXPECT_FALSE(catalog->sync.serverTime().has_value());
    EXPECT_FALSE(catalog->sync.lastSync().has_value());
    EXPECT_TRUE(catalog->business.seller().name.isEmpty());
    EXPECT_TRUE(catalog->business.seller().vatNumber.isEmpty());
    EXPECT_TRUE(catalog->business.branches().isEmpty());
    EXPECT_TRUE(catalog->products.categories().isEmpty());
    EXPECT_TRUE(catalog->business.zatca().isEmpty());
    EXPECT_EQ(catalog->business.industry(), u"general"_s);
    EXPECT_EQ(catalog->customers.loyaltyRequired(), 10);

    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_EQ(catalog->products.productRows().size(), all);
    EXPECT_EQ(catalog->products.products().size(), all);
}

// A stored catalogue whose listing stops at a page damaged on disk after the check at load: the till keeps
// the products it read and the manager is told; the next sync asks for the whole catalogue, since the
// changes since the stored cursor would not bring the products that were not read.
TEST_F(CatalogSync, AListingThatStopsAtADamagedPageKeepsWhatItReadAndTheNextSyncIsWhole)
{
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    const QList<QString> server = catalog->products.productRows().keys();
    catalog.reset(); // the file closed, its log taken into it
    const QString file = CatalogDb::fileOf(store->dir(), bo.demoTenantId());
    constexpr int kStored = 9000;
    {
        const std::unique_ptr<SqlConnection> c = SqlConnection::open(file, true);
        ASSERT_TRUE(c && c->begin());
        SqlStatement put(c->handle(), "INSERT INTO products (id, row) VALUES (?, ?)");
        for (int i = 0; i < kStored; ++i) {
            const QString id = u"stored-%1"_s.arg(i);
            put.reset();
            ASSERT_TRUE(put.bind(1, id)
                            .bind(2, QJsonDocument(QJsonObject{{"id", id}, {"name", u"صنف %1"_s.arg(i)}, {"base_price", 5}})
                                         .toJson(QJsonDocument::Compact))
                            .run());
        }
        ASSERT_TRUE(c->commit());
    }
    catalog = std::make_unique<testing_support::CatalogSet>(api.get(), store.get());
    runTask(catalog->sync.load(bo.demoTenantId()));
    ASSERT_TRUE(catalog->sync.listing());
    const qsizetype first = catalog->products.productRows().size();
    {
        // Pages the listing has not come to yet: the last products stored.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        f.seek(pages * 3 / 4 * 4096);
        f.write(QByteArray((pages - pages * 3 / 4 - 1) * 4096, '\xA5'));
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return !catalog->sync.listing(); }, 120000));
    EXPECT_TRUE(catalog->sync.unlisted());
    EXPECT_GT(catalog->products.productRows().size(), first);
    EXPECT_LT(catalog->products.productRows().size(), server.size() + kStored);
    for (const QString &id : server)
        EXPECT_TRUE(catalog->products.productRows().contains(id)) << id.toStdString();
    const AppAlert told = AlertsService::unlistedCatalogueAlert();
    EXPECT_EQ(told.title(), u"تعذرت قراءة بعض الأصناف المحفوظة على الجهاز"_s);
    EXPECT_EQ(told.route(), std::optional<QString>(u"/products"_s));

    // The server's catalogue, whole: the rows the device had on its own are gone with the rest.
    ASSERT_TRUE(runTask(catalog->sync.sync(branches[0])));
    EXPECT_FALSE(catalog->sync.unlisted());
    QList<QString> synced = catalog->products.productRows().keys();
    std::sort(synced.begin(), synced.end());
    QList<QString> want = server;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(synced, want);
}

} // namespace
