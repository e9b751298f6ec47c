// The catalogue on the device: loading its document, lookups, local stock and merges.
#include "core/api.h"
#include "core/catalog_db.h"
#include "core/store.h"
#include "support/catalog_set.h"
#include "support/run_task.h"
#include "support/stored_catalog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

QJsonObject product(const QString &id, const QString &name, std::optional<QString> barcode = std::nullopt,
                    std::optional<QString> sku = std::nullopt)
{
    QJsonObject p;
    p.insert(u"id"_s, id);
    p.insert(u"name"_s, name);
    p.insert(u"base_price"_s, 10);
    if (barcode)
        p.insert(u"barcode"_s, *barcode);
    if (sku)
        p.insert(u"sku"_s, *sku);
    return p;
}

QJsonObject customerRow(const QString &id, const QString &name, const QString &phone)
{
    QJsonObject c;
    c.insert(u"id"_s, id);
    c.insert(u"name"_s, name);
    c.insert(u"phone"_s, phone);
    return c;
}

class CatalogLocalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path() + u"/tarvo_data"_s);
        catalog = std::make_unique<testing_support::CatalogSet>(&api, store.get());
    }
    void loadWith(const QJsonArray &products, const QJsonArray &customers = {})
    {
        QJsonObject doc;
        doc.insert(u"products"_s, products);
        doc.insert(u"customers"_s, customers);
        doc.insert(u"loyalty_required"_s, 7);
        doc.insert(u"industry"_s, u"cafe"_s);
        doc.insert(u"server_time"_s, u"2026-03-07T09:00:00.000Z"_s);
        ASSERT_TRUE(runTask(store->write(u"catalog_t1"_s, doc)));
        runTask(catalog->sync.load(u"t1"_s));
    }
    QJsonObject storedRow(const QString &id) const
    {
        return testing_support::storedProducts(store->dir(), u"t1"_s).value(id);
    }

    QTemporaryDir dir;
    Api api{u"https://127.0.0.1:9/api/db"_s};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<testing_support::CatalogSet> catalog;
};

TEST(NormPhone, SaudiNumbersInEveryWriting)
{
    const QString want = u"0551234567"_s;
    for (const char *in : {"+966 55 123 4567", "00966551234567", "966551234567", "0551234567", "551234567",
                           "055-123-4567"})
        EXPECT_EQ(normPhone(QString::fromUtf8(in)), want) << in;
    EXPECT_EQ(normPhone(u"12345"_s), u"12345"_s);
    EXPECT_EQ(normPhone(u"٠٥٥١٢٣"_s), QString()); // Arabic-Indic digits are dropped
    EXPECT_EQ(normPhone(u"+966 11 123 4567"_s), u"111234567"_s);
}

TEST_F(CatalogLocalTest, LoadsTheDocumentAndFindsByBarcodeThenSku)
{
    QJsonObject inactive = product(u"p9"_s, u"قديم"_s, u"X1"_s);
    inactive.insert(u"is_active"_s, false);
    loadWith({product(u"p1"_s, u"ب"_s, u"AB12"_s),
              product(u"p2"_s, u"أ"_s, std::nullopt, u"ab12"_s),
              product(u"p3"_s, u"ج"_s, std::nullopt, u"SKU7"_s), inactive});
    EXPECT_EQ(catalog->products.products().size(), 3);
    EXPECT_EQ(catalog->products.productRows().size(), 4);
    EXPECT_EQ(catalog->customers.loyaltyRequired(), 7);
    EXPECT_EQ(catalog->business.profile(), BusinessProfile::Profile::food);
    ASSERT_TRUE(catalog->sync.serverTime().has_value());

    EXPECT_EQ(catalog->products.byBarcode(u"  ab12 "_s)->id, u"p1"_s);
    EXPECT_EQ(catalog->products.byBarcode(u"sku7"_s)->id, u"p3"_s);
    EXPECT_FALSE(catalog->products.byBarcode(u"x1"_s).has_value());
    EXPECT_FALSE(catalog->products.byBarcode(u"   "_s).has_value());
}

// A code several products carry finds the first of them in list order, and the next one once that one
// is unlisted or given another code, until none carries it.
TEST_F(CatalogLocalTest, ASharedCodeFindsTheFirstProductThatCarriesIt)
{
    QJsonObject first = product(u"p1"_s, u"أ"_s, u"C1"_s);
    first.insert(u"sort_order"_s, 1);
    QJsonObject second = product(u"p2"_s, u"ب"_s, u"C1"_s, u"C1"_s);
    second.insert(u"sort_order"_s, 2);
    QJsonObject third = product(u"p3"_s, u"ج"_s, std::nullopt, u"C1"_s);
    third.insert(u"sort_order"_s, 3);
    loadWith({third, second, first});
    const auto found = [&] {
        const std::optional<Product> p = catalog->products.byBarcode(u"c1"_s);
        return p ? p->id : QString();
    };
    EXPECT_EQ(found(), u"p1"_s);
    struct Step {
        QJsonObject change;
        QString found;
    };
    for (const Step &step : std::initializer_list<Step>{
             {{{"id", "p1"}, {"is_active", false}}, u"p2"_s},          // the first one unlisted
             {{{"id", "p1"}, {"is_active", true}}, u"p1"_s},           // and listed again
             {{{"id", "p1"}, {"barcode", "C9"}}, u"p2"_s},             // given another code
             {{{"id", "p2"}, {"barcode", QJsonValue::Null}}, u"p2"_s}, // its SKU still carries it
             {{{"id", "p2"}, {"is_active", false}}, u"p3"_s},          // by SKU only
             {{{"id", "p3"}, {"sku", "S3"}}, QString()}}) {
        runTask(catalog->products.upsertProduct(step.change));
        EXPECT_EQ(found(), step.found) << QJsonDocument(step.change).toJson(QJsonDocument::Compact).constData();
    }
    EXPECT_EQ(catalog->products.byBarcode(u"c9"_s)->id, u"p1"_s);
}

TEST_F(CatalogLocalTest, FindsCustomersByNormalisedPhone)
{
    loadWith({}, {customerRow(u"c2"_s, u"ب"_s, u"+966551234567"_s),
                  customerRow(u"c1"_s, u"أ"_s, u"0551234567"_s)});
    EXPECT_EQ(catalog->customers.byPhone(u"966 55 123 4567"_s)->id, u"c1"_s); // name order
    EXPECT_FALSE(catalog->customers.byPhone(u"5512345"_s).has_value());
    EXPECT_FALSE(catalog->customers.byPhone(u"0559999999"_s).has_value());
}

// The rows keep the server's stock; the listed product shows it less what the device's sales took that
// it does not count yet, through a new server figure, until the sales are counted.
TEST_F(CatalogLocalTest, UncountedStockShowsAgainstTheServersStock)
{
    QJsonObject tracked = product(u"p1"_s, u"أ"_s, u"B1"_s);
    tracked.insert(u"track_inventory"_s, true);
    tracked.insert(u"stock_quantity"_s, u"2"_s);
    loadWith({tracked, product(u"p2"_s, u"ب"_s, u"B2"_s)});
    QSignalSpy changed(&catalog->products, &ProductCatalog::changed);
    QSignalSpy stock(&catalog->products, &ProductCatalog::stockChanged);
    const quint64 revision = catalog->products.productsRevision();
    catalog->products.setUncountedStock({{u"p1"_s, 3}, {u"nope"_s, 1}});
    // Only the stock shown changed: the list, its lookups and the categories are the same.
    EXPECT_EQ(changed.size(), 0);
    ASSERT_EQ(stock.size(), 1);
    EXPECT_EQ(stock[0][0].toStringList(), QStringList{u"p1"_s});
    EXPECT_EQ(catalog->products.productsRevision(), revision);
    EXPECT_DOUBLE_EQ(catalog->products.byBarcode(u"b1"_s)->stockQuantity, -1.0);
    EXPECT_EQ(runTask(catalog->products.productRow(u"p1"_s)).value_or(QJsonObject()), tracked);
    catalog->products.setUncountedStock({{u"p1"_s, 3}});
    EXPECT_EQ(stock.size(), 1); // the same figure: nothing to show again

    // The server's stock after a delivery, the sales still not counted in it.
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p1"_s}, {u"stock_quantity"_s, 10}}));
    EXPECT_DOUBLE_EQ(catalog->products.byBarcode(u"b1"_s)->stockQuantity, 7.0);
    EXPECT_EQ(storedRow("p1").value("stock_quantity").toInt(), 10);

    // A product that comes to the catalogue later shows what was taken of it already.
    runTask(catalog->products.upsertProduct(product(u"nope"_s, u"ج"_s, u"B3"_s)));
    EXPECT_DOUBLE_EQ(catalog->products.byBarcode(u"b3"_s)->stockQuantity, -1.0);

    catalog->products.setUncountedStock({{u"p1"_s, 0}});
    EXPECT_DOUBLE_EQ(catalog->products.byBarcode(u"b1"_s)->stockQuantity, 10.0);
    EXPECT_DOUBLE_EQ(catalog->products.byBarcode(u"b2"_s)->stockQuantity, 0.0);

    // A load keeps what the ledger told: it is not the catalogue's own.
    runTask(catalog->sync.load(u"t1"_s));
    EXPECT_DOUBLE_EQ(catalog->products.byBarcode(u"b3"_s)->stockQuantity, -1.0);
}

TEST_F(CatalogLocalTest, UpsertMergesIntoTheRow)
{
    QJsonObject p = product(u"p1"_s, u"أ"_s, u"B1"_s);
    p.insert(u"stock_quantity"_s, 5);
    loadWith({p}, {customerRow(u"c1"_s, u"أ"_s, u"0551234567"_s)});
    QJsonObject delta;
    delta.insert(u"id"_s, u"p1"_s);
    delta.insert(u"stock_quantity"_s, 9);
    runTask(catalog->products.upsertProduct(delta));
    EXPECT_EQ(storedRow("p1").value("barcode").toString(), u"B1"_s);
    EXPECT_EQ(storedRow("p1").value("stock_quantity").toInt(), 9);
    EXPECT_EQ(catalog->products.byBarcode(u"b1"_s)->stockQuantity, 9);

    runTask(catalog->customers.upsertCustomer(customerRow(u"c2"_s, u"ب"_s, u"0500000001"_s)));
    EXPECT_EQ(catalog->customers.customers().size(), 2);
    EXPECT_EQ(catalog->customers.byPhone(u"500000001"_s)->id, u"c2"_s);
}

// A change the disk refused goes with the next write, which writes the rows changed and no other: the
// rows held may be only the first of a long stored catalogue still listing, and the table written whole
// from them would lose the rest on disk.
TEST_F(CatalogLocalTest, AChangeNotWrittenGoesWithTheNextWriteAndLeavesTheOtherStoredRows)
{
    loadWith({product(u"p1"_s, u"أ"_s, u"B1"_s), product(u"p2"_s, u"ب"_s, u"B2"_s), product(u"p3"_s, u"ج"_s, u"B3"_s)});
    // The catalogue as a load holds it while it lists: the first stored row only.
    ProductCatalog listing;
    listing.adopt(std::make_shared<CatalogDb>(*store, u"t1"_s),
                  ProductCatalog::heldOf({{u"p1"_s, productText(storedRow("p1"))}}, std::nullopt),
                  std::nullopt);
    {
        // Another writer holds the file: the write waits its turn out and fails.
        const std::unique_ptr<SqlConnection> other = SqlConnection::open(CatalogDb::fileOf(store->dir(), u"t1"_s), true);
        ASSERT_TRUE(other && other->begin());
        runTask(listing.upsertProduct({{u"id"_s, u"p1"_s}, {u"stock_quantity"_s, 4}}));
        EXPECT_EQ(storedRow("p1").value("stock_quantity").toInt(), 0);
        other->rollback();
    }
    runTask(listing.upsertProduct({{u"id"_s, u"p1"_s}, {u"base_price"_s, 12}}));
    const QHash<QString, QJsonObject> stored = testing_support::storedProducts(store->dir(), u"t1"_s);
    EXPECT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.value(u"p1"_s).value("stock_quantity").toInt(), 4);
    EXPECT_EQ(stored.value(u"p1"_s).value("base_price").toInt(), 12);
    EXPECT_EQ(stored.value(u"p2"_s).value("barcode").toString(), u"B2"_s);
}

// The catalogue a former version kept as one document is moved into rows at the first load and set
// aside; a change then writes only its own rows, each the held text of its entry, and the catalogue read
// back is the one held.
TEST_F(CatalogLocalTest, TheFormerDocumentBecomesRowsAndAChangeWritesItsOwnRow)
{
    QJsonObject inactive = product(u"p3"_s, u"ج"_s);
    inactive.insert(u"is_active"_s, false);
    QJsonObject tracked = product(u"p1"_s, u"قهوة \"عربية\""_s, u"B1"_s);
    tracked.insert(u"track_inventory"_s, true);
    tracked.insert(u"stock_quantity"_s, 4);
    loadWith({tracked, product(u"p2"_s, u"ب"_s), inactive},
             {customerRow(u"c1"_s, u"أ"_s, u"0551234567"_s)});
    EXPECT_EQ(catalog->products.products().size(), 2);
    EXPECT_EQ(catalog->products.productRows().size(), 3);
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p1"_s}, {u"stock_quantity"_s, 3}}));
    ASSERT_TRUE(waitUntil([&] { return storedRow("p1").value("stock_quantity").toInt() == 3; }));

    EXPECT_FALSE(QFile::exists(store->dir() + u"/catalog_t1.json"_s));
    EXPECT_EQ(QDir(store->dir()).entryList({u"catalog_t1.json.moved-*"_s}, QDir::Files).size(), 1);
    EXPECT_EQ(testing_support::storedProducts(store->dir(), u"t1"_s).size(), 3);
    EXPECT_EQ(testing_support::storedCustomers(store->dir(), u"t1"_s).size(), 1);
    const QJsonObject business = testing_support::storedBusiness(store->dir(), u"t1"_s);
    EXPECT_EQ(business.value("industry").toString(), u"cafe"_s);
    EXPECT_EQ(business.value("loyalty_required").toInt(), 7);
    EXPECT_EQ(business.value("server_time").toString(), u"2026-03-07T09:00:00.000Z"_s);
    EXPECT_EQ(storedRow("p3"), inactive);

    testing_support::CatalogSet again(&api, store.get());
    runTask(again.sync.load(u"t1"_s));
    EXPECT_EQ(testing_support::rowsOf(again.products), testing_support::rowsOf(catalog->products));
    EXPECT_EQ(runTask(again.products.productRow(u"p1"_s)).value_or(QJsonObject()).value("name").toString(), u"قهوة \"عربية\""_s);
}

// A long stored catalogue comes in chunks after the load returns: the till sells from the first of them,
// a product changed here before its stored row is read keeps the change and the rest of its row, and
// every product ends up listed and found.
TEST_F(CatalogLocalTest, ALongStoredCatalogueIsListedInChunksAndKeepsWhatChangedMeanwhile)
{
    QJsonArray rows;
    for (int i = 0; i < 9000; ++i)
        rows.append(product(u"p%1"_s.arg(i), u"صنف %1"_s.arg(i), u"B%1"_s.arg(i)));
    loadWith(rows); // moved in from the former document, all at once
    ASSERT_EQ(catalog->products.productRows().size(), 9000);

    testing_support::CatalogSet again(&api, store.get());
    runTask(again.sync.load(u"t1"_s));
    ASSERT_TRUE(again.sync.listing());
    const qsizetype first = again.products.productRows().size();
    ASSERT_GT(first, 0);
    ASSERT_LT(first, 9000);
    QStringList late;
    for (const QString &id : catalog->products.productRows().keys())
        if (!again.products.productRows().contains(id) && late.size() < 2)
            late.append(id);
    ASSERT_EQ(late.size(), 2);
    const QString shown = again.products.products().first().id;
    EXPECT_EQ(again.products.byBarcode(again.products.products().first().barcode.value())->id, shown);
    runTask(again.products.upsertProduct({{u"id"_s, late[0]}, {u"name_ar"_s, u"تغير"_s}}));

    ASSERT_TRUE(waitUntil([&] { return !again.sync.listing(); }, 120000));
    EXPECT_EQ(again.products.productRows().size(), 9000);
    EXPECT_EQ(again.products.products().size(), 9000);
    // The change is merged into the stored row, not into nothing: the rest of the product stays, held,
    // listed and on disk.
    const QJsonObject before = runTask(catalog->products.productRow(late[0])).value_or(QJsonObject());
    for (const QJsonObject &after : {runTask(again.products.productRow(late[0])).value_or(QJsonObject()), storedRow(late[0])}) {
        EXPECT_EQ(after.value("name_ar").toString(), u"تغير"_s);
        EXPECT_EQ(after.value("name").toString(), before.value("name").toString());
        EXPECT_EQ(after.value("barcode").toString(), before.value("barcode").toString());
        EXPECT_EQ(after.value("base_price").toDouble(), before.value("base_price").toDouble());
    }
    const std::optional<Product> changed = again.products.byBarcode(before.value("barcode").toString());
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->id, late[0]);
    EXPECT_EQ(changed->basePrice, 10);
    const std::optional<Product> found =
        again.products.byBarcode(catalog->products.productRows().value(late[1])->barcode.value_or(QString()));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, late[1]);
    EXPECT_TRUE(std::is_sorted(again.products.products().cbegin(), again.products.products().cend(),
                               [](const Product &a, const Product &b) {
                                   return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.displayName < b.displayName;
                               }));
}

// A catalogue database of the earlier layout kept all the small data as one row: it is read into the
// parts it belongs to and kept one row per key from then on.
TEST_F(CatalogLocalTest, TheEarlierSingleBusinessRowIsSplitByKey)
{
    {
        const std::unique_ptr<SqlConnection> c = SqlConnection::open(CatalogDb::fileOf(store->dir(), u"t1"_s), true);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->exec("CREATE TABLE products (id TEXT PRIMARY KEY, row TEXT NOT NULL);"
                            "CREATE TABLE customers (id TEXT PRIMARY KEY, row TEXT NOT NULL);"
                            "CREATE TABLE business (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                            R"(INSERT INTO products VALUES ('p1', '{"id":"p1","name":"x","base_price":5}');)"
                            R"(INSERT INTO business VALUES ('meta', '{"categories":[{"id":"k1","name_ar":"مشروبات"}],)"
                            R"("seller":{"name":"متجر أ","vat_number":"300000000000003"},"loyalty_required":4,)"
                            R"("industry":"cafe","server_time":"2026-03-07T09:00:00.000Z"}');)"));
    }
    runTask(catalog->sync.load(u"t1"_s));
    EXPECT_EQ(catalog->products.products().size(), 1);
    EXPECT_EQ(catalog->products.categories().size(), 1);
    EXPECT_EQ(catalog->business.seller().vatNumber, u"300000000000003"_s);
    EXPECT_EQ(catalog->business.profile(), BusinessProfile::Profile::food);
    EXPECT_EQ(catalog->customers.loyaltyRequired(), 4);
    ASSERT_TRUE(catalog->sync.serverTime().has_value());

    const QJsonObject stored = testing_support::storedBusiness(store->dir(), u"t1"_s);
    EXPECT_FALSE(stored.contains("meta"));
    EXPECT_EQ(stored.value("loyalty_required").toInt(), 4);
    EXPECT_EQ(stored.value("industry").toString(), u"cafe"_s);
    testing_support::CatalogSet again(&api, store.get());
    runTask(again.sync.load(u"t1"_s));
    EXPECT_EQ(again.business.seller().vatNumber, u"300000000000003"_s);
    EXPECT_EQ(again.sync.serverTime(), catalog->sync.serverTime());
}

TEST_F(CatalogLocalTest, AnotherBusinessWithoutADocumentKeepsNothingOfTheFirst)
{
    QJsonObject doc;
    doc.insert(u"products"_s, QJsonArray{product(u"p1"_s, u"أ"_s, u"B1"_s)});
    doc.insert(u"customers"_s, QJsonArray{customerRow(u"c1"_s, u"أ"_s, u"0551234567"_s)});
    doc.insert(u"branches"_s, QJsonArray{QJsonObject{{"id", "b1"}, {"name", "الرئيسي"}}});
    doc.insert(u"categories"_s, QJsonArray{QJsonObject{{"id", "k1"}, {"name_ar", "مشروبات"}}});
    doc.insert(u"seller"_s, QJsonObject{{"name", "متجر أ"}, {"vat_number", "300000000000003"}, {"phone", "0500000000"}});
    doc.insert(u"industry"_s, u"salon"_s);
    doc.insert(u"specialists"_s, QJsonArray{QJsonObject{{"id", "s1"}, {"name", "نورة"}}});
    doc.insert(u"zatca"_s, QJsonObject{{"status", "active"}});
    doc.insert(u"loyalty_required"_s, 4);
    doc.insert(u"server_time"_s, u"2026-03-07T09:00:00.000Z"_s);
    doc.insert(u"last_sync"_s, u"2026-03-07T12:00:00.000"_s);
    ASSERT_TRUE(runTask(store->write(u"catalog_t1"_s, doc)));
    runTask(catalog->sync.load(u"t1"_s));
    ASSERT_EQ(catalog->business.seller().vatNumber, u"300000000000003"_s);
    ASSERT_TRUE(catalog->sync.serverTime().has_value());

    runTask(catalog->sync.load(u"t2"_s));
    const testing_support::CatalogSet fresh(&api, store.get());
    EXPECT_EQ(catalog->sync.tenantId(), std::optional<QString>(u"t2"_s));
    EXPECT_TRUE(catalog->products.productRows().isEmpty());
    EXPECT_TRUE(catalog->customers.customerRows().isEmpty());
    EXPECT_TRUE(catalog->products.products().isEmpty());
    EXPECT_TRUE(catalog->customers.customers().isEmpty());
    EXPECT_FALSE(catalog->products.byBarcode(u"B1"_s).has_value());
    EXPECT_FALSE(catalog->customers.byPhone(u"0551234567"_s).has_value());
    EXPECT_TRUE(catalog->business.branches().isEmpty());
    EXPECT_TRUE(catalog->products.categories().isEmpty());
    EXPECT_EQ(catalog->business.seller().name, fresh.business.seller().name);
    EXPECT_EQ(catalog->business.seller().vatNumber, fresh.business.seller().vatNumber);
    EXPECT_EQ(catalog->business.seller().phone, fresh.business.seller().phone);
    EXPECT_EQ(catalog->business.industry(), fresh.business.industry());
    EXPECT_TRUE(catalog->business.specialists().isEmpty());
    EXPECT_TRUE(catalog->business.zatca().isEmpty());
    EXPECT_EQ(catalog->customers.loyaltyRequired(), fresh.customers.loyaltyRequired());
    EXPECT_FALSE(catalog->sync.serverTime().has_value());
    EXPECT_FALSE(catalog->sync.lastSync().has_value());
}

} // namespace
