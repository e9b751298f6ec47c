// The catalogue list model follows the catalogue by rows, and the filter proxy over it.
#include "core/api.h"
#include "core/heap.h"
#include "core/store.h"
#include "support/catalog_set.h"
#include "support/model_check.h"
#include "support/run_task.h"
#include "ui/catalog_list_model.h"
#include "ui/product_filter_proxy.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrent>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

QJsonObject row(int i)
{
    return {{u"id"_s, u"p%1"_s.arg(i)},   {u"name_ar"_s, u"صنف %1"_s.arg(i)}, {u"base_price"_s, 10 + i},
            {u"tax_inclusive"_s, true},   {u"vat_category"_s, u"S"_s},       {u"sort_order"_s, i},
            {u"track_inventory"_s, true}, {u"stock_quantity"_s, 100 - i}};
}

// A filter whose tries on the worker wait until it is let go; it counts them.
struct HeldFilter {
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> tries = std::make_shared<std::atomic<int>>(0);

    ui::ProductFilterProxy::Matcher matching(QString q) const
    {
        return [held = held, tries = tries, q](const Product &, const ProductSearchKeys &k) {
            tries->fetch_add(1);
            for (int i = 0; i < 60000 && held->load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return k.displayName().contains(q);
        };
    }
    void letGo() const { held->store(false); }
};

// A held filter keeps the pool threads of its run busy (a long list is tried in parts, one per core): the
// pool gets room for the model's own work beside it, as a machine with few cores would not give.
struct RoomyPool {
    const int before = QThreadPool::globalInstance()->maxThreadCount();
    RoomyPool() { QThreadPool::globalInstance()->setMaxThreadCount(std::max(before, 16)); }
    ~RoomyPool() { QThreadPool::globalInstance()->setMaxThreadCount(before); }
};

// Every thread of the shared pool and the catalogue's worker held until let go: work given to them meanwhile
// waits behind it, so a test can see what stands while it is worked out however fast it would run.
struct HeldPool {
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(true);
    QList<QFuture<void>> blockers;
    HeldPool()
    {
        const auto hold = [held = held] {
            for (int t = 0; t < 60000 && held->load(); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            blockers.append(QtConcurrent::run(hold));
        for (int i = 0; i < heap::cataloguePool()->maxThreadCount(); ++i)
            blockers.append(QtConcurrent::run(heap::cataloguePool(), hold));
    }
    ~HeldPool()
    {
        letGo();
        for (QFuture<void> &b : blockers)
            b.waitForFinished();
    }
    void letGo() const { held->store(false); }
};

class CatalogModelTest : public ::testing::Test {
protected:
    void SetUp() override { fill(10); }
    void fill(int count)
    {
        store = LocalStore::openAt(dir.path());
        write(count);
        catalog = std::make_unique<testing_support::CatalogSet>(&api, store.get());
        runTask(catalog->sync.load(u"t"_s));
        model = std::make_unique<ui::CatalogListModel>(catalog->products);
        testing_support::checkModel(model.get());
    }
    // The stored catalogue: products 1..count, each changed by `edit`.
    void write(int count, const std::function<void(QJsonObject &)> &edit = {})
    {
        QJsonArray products;
        for (int i = 1; i <= count; ++i) {
            QJsonObject r = row(i);
            if (edit)
                edit(r);
            products.append(r);
        }
        runTask(store->write(u"catalog_t"_s, QJsonObject{{u"products"_s, products}}));
    }
    // The ids of the catalogue's products that pass, optionally in an order.
    QStringList passing(const ui::ProductFilterProxy::Matcher &m, const ui::ProductFilterProxy::Order &order = {}) const
    {
        QList<Product> out;
        for (const Product &p : catalog->products.products())
            if (m(p, ProductSearchKeys(p)))
                out << p;
        if (order)
            std::stable_sort(out.begin(), out.end(), order);
        QStringList ids;
        for (const Product &p : out)
            ids << p.id;
        return ids;
    }
    static QStringList shownIds(const ui::ProductFilterProxy &proxy)
    {
        QStringList out;
        for (const Product &p : proxy.products())
            out << p.id;
        return out;
    }
    // Whether the rows are the catalogue's list, field for field.
    bool followed() const
    {
        if (model->rowCount() != catalog->products.products().size())
            return false;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->product(r).rowHash != catalog->products.products()[r].rowHash || model->product(r).stockQuantity != catalog->products.products()[r].stockQuantity)
                return false;
        return model->current();
    }
    // Whether every row's search keys are its product's.
    bool keysFollowed() const
    {
        for (int r = 0; r < model->rowCount(); ++r) {
            const ProductSearchKeys own(model->product(r));
            const ProductSearchKeys &k = model->keys(r);
            if (k.displayName() != own.displayName() || k.name() != own.name() || k.sku() != own.sku() ||
                k.barcode() != own.barcode())
                return false;
        }
        return true;
    }
    QStringList ids() const
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r).data(ui::CatalogListModel::idRole).toString();
        return out;
    }
    QStringList catalogIds() const
    {
        QStringList out;
        for (const Product &p : catalog->products.products())
            out << p.id;
        return out;
    }

    QTemporaryDir dir;
    Api api{u"https://127.0.0.1:9/api/db"_s};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<testing_support::CatalogSet> catalog;
    std::unique_ptr<ui::CatalogListModel> model;
};

} // namespace

TEST_F(CatalogModelTest, FollowsTheCatalogueByRows)
{
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    ASSERT_EQ(ids(), catalogIds());

    // A changed field: that row changed, in place.
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p4"_s}, {u"stock_quantity"_s, 3}}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(model->product(3).stockQuantity, 3);

    // A new product, a product moved by its sort order, one made inactive: rows in and out, no reset.
    QJsonObject added = row(11);
    added.insert(u"sort_order"_s, 5);
    added.insert(u"id"_s, u"p11"_s);
    runTask(catalog->products.upsertProduct(added));
    EXPECT_EQ(ids(), catalogIds());
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p2"_s}, {u"sort_order"_s, 8}}));
    EXPECT_EQ(ids(), catalogIds());
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p9"_s}, {u"is_active"_s, false}}));
    EXPECT_EQ(ids(), catalogIds());
    EXPECT_FALSE(ids().contains(u"p9"_s));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(removed.size(), 1);
    // Moved back up.
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p2"_s}, {u"sort_order"_s, 2}}));
    EXPECT_EQ(ids(), catalogIds());
    EXPECT_EQ(moved.size(), 2);
    // Renamed where it stands: its row is searched by its new texts.
    runTask(catalog->products.upsertProduct(
        {{u"id"_s, u"p5"_s}, {u"name_ar"_s, u"قهوة مختصة"_s}, {u"sku"_s, u"CF-9"_s}, {u"barcode"_s, u"6281999"_s}}));
    EXPECT_EQ(model->keys(int(catalog->products.listedAt(u"p5"_s))).sku(), u"cf-9"_s);
    EXPECT_TRUE(keysFollowed());
    // A notice that changed no product (a customer) leaves the rows alone.
    const auto changes = changed.size() + inserted.size() + removed.size() + moved.size();
    runTask(catalog->customers.upsertCustomer({{u"id"_s, u"c1"_s}, {u"name"_s, u"عميل"_s}}));
    EXPECT_EQ(changed.size() + inserted.size() + removed.size() + moved.size(), changes);
    EXPECT_EQ(resets.size(), 0);
    for (int r = 0; r < model->rowCount(); ++r)
        EXPECT_EQ(model->product(r).rowHash, catalog->products.products()[r].rowHash);
}

TEST_F(CatalogModelTest, AWholesaleChangeResets)
{
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QJsonArray other;
    for (int i = 20; i < 30; ++i)
        other.append(row(i));
    runTask(store->write(u"catalog_t"_s, QJsonObject{{u"products"_s, other}}));
    runTask(catalog->sync.load(u"t"_s));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(ids(), catalogIds());
}

TEST_F(CatalogModelTest, ProxyFiltersAndOrders)
{
    ui::ProductFilterProxy proxy(model.get());
    testing_support::checkModel(&proxy);
    EXPECT_EQ(proxy.rowCount(), 10);
    proxy.setMatcher([](const Product &p, const ProductSearchKeys &) { return p.basePrice > 15; });
    EXPECT_EQ(proxy.rowCount(), 5);
    // Lowest stock first: the catalogue's last rows come first.
    proxy.setOrder([](const Product &a, const Product &b) { return a.stockQuantity < b.stockQuantity; });
    EXPECT_EQ(proxy.product(0).id, u"p10"_s);
    // The filter follows changed rows.
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p1"_s}, {u"base_price"_s, 99}, {u"stock_quantity"_s, 1}}));
    EXPECT_EQ(proxy.rowCount(), 6);
    EXPECT_EQ(proxy.product(0).id, u"p1"_s);
}

// The proxy's rows are the catalogue's through its filter (and order) after every kind of change the model
// passes on: a row changed in place, in and out of the filter, a product added, moved and removed.
TEST_F(CatalogModelTest, ProxyFollowsEveryChangeByRows)
{
    const auto cheap = [](const Product &p, const ProductSearchKeys &) { return int(p.stockQuantity) % 2 == 0; };
    const auto byStock = [](const Product &a, const Product &b) { return a.stockQuantity < b.stockQuantity; };
    ui::ProductFilterProxy plain(model.get());
    plain.setMatcher(cheap);
    ui::ProductFilterProxy ordered(model.get());
    ordered.setMatcher(cheap);
    ordered.setOrder(byStock);
    const auto expected = [&](bool withOrder) {
        return passing(cheap, withOrder ? ui::ProductFilterProxy::Order(byStock) : nullptr);
    };
    const auto shown = [](const ui::ProductFilterProxy &proxy) {
        QStringList ids;
        for (int r = 0; r < proxy.rowCount(); ++r) {
            ids << proxy.index(r, 0).data(ui::CatalogListModel::idRole).toString();
            EXPECT_EQ(proxy.mapFromSource(proxy.mapToSource(proxy.index(r, 0))).row(), r);
        }
        return ids;
    };
    // A view told of rows that came or went maps them both ways at once.
    int unmapped = 0;
    const auto mapsBothWays = [&unmapped](const ui::ProductFilterProxy *proxy) {
        for (int r = 0; r < proxy->rowCount(); ++r)
            if (proxy->mapFromSource(proxy->mapToSource(proxy->index(r, 0))).row() != r)
                ++unmapped;
    };
    for (const ui::ProductFilterProxy *proxy : {&plain, &ordered}) {
        QObject::connect(proxy, &QAbstractItemModel::rowsInserted, proxy, [=] { mapsBothWays(proxy); });
        QObject::connect(proxy, &QAbstractItemModel::rowsRemoved, proxy, [=] { mapsBothWays(proxy); });
    }
    QJsonObject added = row(11);
    added.insert(u"sort_order"_s, 5);
    added.insert(u"stock_quantity"_s, 40);
    const std::vector<std::pair<const char *, QJsonObject>> changes = {
        {"into the filter", {{u"id"_s, u"p3"_s}, {u"stock_quantity"_s, 50}}},
        {"out of it", {{u"id"_s, u"p4"_s}, {u"stock_quantity"_s, 7}}},
        {"reordered in place", {{u"id"_s, u"p2"_s}, {u"stock_quantity"_s, 2}}},
        {"added", added},
        {"moved down", {{u"id"_s, u"p3"_s}, {u"sort_order"_s, 9}}},
        {"moved up", {{u"id"_s, u"p3"_s}, {u"sort_order"_s, 1}}},
        {"removed", {{u"id"_s, u"p6"_s}, {u"is_active"_s, false}}},
    };
    for (const auto &[what, change] : changes) {
        runTask(catalog->products.upsertProduct(change));
        ASSERT_EQ(ids(), catalogIds()) << what;
        EXPECT_EQ(shown(plain), expected(false)) << what;
        EXPECT_EQ(shown(ordered), expected(true)) << what;
        EXPECT_EQ(unmapped, 0) << what;
    }
}

// Over a long list the filter runs on a worker: the rows shown stay until its answer, only the newest of the
// filters set meanwhile is shown (once), and an answer about a list that changed meanwhile is worked out again.
TEST_F(CatalogModelTest, ALongListIsFilteredOnAWorkerAndTheNewestWins)
{
    model.reset();
    catalog.reset();
    fill(3000);
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3000; }, 60000));
    ui::ProductFilterProxy proxy(model.get());
    const auto containing = [](const QString &q) {
        return [q](const Product &, const ProductSearchKeys &k) { return k.displayName().contains(q); };
    };
    const auto expected = [&](const QString &q) {
        QStringList out;
        for (const Product &p : catalog->products.products())
            if (ProductSearchKeys(p).displayName().contains(q))
                out << p.id;
        return out;
    };
    const auto shown = [&] {
        QStringList out;
        for (const Product &p : proxy.products())
            out << p.id;
        return out;
    };
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    {
        // Held, the worker cannot answer before the filters after it are set, however fast it runs.
        const HeldPool pool;
        proxy.setMatcher(containing(u"1"_s));
        EXPECT_FALSE(proxy.settled());
        EXPECT_EQ(proxy.rowCount(), 3000); // still the rows of the filter before
        proxy.setMatcher(containing(u"12"_s), true);
        proxy.setMatcher(containing(u"123"_s), true);
    }
    ASSERT_TRUE(waitUntil([&] { return proxy.settled(); }, 60000));
    EXPECT_EQ(shown(), expected(u"123"_s));
    EXPECT_EQ(resets.size(), 1);

    // Narrowed from the shown rows, and widened again from the whole list.
    proxy.setMatcher(containing(u"1234"_s), true);
    ASSERT_TRUE(waitUntil([&] { return proxy.settled(); }, 60000));
    EXPECT_EQ(shown(), expected(u"1234"_s));
    proxy.setMatcher(containing(u"9"_s));
    ASSERT_TRUE(waitUntil([&] { return proxy.settled(); }, 60000));
    EXPECT_EQ(shown(), expected(u"9"_s));

    // The list changes while the worker filters: the product renamed to match is shown.
    proxy.setMatcher(containing(u"zz"_s));
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p7"_s}, {u"name_ar"_s, u"صنف zz"_s}}));
    ASSERT_TRUE(waitUntil([&] { return proxy.settled() && model->current(); }, 60000));
    EXPECT_EQ(shown(), QStringList{u"p7"_s});
}

// A long catalogue is compared on a worker: the rows follow a moment later, by rows as a short one does, and
// changes made while one is worked out are followed too.
TEST_F(CatalogModelTest, ALongCatalogueIsFollowedFromAWorker)
{
    model.reset();
    catalog.reset();
    fill(3000);
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3000; }, 60000));
    EXPECT_TRUE(followed());

    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p4"_s}, {u"stock_quantity"_s, 3}}));
    ASSERT_TRUE(waitUntil([&] { return changed.size() == 1; }, 60000));
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(model->product(3).stockQuantity, 3);
    EXPECT_EQ(model->keys(3).displayName(), catalog->products.products()[3].displayName.toLower());

    // A new product at the top.
    QJsonObject added = row(3001);
    added.insert(u"sort_order"_s, 0);
    runTask(catalog->products.upsertProduct(added));
    ASSERT_TRUE(waitUntil([&] { return followed(); }, 60000));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(model->keys(0).displayName(), catalog->products.products()[0].displayName.toLower());

    // A sale's stock reaches just its row, at once: the list is the same one, nothing is compared. The
    // catalogue writes its own list where it stands: one the rows shared would be copied whole first.
    changed.clear();
    const ProductRef *listed = catalog->products.products().records().constData();
    catalog->products.setUncountedStock({{u"p5"_s, 1}});
    EXPECT_EQ(catalog->products.products().records().constData(), listed);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 5);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 5);
    EXPECT_EQ(model->product(5).stockQuantity, 94);
    EXPECT_EQ(&model->product(5), &catalog->products.products()[5]); // the catalogue's record, not a copy
    EXPECT_TRUE(followed());

    // A sale while a change of the list is worked out: its stock is taken once the rows have caught up.
    QJsonObject top = row(3002);
    top.insert(u"sort_order"_s, -1);
    bool whileWorkedOut = false;
    const HeldPool pool;
    const QMetaObject::Connection sale = QObject::connect(&catalog->products, &ProductCatalog::changed, [&] {
        whileWorkedOut = !model->current();
        catalog->products.setUncountedStock({{u"p2999"_s, 2}});
        pool.letGo();
    });
    runTask(catalog->products.upsertProduct(top));
    QObject::disconnect(sale);
    ASSERT_TRUE(whileWorkedOut);
    ASSERT_TRUE(waitUntil([&] { return followed(); }, 60000));
    EXPECT_EQ(model->product(int(catalog->products.listedAt(u"p2999"_s))).stockQuantity, 100 - 2999 - 2);

    // Renamed, and moved by its sort order: the keys go with the rows.
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p7"_s}, {u"name_ar"_s, u"شاي أخضر"_s}}));
    runTask(catalog->products.upsertProduct({{u"id"_s, u"p8"_s}, {u"sort_order"_s, 2500}}));
    ASSERT_TRUE(waitUntil([&] { return followed(); }, 60000));
    EXPECT_TRUE(keysFollowed());
    EXPECT_EQ(resets.size(), 0);
}

// A run on the worker whose filter is no longer the newest stops: the newest one is run without waiting for it
// to try the whole list.
TEST_F(CatalogModelTest, AnOutdatedFilterStopsForTheNewest)
{
    model.reset();
    catalog.reset();
    fill(3000);
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3000; }, 60000));
    ui::ProductFilterProxy proxy(model.get());
    const RoomyPool pool;
    const HeldFilter outdated;
    proxy.setMatcher(outdated.matching(u"1"_s));
    ASSERT_TRUE(waitUntil([&] { return outdated.tries->load() > 0; }, 60000));
    proxy.setMatcher([](const Product &, const ProductSearchKeys &k) { return k.displayName().contains(u"12"_s); });
    outdated.letGo();
    ASSERT_TRUE(waitUntil([&] { return proxy.settled(); }, 60000));
    EXPECT_EQ(shownIds(proxy),
              passing([](const Product &, const ProductSearchKeys &k) { return k.displayName().contains(u"12"_s); }));
    EXPECT_LT(outdated.tries->load(), 3000);
}

// The catalogue changes while the worker filters: its answer is brought up to date by trying the changed rows
// again, not thrown away for a new run over the whole list (which a busy catalogue would throw away again).
TEST_F(CatalogModelTest, AnAnswerAboutAChangedListIsCaughtUp)
{
    const RoomyPool pool;
    model.reset();
    catalog.reset();
    fill(3000);
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3000; }, 60000));
    const auto byStock = [](const Product &a, const Product &b) { return a.stockQuantity < b.stockQuantity; };
    QJsonObject added = row(3001);
    added.insert(u"sort_order"_s, 15);
    added.insert(u"name_ar"_s, u"صنف 77 جديد"_s);
    const std::vector<std::pair<const char *, QJsonObject>> changes = {
        {"into the filter", {{u"id"_s, u"p5"_s}, {u"name_ar"_s, u"صنف 77"_s}}},
        {"out of it", {{u"id"_s, u"p77"_s}, {u"name_ar"_s, u"صنف"_s}}},
        {"added", added},
        {"moved", {{u"id"_s, u"p770"_s}, {u"sort_order"_s, 2}}},
        {"removed", {{u"id"_s, u"p1770"_s}, {u"is_active"_s, false}}},
    };
    for (const bool ordered : {false, true}) {
        ui::ProductFilterProxy proxy(model.get());
        if (ordered)
            proxy.setOrder(byStock);
        for (const auto &[what, change] : changes) {
            const HeldFilter filter;
            proxy.setMatcher(filter.matching(u"77"_s));
            ASSERT_TRUE(waitUntil([&] { return filter.tries->load() > 0; }, 60000)) << what;
            runTask(catalog->products.upsertProduct(change));
            ASSERT_TRUE(waitUntil([&] { return model->current(); }, 60000)) << what;
            filter.letGo();
            ASSERT_TRUE(waitUntil([&] { return proxy.settled(); }, 60000)) << what;
            const auto m = [](const Product &, const ProductSearchKeys &k) { return k.displayName().contains(u"77"_s); };
            EXPECT_EQ(shownIds(proxy), passing(m, ordered ? ui::ProductFilterProxy::Order(byStock) : nullptr))
                << what << (ordered ? " (ordered)" : "");
            EXPECT_LT(filter.tries->load(), 2 * model->rowCount()) << what;
        }
    }
}

// Many rows added or changed at once are filtered again on the worker, not over the whole list where the
// notice comes.
TEST_F(CatalogModelTest, ManyChangedRowsAreFilteredOnAWorker)
{
    model.reset();
    catalog.reset();
    fill(3000);
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3000; }, 60000));
    // The tries made on this thread.
    auto here = std::make_shared<std::atomic<int>>(0);
    const auto even = [here](const Product &p, const ProductSearchKeys &) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++*here;
        return int(p.stockQuantity) % 2 == 0;
    };
    const auto byStock = [](const Product &a, const Product &b) { return a.stockQuantity < b.stockQuantity; };
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"many added", [&] { write(3100); }},
        {"many changed", [&] {
             write(3100, [](QJsonObject &r) {
                 if (r.value(u"sort_order"_s).toInt() <= 100)
                     r.insert(u"stock_quantity"_s, r.value(u"stock_quantity"_s).toInt() + 1);
             });
         }},
    };
    for (const bool ordered : {false, true}) {
        ui::ProductFilterProxy proxy(model.get());
        proxy.setMatcher(even);
        if (ordered)
            proxy.setOrder(byStock);
        ASSERT_TRUE(waitUntil([&] { return proxy.settled(); }, 60000));
        write(3000);
        runTask(catalog->sync.load(u"t"_s));
        ASSERT_TRUE(waitUntil([&] { return model->current() && proxy.settled(); }, 60000));
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
        for (const auto &[what, change] : changes) {
            change();
            *here = 0;
            runTask(catalog->sync.load(u"t"_s));
            ASSERT_TRUE(waitUntil([&] { return model->current() && proxy.settled(); }, 60000)) << what;
            // At most the changed rows themselves are tried here.
            EXPECT_LE(here->load(), 100) << what << (ordered ? " (ordered)" : "");
            EXPECT_EQ(shownIds(proxy), passing(even, ordered ? ui::ProductFilterProxy::Order(byStock) : nullptr))
                << what << (ordered ? " (ordered)" : "");
        }
        // The model followed by rows, so the proxy's signals were of rows too.
        EXPECT_EQ(resets.size(), 0);
    }
}

// The catalogue read anew (a load, a full sync) holds new records of rows equal to the held ones: the model takes
// the catalogue's records, and does not keep a second copy of the whole catalogue beside it.
TEST_F(CatalogModelTest, RowsReadAnewAreNotHeldTwice)
{
    for (const int count : {10, 3000}) {
        model.reset();
        catalog.reset();
        fill(count);
        ASSERT_TRUE(waitUntil([&] { return model->rowCount() == count && model->current(); }, 60000));
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        write(count, [](QJsonObject &r) {
            if (r.value(u"id"_s) == u"p3"_s)
                r.insert(u"stock_quantity"_s, 1);
        });
        runTask(catalog->sync.load(u"t"_s));
        ASSERT_TRUE(waitUntil([&] { return model->current(); }, 60000)) << count;
        EXPECT_TRUE(followed()) << count;
        EXPECT_EQ(changed.size(), 1) << count;
        int copies = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            copies += &model->product(r) != &catalog->products.products()[r];
        EXPECT_EQ(copies, 0) << count;
    }
}
