// The catalogue on the device: loading its document, lookups, local stock and merges.
#include "core/api.h"
#include "core/store.h"
#include "services/catalog_service.h"
#include "support/run_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

QJsonObject product(const QString &id, const QString &name, std::optional<QString> barcode = std::nullopt,
                    std::optional<QString> sku = std::nullopt)
{
    QJsonObject p;
    p.insert(QStringLiteral("id"), id);
    p.insert(QStringLiteral("name"), name);
    p.insert(QStringLiteral("base_price"), 10);
    if (barcode)
        p.insert(QStringLiteral("barcode"), *barcode);
    if (sku)
        p.insert(QStringLiteral("sku"), *sku);
    return p;
}

QJsonObject customerRow(const QString &id, const QString &name, const QString &phone)
{
    QJsonObject c;
    c.insert(QStringLiteral("id"), id);
    c.insert(QStringLiteral("name"), name);
    c.insert(QStringLiteral("phone"), phone);
    return c;
}

class CatalogLocalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path() + QStringLiteral("/tarvo_data"));
        catalog = std::make_unique<CatalogService>(&api, store.get());
    }
    void loadWith(const QJsonArray &products, const QJsonArray &customers = {})
    {
        QJsonObject doc;
        doc.insert(QStringLiteral("products"), products);
        doc.insert(QStringLiteral("customers"), customers);
        doc.insert(QStringLiteral("loyalty_required"), 7);
        doc.insert(QStringLiteral("industry"), QStringLiteral("cafe"));
        doc.insert(QStringLiteral("server_time"), QStringLiteral("2026-03-07T09:00:00.000Z"));
        ASSERT_TRUE(runTask(store->write(QStringLiteral("catalog_t1"), doc)));
        runTask(catalog->load(QStringLiteral("t1")));
    }
    QJsonObject storedRow(const QString &id) const
    {
        for (const QJsonValue &v : store->readMap(QStringLiteral("catalog_t1"))->value("products").toArray())
            if (v.toObject().value("id").toString() == id)
                return v.toObject();
        return {};
    }

    QTemporaryDir dir;
    Api api{QStringLiteral("https://127.0.0.1:9/api/db")};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<CatalogService> catalog;
};

TEST(NormPhone, SaudiNumbersInEveryWriting)
{
    const QString want = QStringLiteral("0551234567");
    for (const char *in : {"+966 55 123 4567", "00966551234567", "966551234567", "0551234567", "551234567",
                           "055-123-4567"})
        EXPECT_EQ(normPhone(QString::fromUtf8(in)), want) << in;
    EXPECT_EQ(normPhone(QStringLiteral("12345")), QStringLiteral("12345"));
    EXPECT_EQ(normPhone(QStringLiteral("٠٥٥١٢٣")), QString()); // Arabic-Indic digits are dropped
    EXPECT_EQ(normPhone(QStringLiteral("+966 11 123 4567")), QStringLiteral("111234567"));
}

TEST_F(CatalogLocalTest, LoadsTheDocumentAndFindsByBarcodeThenSku)
{
    QJsonObject inactive = product(QStringLiteral("p9"), QStringLiteral("قديم"), QStringLiteral("X1"));
    inactive.insert(QStringLiteral("is_active"), false);
    loadWith({product(QStringLiteral("p1"), QStringLiteral("ب"), QStringLiteral("AB12")),
              product(QStringLiteral("p2"), QStringLiteral("أ"), std::nullopt, QStringLiteral("ab12")),
              product(QStringLiteral("p3"), QStringLiteral("ج"), std::nullopt, QStringLiteral("SKU7")), inactive});
    EXPECT_EQ(catalog->products().size(), 3);
    EXPECT_EQ(catalog->productRows().size(), 4);
    EXPECT_EQ(catalog->loyaltyRequired(), 7);
    EXPECT_EQ(catalog->profile(), CatalogService::Profile::food);
    ASSERT_TRUE(catalog->serverTime().has_value());

    EXPECT_EQ(catalog->byBarcode(QStringLiteral("  ab12 "))->id, QStringLiteral("p1"));
    EXPECT_EQ(catalog->byBarcode(QStringLiteral("sku7"))->id, QStringLiteral("p3"));
    EXPECT_FALSE(catalog->byBarcode(QStringLiteral("x1")).has_value());
    EXPECT_FALSE(catalog->byBarcode(QStringLiteral("   ")).has_value());
}

TEST_F(CatalogLocalTest, FindsCustomersByNormalisedPhone)
{
    loadWith({}, {customerRow(QStringLiteral("c2"), QStringLiteral("ب"), QStringLiteral("+966551234567")),
                  customerRow(QStringLiteral("c1"), QStringLiteral("أ"), QStringLiteral("0551234567"))});
    EXPECT_EQ(catalog->byPhone(QStringLiteral("966 55 123 4567"))->id, QStringLiteral("c1")); // name order
    EXPECT_FALSE(catalog->byPhone(QStringLiteral("5512345")).has_value());
    EXPECT_FALSE(catalog->byPhone(QStringLiteral("0559999999")).has_value());
}

TEST_F(CatalogLocalTest, LocalSaleLowersTrackedStockOnly)
{
    QJsonObject tracked = product(QStringLiteral("p1"), QStringLiteral("أ"));
    tracked.insert(QStringLiteral("track_inventory"), true);
    tracked.insert(QStringLiteral("stock_quantity"), QStringLiteral("2"));
    const QJsonObject loose = product(QStringLiteral("p2"), QStringLiteral("ب"));
    loadWith({tracked, loose});
    QSignalSpy changed(catalog.get(), &CatalogService::changed);
    catalog->applyLocalSale({{QStringLiteral("p1"), 3}, {QStringLiteral("p2"), 1}, {QStringLiteral("nope"), 1}});
    EXPECT_EQ(changed.size(), 1);
    EXPECT_DOUBLE_EQ(catalog->productRow("p1").value("stock_quantity").toDouble(), -1.0);
    EXPECT_EQ(catalog->productRow("p2"), loose);
    ASSERT_TRUE(waitUntil([&] { return storedRow("p1").value("stock_quantity").toDouble() == -1.0; }));

    catalog->applyLocalSale({{QStringLiteral("p2"), 1}});
    EXPECT_EQ(changed.size(), 1); // nothing tracked changed: no rebuild, no write
}

TEST_F(CatalogLocalTest, UpsertMergesIntoTheRow)
{
    QJsonObject p = product(QStringLiteral("p1"), QStringLiteral("أ"), QStringLiteral("B1"));
    p.insert(QStringLiteral("stock_quantity"), 5);
    loadWith({p}, {customerRow(QStringLiteral("c1"), QStringLiteral("أ"), QStringLiteral("0551234567"))});
    QJsonObject delta;
    delta.insert(QStringLiteral("id"), QStringLiteral("p1"));
    delta.insert(QStringLiteral("stock_quantity"), 9);
    runTask(catalog->upsertProduct(delta));
    EXPECT_EQ(storedRow("p1").value("barcode").toString(), QStringLiteral("B1"));
    EXPECT_EQ(storedRow("p1").value("stock_quantity").toInt(), 9);
    EXPECT_EQ(catalog->byBarcode(QStringLiteral("b1"))->stockQuantity, 9);

    runTask(catalog->upsertCustomer(customerRow(QStringLiteral("c2"), QStringLiteral("ب"), QStringLiteral("0500000001"))));
    EXPECT_EQ(catalog->customers().size(), 2);
    EXPECT_EQ(catalog->byPhone(QStringLiteral("500000001"))->id, QStringLiteral("c2"));
}

// The document is written from the rows' held texts; it is the very text the whole document encoded at
// once gives, so documents written before read the same and the stored form does not change.
TEST_F(CatalogLocalTest, TheWrittenDocumentIsTheWholeEncodedAtOnce)
{
    QJsonObject inactive = product(QStringLiteral("p3"), QStringLiteral("ج"));
    inactive.insert(QStringLiteral("is_active"), false);
    QJsonObject tracked = product(QStringLiteral("p1"), QString::fromUtf8("قهوة \"عربية\""), QStringLiteral("B1"));
    tracked.insert(QStringLiteral("track_inventory"), true);
    tracked.insert(QStringLiteral("stock_quantity"), 4);
    loadWith({tracked, product(QStringLiteral("p2"), QStringLiteral("ب")), inactive},
             {customerRow(QStringLiteral("c1"), QStringLiteral("أ"), QStringLiteral("0551234567"))});
    EXPECT_EQ(catalog->products().size(), 2);
    EXPECT_EQ(catalog->productRows().size(), 3);
    catalog->applyLocalSale({{QStringLiteral("p1"), 1}});
    ASSERT_TRUE(waitUntil([&] { return storedRow("p1").value("stock_quantity").toInt() == 3; }));

    QFile file(store->dir() + QStringLiteral("/catalog_t1.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const QJsonObject doc = QJsonDocument::fromJson(written).object();
    EXPECT_EQ(written, QJsonDocument(doc).toJson(QJsonDocument::Compact));
    EXPECT_EQ(doc.value("products").toArray().size(), 3);
    EXPECT_EQ(doc.value("customers").toArray().size(), 1);
    EXPECT_EQ(doc.value("industry").toString(), QStringLiteral("cafe"));
    EXPECT_EQ(doc.value("loyalty_required").toInt(), 7);
    EXPECT_EQ(doc.value("server_time").toString(), QStringLiteral("2026-03-07T09:00:00.000Z"));
    EXPECT_EQ(storedRow("p3"), inactive);

    CatalogService again(&api, store.get());
    runTask(again.load(QStringLiteral("t1")));
    EXPECT_EQ(again.productRows(), catalog->productRows());
    EXPECT_EQ(again.productRow(QStringLiteral("p1")).value("name").toString(), QString::fromUtf8("قهوة \"عربية\""));
}

TEST_F(CatalogLocalTest, AnotherBusinessWithoutADocumentKeepsNothingOfTheFirst)
{
    QJsonObject doc;
    doc.insert(QStringLiteral("products"), QJsonArray{product(QStringLiteral("p1"), QStringLiteral("أ"), QStringLiteral("B1"))});
    doc.insert(QStringLiteral("customers"), QJsonArray{customerRow(QStringLiteral("c1"), QStringLiteral("أ"), QStringLiteral("0551234567"))});
    doc.insert(QStringLiteral("branches"), QJsonArray{QJsonObject{{"id", "b1"}, {"name", "الرئيسي"}}});
    doc.insert(QStringLiteral("categories"), QJsonArray{QJsonObject{{"id", "k1"}, {"name_ar", "مشروبات"}}});
    doc.insert(QStringLiteral("seller"), QJsonObject{{"name", "متجر أ"}, {"vat_number", "300000000000003"}, {"phone", "0500000000"}});
    doc.insert(QStringLiteral("industry"), QStringLiteral("salon"));
    doc.insert(QStringLiteral("specialists"), QJsonArray{QJsonObject{{"id", "s1"}, {"name", "نورة"}}});
    doc.insert(QStringLiteral("zatca"), QJsonObject{{"status", "active"}});
    doc.insert(QStringLiteral("loyalty_required"), 4);
    doc.insert(QStringLiteral("server_time"), QStringLiteral("2026-03-07T09:00:00.000Z"));
    doc.insert(QStringLiteral("last_sync"), QStringLiteral("2026-03-07T12:00:00.000"));
    ASSERT_TRUE(runTask(store->write(QStringLiteral("catalog_t1"), doc)));
    runTask(catalog->load(QStringLiteral("t1")));
    ASSERT_EQ(catalog->seller().vatNumber, QStringLiteral("300000000000003"));
    ASSERT_TRUE(catalog->serverTime().has_value());

    runTask(catalog->load(QStringLiteral("t2")));
    const CatalogService fresh(&api, store.get());
    EXPECT_EQ(catalog->tenantId(), std::optional<QString>(QStringLiteral("t2")));
    EXPECT_TRUE(catalog->productRows().isEmpty());
    EXPECT_TRUE(catalog->customerRows().isEmpty());
    EXPECT_TRUE(catalog->products().isEmpty());
    EXPECT_TRUE(catalog->customers().isEmpty());
    EXPECT_FALSE(catalog->byBarcode(QStringLiteral("B1")).has_value());
    EXPECT_FALSE(catalog->byPhone(QStringLiteral("0551234567")).has_value());
    EXPECT_TRUE(catalog->branches().isEmpty());
    EXPECT_TRUE(catalog->categories().isEmpty());
    EXPECT_EQ(catalog->seller().name, fresh.seller().name);
    EXPECT_EQ(catalog->seller().vatNumber, fresh.seller().vatNumber);
    EXPECT_EQ(catalog->seller().phone, fresh.seller().phone);
    EXPECT_EQ(catalog->industry(), fresh.industry());
    EXPECT_TRUE(catalog->specialists().isEmpty());
    EXPECT_TRUE(catalog->zatca().isEmpty());
    EXPECT_EQ(catalog->loyaltyRequired(), fresh.loyaltyRequired());
    EXPECT_FALSE(catalog->serverTime().has_value());
    EXPECT_FALSE(catalog->lastSync().has_value());
}

} // namespace
