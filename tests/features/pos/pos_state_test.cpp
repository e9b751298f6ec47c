// The sale in progress at the till: adding, the in-cart map, the highlight of the last add and the filter.
#include "core/api.h"
#include "core/store.h"
#include "features/pos/pos_state.h"
#include "support/catalog_set.h"
#include "support/run_task.h"
#include "ui/catalog_list_model.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

QJsonObject row(const QString &id, const QString &nameAr, const QJsonObject &extra = {})
{
    QJsonObject r{{u"id"_s, id}, {u"name_ar"_s, nameAr}, {u"base_price"_s, 10}, {u"tax_inclusive"_s, true},
                  {u"vat_category"_s, u"S"_s}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

class PosStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = LocalStore::openAt(dir.path());
        QJsonArray products{
            row(u"p1"_s, u"قهوة عربية"_s, {{u"name"_s, u"Arabic COFFEE"_s}, {u"barcode"_s, u"6281000000017"_s},
                                           {u"sku"_s, u"CF-01"_s}, {u"category_id"_s, u"drinks"_s}, {u"sort_order"_s, 1}}),
            row(u"p2"_s, u"شاي"_s, {{u"barcode"_s, u"ab99"_s}, {u"category_id"_s, u"drinks"_s}, {u"sort_order"_s, 2}}),
            row(u"p3"_s, u"كعك"_s, {{u"name"_s, u"Cake"_s}, {u"barcode"_s, u"XY42"_s}, {u"category_id"_s, u"food"_s},
                                   {u"sort_order"_s, 3}}),
            // A stored price beyond exact halalas (2^53 halalas is about 9e13 riyals).
            row(u"p4"_s, u"صنف بسعر خاطئ"_s, {{u"base_price"_s, 1e14}, {u"barcode"_s, u"HUGE1"_s}, {u"sort_order"_s, 4}}),
        };
        runTask(store->write(u"catalog_t"_s, QJsonObject{{u"products"_s, products}}));
        catalog = std::make_unique<testing_support::CatalogSet>(&api, store.get());
        runTask(catalog->sync.load(u"t"_s));
        state = std::make_unique<PosState>(catalog->products);
    }
    Product product(const QString &id) const
    {
        for (const Product &p : catalog->products.products())
            if (p.id == id)
                return p;
        throw std::runtime_error("no such product");
    }
    // Renames, recodes and adds products, and finds each by its new texts.
    void filterFollowsChanges();

    QTemporaryDir dir;
    Api api{u"https://127.0.0.1:9/api/db"_s};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<testing_support::CatalogSet> catalog;
    std::unique_ptr<PosState> state;
};

} // namespace

TEST_F(PosStateTest, StartsEmptyWithTheDefaultChoices)
{
    EXPECT_TRUE(state->cart().isEmpty());
    EXPECT_EQ(state->category(), u"all"_s);
    EXPECT_EQ(state->payment(), PaymentMethod::cash);
    EXPECT_EQ(state->discount(), (DiscountEntry{DiscountType::amount, 0}));
    EXPECT_EQ(state->orderType(), OrderType::takeaway);
    EXPECT_FALSE(state->busy());
    EXPECT_FALSE(state->lastAdded());
    EXPECT_EQ(state->lastKeyAt(), 0u);
}

TEST_F(PosStateTest, OneLinePerProductUntilMadeFree)
{
    const Product coffee = product(u"p1"_s);
    QSignalSpy changes(state.get(), &PosState::changed);
    state->add(coffee);
    state->add(coffee);
    state->add(coffee);
    ASSERT_EQ(state->cart().size(), 1);
    EXPECT_EQ(state->cart()[0].qty, 3);
    EXPECT_EQ(state->cart()[0].name, u"قهوة عربية"_s);
    EXPECT_EQ(state->cart()[0].unit, coffee.unit());
    EXPECT_EQ(state->cart()[0].base, coffee.unit());
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(state->inCart().value(coffee.id), 3);

    // Made free, the line stays and the next add starts a paid line; the badge shows the last line.
    state->changeLine(0, [](CartLine &l) { l.setFree(true); });
    state->add(coffee, 2);
    ASSERT_EQ(state->cart().size(), 2);
    EXPECT_TRUE(state->cart()[0].free);
    EXPECT_FALSE(state->cart()[1].free);
    EXPECT_EQ(state->cart()[1].qty, 2);
    EXPECT_EQ(state->inCart().value(coffee.id), 2);
    state->add(coffee);
    EXPECT_EQ(state->cart()[1].qty, 3);
    EXPECT_EQ(state->cart()[0].qty, 3);
}

TEST_F(PosStateTest, ALineKeepsThePriceItWasCreatedWith)
{
    state->add(product(u"p2"_s));
    const UnitPrice before = state->cart()[0].unit;
    runTask(catalog->products.upsertProduct(QJsonObject{{u"id"_s, u"p2"_s}, {u"base_price"_s, 25}}));
    const Product dearer = product(u"p2"_s);
    ASSERT_NE(dearer.unit(), before);
    state->add(dearer);
    ASSERT_EQ(state->cart().size(), 1);
    EXPECT_EQ(state->cart()[0].qty, 2);
    EXPECT_EQ(state->cart()[0].unit, before);
}

TEST_F(PosStateTest, TheHighlightFollowsTheLastAddAndClearsOnce)
{
    QList<std::optional<QString>> seen;
    QObject::connect(state.get(), &PosState::changed, [&] { seen << state->lastAdded(); });
    state->add(product(u"p1"_s));
    state->add(product(u"p2"_s));
    EXPECT_EQ(state->lastAdded(), u"p2"_s);
    ASSERT_TRUE(waitUntil([&] { return !state->lastAdded(); }));
    // The first add's check found another product highlighted and left it; only the second add cleared it.
    waitUntil([] { return false; }, 2 * int(PosState::highlightTime.count()));
    const QList<std::optional<QString>> expected{u"p1"_s, u"p2"_s, std::nullopt};
    EXPECT_EQ(seen, expected);
}

TEST_F(PosStateTest, FilterByCategoryAndText)
{
    struct Case {
        QString category, search;
        QStringList ids;
    };
    const std::vector<Case> cases = {
        {u"all"_s, u""_s, {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s}}, // the unpriced one is shown, not sold
        {u"drinks"_s, u""_s, {u"p1"_s, u"p2"_s}},
        {u"food"_s, u"   "_s, {u"p3"_s}},
        {u"all"_s, u"قهوة"_s, {u"p1"_s}},         // display name
        {u"all"_s, u"  arabic coffee "_s, {u"p1"_s}}, // name, lower-cased, query trimmed
        {u"all"_s, u"COFFEE"_s, {u"p1"_s}},
        {u"all"_s, u"628100"_s, {u"p1"_s}},       // barcode
        {u"all"_s, u"AB9"_s, {u"p2"_s}},          // a barcode stored in lower case
        {u"all"_s, u"xy4"_s, {}},                 // one stored in capitals is missed
        {u"all"_s, u"cf-0"_s, {u"p1"_s}},         // SKU, lower-cased
        {u"food"_s, u"coffee"_s, {}},
        {u"gone"_s, u""_s, {}},
    };
    // With keys of its own, then with the screens' list model's once a screen has made it.
    for (const bool model : {false, true}) {
        if (model) {
            ASSERT_TRUE(ui::CatalogListModel::of(catalog->products)->current());
        }
        for (const Case &c : cases) {
            state->setCategory(c.category);
            state->setSearch(c.search);
            QStringList ids;
            for (const Product &p : state->filtered())
                ids << p.id;
            EXPECT_EQ(ids, c.ids) << model << " " << c.category.toStdString() << " / " << c.search.toStdString();
        }
    }
}

TEST_F(PosStateTest, TheFilterFollowsCatalogueChanges)
{
    filterFollowsChanges();
}

TEST_F(PosStateTest, TheFilterFollowsCatalogueChangesThroughTheScreensListModel)
{
    ui::CatalogListModel::of(catalog->products);
    filterFollowsChanges();
}

void PosStateTest::filterFollowsChanges()
{
    const auto ids = [&](const QString &search) {
        state->setSearch(search);
        QStringList out;
        for (const Product &p : state->filtered())
            out << p.id;
        return out;
    };
    EXPECT_EQ(ids(u"cake"_s), QStringList{u"p3"_s});
    // Renamed, recoded and a new product added: the search keys are of the catalogue as it is now.
    runTask(catalog->products.upsertProduct(row(u"p3"_s, u"كعك"_s, {{u"name"_s, u"Sponge"_s}, {u"barcode"_s, u"XY42"_s},
                                                           {u"sku"_s, u"SP-7"_s}, {u"category_id"_s, u"food"_s},
                                                           {u"sort_order"_s, 3}})));
    runTask(catalog->products.upsertProduct(row(u"p5"_s, u"كيكة"_s, {{u"name"_s, u"Cake Slice"_s}, {u"sort_order"_s, 0}})));
    EXPECT_EQ(ids(u"cake"_s), QStringList{u"p5"_s});
    EXPECT_EQ(ids(u"SPONGE"_s), QStringList{u"p3"_s});
    EXPECT_EQ(ids(u"sp-7"_s), QStringList{u"p3"_s});
    EXPECT_EQ(ids(u""_s), (QStringList{u"p5"_s, u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s}));
}

TEST_F(PosStateTest, AProductWithoutAUsablePriceIsRefused)
{
    const Product huge = product(u"p4"_s);
    ASSERT_TRUE(huge.unpriced());
    const QString text = u"لا يمكن بيع «صنف بسعر خاطئ»: سعره غير صالح — صحّح السعر من شاشة المنتجات"_s;
    QSignalSpy changes(state.get(), &PosState::changed);
    EXPECT_EQ(state->add(huge).text(), text);
    EXPECT_EQ(state->add(huge, 3).text(), text);
    EXPECT_EQ(state->scan(u"HUGE1"_s).text(), text);
    state->setSearch(u"HUGE1"_s);
    EXPECT_EQ(state->submitSearch(u"HUGE1"_s).text(), text);
    EXPECT_EQ(state->search(), u"HUGE1"_s); // the box keeps what was typed
    EXPECT_TRUE(state->cart().isEmpty());
    EXPECT_EQ(changes.size(), 1); // the search text only
    EXPECT_EQ(state->add(product(u"p1"_s)), ActionResult());
    EXPECT_EQ(state->cart().size(), 1);
}

TEST_F(PosStateTest, ScannerGapsEnterAndFocus)
{
    using F = PosState::KeyFocus;
    const auto keys = [&](const QString &chars, quint64 start, quint64 gap, F focus) {
        quint64 at = start;
        for (QChar c : chars)
            EXPECT_FALSE(state->scannerKey(Qt::Key_A, QString(c), at += gap, focus));
        return state->scannerKey(Qt::Key_Return, u"\r"_s, at += gap, focus);
    };
    // 120 ms apart still counts as one scan, 121 does not.
    EXPECT_EQ(keys(u"AB-12"_s, 1000, 120, F::elsewhere), u"AB-12"_s);
    EXPECT_EQ(keys(u"AB-12"_s, 5000, 121, F::elsewhere), std::nullopt);
    // Fewer than four characters, and the search box's own Enter: not a scan; the buffer is emptied anyway.
    EXPECT_EQ(keys(u"123"_s, 9000, 10, F::elsewhere), std::nullopt);
    EXPECT_EQ(keys(u"1234"_s, 10000, 10, F::searchBox), std::nullopt);
    EXPECT_EQ(state->scanBuffer(), QString());
    // Characters outside digits, Latin letters and the hyphen are not collected, but their keys count.
    EXPECT_EQ(keys(u"12.3_4ق5"_s, 11000, 10, F::elsewhere), u"12345"_s);
    // Another text field: nothing collected, the time of the last key left alone.
    const quint64 before = state->lastKeyAt();
    EXPECT_EQ(keys(u"123456"_s, 12000, 10, F::otherTextField), std::nullopt);
    EXPECT_EQ(state->lastKeyAt(), before);
    EXPECT_EQ(state->scanBuffer(), QString());
    // A clock that went back counts as a pause.
    EXPECT_FALSE(state->scannerKey(Qt::Key_1, u"1"_s, 20000, F::elsewhere));
    EXPECT_FALSE(state->scannerKey(Qt::Key_2, u"2"_s, 19990, F::elsewhere));
    EXPECT_EQ(state->scanBuffer(), u"2"_s);
}

TEST_F(PosStateTest, ScanAndSubmit)
{
    EXPECT_EQ(state->scan(u"0000"_s).text(), u"باركود غير مسجّل: 0000"_s);
    EXPECT_TRUE(state->cart().isEmpty());
    EXPECT_EQ(state->scan(u"6281000000017"_s), ActionResult());
    EXPECT_EQ(state->cart().size(), 1);
    // The SKU, trimmed and in any case, through the barcode lookup.
    state->setSearch(u" cf-01 "_s);
    EXPECT_EQ(state->submitSearch(state->search()), ActionResult());
    EXPECT_EQ(state->cart()[0].qty, 2);
    EXPECT_EQ(state->search(), QString());
}
