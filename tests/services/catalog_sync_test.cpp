// The catalogue's delta sync against the back office.
#include "server_case.h"
#include "services/catalog_service.h"
#include "support/stored_catalog.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

const QString kSync = u"/rest/v1/rpc/app_sync"_s;

class CatalogSync : public ServerCase {
protected:
    void SetUp() override
    {
        ServerCase::SetUp();
        catalog = std::make_unique<CatalogService>(api.get(), store.get());
        runTask(catalog->load(bo.demoTenantId()));
    }
    testing_support::Reply patch(const std::string &path, const QJsonObject &values)
    {
        return bo.request("PATCH", path, values, tokens.access);
    }
    QJsonObject row(const QString &id) const { return catalog->productRow(id); }

    std::unique_ptr<CatalogService> catalog;
};

TEST_F(CatalogSync, FirstSyncTakesEverythingThenDeltasTakeOnlyChanges)
{
    QSignalSpy logo(catalog.get(), &CatalogService::logoWanted);
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    const int all = get("/rest/v1/products?select=id").toArray().size();
    ASSERT_GT(all, 10);
    EXPECT_EQ(catalog->productRows().size(), all);
    EXPECT_EQ(catalog->categories().size(), 5);
    EXPECT_EQ(catalog->branches().size(), 2);
    EXPECT_EQ(catalog->seller().name, u"مقهى السحابة"_s);
    EXPECT_EQ(catalog->profile(), CatalogService::Profile::food);
    EXPECT_FALSE(catalog->zatcaActive());
    EXPECT_EQ(catalog->loyaltyRequired(), 10);
    ASSERT_TRUE(catalog->serverTime().has_value());
    EXPECT_GE(logo.size(), 1);
    const QDateTime firstCursor = *catalog->serverTime();

    // A local change to one row, a server change to another: the delta carries only the server's.
    const QStringList ids = catalog->productRows().keys();
    const QString changed = ids[0], local = ids[1], gone = ids[2];
    QJsonObject mine;
    mine.insert("id", local);
    mine.insert("stock_quantity", 999);
    runTask(catalog->upsertProduct(mine));
    QJsonObject price;
    price.insert("base_price", 77.5);
    ASSERT_EQ(patch("/rest/v1/products?id=eq." + changed.toStdString(), price).status / 100, 2);
    ASSERT_EQ(bo.request("DELETE", "/rest/v1/products?id=eq." + gone.toStdString(), QJsonValue::Undefined, tokens.access).status / 100, 2);

    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_DOUBLE_EQ(row(changed).value("base_price").toDouble(), 77.5);
    EXPECT_EQ(row(local).value("stock_quantity").toInt(), 999);
    EXPECT_FALSE(catalog->productRows().contains(gone));
    for (const Product &p : catalog->products())
        EXPECT_NE(p.id, gone);
    EXPECT_GT(*catalog->serverTime(), firstCursor);

    // A full sync replaces every row, the local change included.
    ASSERT_TRUE(runTask(catalog->sync(branches[0], true)));
    EXPECT_NE(row(local).value("stock_quantity").toInt(), 999);
    EXPECT_EQ(catalog->productRows().size(), all - 1);

    // The document holds it all for the next start.
    CatalogService again(api.get(), store.get());
    runTask(again.load(bo.demoTenantId()));
    EXPECT_EQ(again.productRows().size(), all - 1);
    EXPECT_EQ(again.serverTime(), catalog->serverTime());
    EXPECT_EQ(again.seller().vatNumber, catalog->seller().vatNumber);
    EXPECT_EQ(again.categories().size(), 5);
}

TEST_F(CatalogSync, AnswersWithoutServerTimeOrWithOddMetaKeepWhatTheyCannotGive)
{
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    const QDateTime cursor = *catalog->serverTime();
    const int count = catalog->productRows().size();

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
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_EQ(catalog->productRows().size(), count + 1);
    EXPECT_EQ(*catalog->serverTime(), cursor); // no server time: the cursor stays
    EXPECT_EQ(catalog->categories().size(), 5);
    EXPECT_EQ(catalog->loyaltyRequired(), 1);

    answer = QJsonObject();
    answer.insert("loyalty_required", 500);
    answer.insert("full", true);
    fault(kSync, "status", 1, 200, 0, answer);
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_EQ(catalog->loyaltyRequired(), 100);
    EXPECT_TRUE(catalog->productRows().isEmpty()); // a full answer without products empties them

    // A failed sync changes nothing.
    ASSERT_TRUE(runTask(catalog->sync(branches[0], true)));
    const int restored = catalog->productRows().size();
    fault(kSync, "status", 1, 503);
    EXPECT_FALSE(runTask(catalog->sync(branches[0], true)));
    EXPECT_EQ(catalog->productRows().size(), restored);
    EXPECT_FALSE(catalog->syncing());
}

// A 2xx answer that is not the sync's map applies nothing, reports the failure and keeps the cursor.
TEST_F(CatalogSync, AnAnswerThatIsNotAMapIsAFailedSync)
{
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    const QDateTime cursor = *catalog->serverTime();
    const std::optional<QDateTime> lastSync = catalog->lastSync();
    const auto rows = catalog->productRows();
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
        EXPECT_FALSE(runTask(catalog->sync(branches[0], true))) << r.what;
        EXPECT_EQ(catalog->lastError().value_or(QString()), u"ردّ غير مفهوم من السيرفر — ستُعاد المحاولة تلقائياً"_s)
            << r.what;
        EXPECT_EQ(catalog->productRows(), rows) << r.what;
        EXPECT_EQ(*catalog->serverTime(), cursor) << r.what;
        EXPECT_EQ(catalog->lastSync(), lastSync) << r.what;
        EXPECT_FALSE(catalog->syncing());
        bo.clearFaults();
    }
    EXPECT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_FALSE(catalog->lastError());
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
    ASSERT_TRUE(runTask(catalog->sync(branches[1])));
    EXPECT_EQ(catalog->industry(), u"salon"_s);
    EXPECT_EQ(catalog->profile(), CatalogService::Profile::beauty);
    ASSERT_EQ(catalog->specialists().size(), 1);
    EXPECT_EQ(catalog->specialists()[0].value("name").toString(), u"نورة"_s);

    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_EQ(catalog->profile(), CatalogService::Profile::food);
    EXPECT_TRUE(catalog->specialists().isEmpty());

    // A branch id that is not an id never reaches the filter; the settings decide.
    ASSERT_TRUE(runTask(catalog->sync(u"x,id.neq.0"_s)));
    EXPECT_EQ(catalog->industry(), u"cafe"_s);
}

TEST_F(CatalogSync, AnAnswerThatChangesNothingWritesNothing)
{
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    // A marker in place of the stored business data: any write of the catalogue would replace it.
    QJsonObject marker;
    marker.insert("marker", 1);
    ASSERT_TRUE(testing_support::putStoredBusiness(store->dir(), bo.demoTenantId(), marker));

    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_EQ(testing_support::storedBusiness(store->dir(), bo.demoTenantId()), marker);

    // A delta that does change a row is written, with only that row changed.
    const QString changed = catalog->productRows().keys().first();
    QJsonObject price;
    price.insert("base_price", 12.25);
    ASSERT_EQ(patch("/rest/v1/products?id=eq." + changed.toStdString(), price).status / 100, 2);
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_FALSE(testing_support::storedBusiness(store->dir(), bo.demoTenantId()).contains("marker"));
    EXPECT_EQ(testing_support::storedProducts(store->dir(), bo.demoTenantId()).size(), catalog->productRows().size());
    EXPECT_DOUBLE_EQ(row(changed).value("base_price").toDouble(), 12.25);
}

// Signing out deletes the catalogue's document; signing in again (to the same or another business) in the
// same run must start from nothing: no old rows, seller or branches, and no old cursor, so the next sync
// is a full one.
TEST_F(CatalogSync, ALoadWithoutADocumentStartsFromNothingAndTheNextSyncIsFull)
{
    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    const int all = catalog->productRows().size();
    ASSERT_GT(all, 10);
    ASSERT_FALSE(catalog->seller().vatNumber.isEmpty());
    store->wipe({});

    runTask(catalog->load(bo.demoTenantId()));
    EXPECT_TRUE(catalog->productRows().isEmpty());
    EXPECT_TRUE(catalog->products().isEmpty());
    EXPECT_FALSE(catalog->serverTime().has_value());
    EXPECT_FALSE(catalog->lastSync().has_value());
    EXPECT_TRUE(catalog->seller().name.isEmpty());
    EXPECT_TRUE(catalog->seller().vatNumber.isEmpty());
    EXPECT_TRUE(catalog->branches().isEmpty());
    EXPECT_TRUE(catalog->categories().isEmpty());
    EXPECT_TRUE(catalog->zatca().isEmpty());
    EXPECT_EQ(catalog->industry(), u"general"_s);
    EXPECT_EQ(catalog->loyaltyRequired(), 10);

    ASSERT_TRUE(runTask(catalog->sync(branches[0])));
    EXPECT_EQ(catalog->productRows().size(), all);
    EXPECT_EQ(catalog->products().size(), all);
}

} // namespace
