// What a sale costs the device's storage at a supermarket's size (its own row, and the rows of the stock it
// takes), and the till's lookup of products by barcode on every scan: how both grow with size.
#include "core/api.h"
#include "core/pricing.h"
#include "core/store.h"
#include "services/product_catalog.h"
#include "services/sales_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include "support/catalog_set.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Bytes this process has had written to storage so far.
qint64 bytesWritten()
{
    QFile f(u"/proc/self/io"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return 0;
}

CheckoutInput cart()
{
    CheckoutInput in;
    CartLine l;
    l.productId = u"p1"_s;
    l.name = u"قهوة عربية"_s;
    l.base = unitPrice(11.5, true, VatCategory::standard, std::nullopt);
    l.unit = l.base;
    l.qty = 2;
    in.lines = {l, l};
    in.paymentMethod = PaymentMethod::cash;
    in.orderType = OrderType::takeaway;
    in.amountPaid = 50;
    return in;
}

// A ledger of 500 synced and `queued` queued sales, made by the ledger itself and stored.
QJsonArray ledger(int queued)
{
    QTemporaryDir dir;
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    SalesService sales(&api, store.get());
    testing_support::runTask(sales.load(u"t"_s));
    const Sale one = testing_support::runTask(sales.create(u"d"_s, cart(), {u"INV-D01-000001"_s, 1}, Seller{}));
    QJsonArray doc;
    for (int i = 0; i < 500 + queued; ++i) {
        QJsonObject m = one.toJson();
        m.insert(u"id"_s, u"s%1"_s.arg(i));
        m.insert(u"status"_s, i < queued ? u"queued"_s : u"synced"_s);
        doc.append(m);
    }
    return doc;
}

void BM_appendSale(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    testing_support::runTask(store->write(u"sales_t"_s, ledger(static_cast<int>(state.range(0)))));
    SalesService sales(&api, store.get());
    testing_support::runTask(sales.load(u"t"_s));
    int seq = 1;
    // One sale before the timing starts: the ledger's file is open and checked by then.
    testing_support::runTask(sales.create(u"d"_s, cart(), {u"INV-D01-000000"_s, 0}, Seller{}));
    for (auto _ : state) {
        const int n = seq++;
        benchmark::DoNotOptimize(testing_support::runTask(sales.create(u"d"_s, cart(), {u"INV-D01-%1"_s.arg(n), n}, Seller{})));
    }
    state.counters["sales"] = static_cast<double>(sales.sales().size());
}
BENCHMARK(BM_appendSale)->Arg(0)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first sale after loading the ledger (the former document moved in at the first load).
void BM_firstWriteAfterLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    testing_support::runTask(store->write(u"sales_t"_s, ledger(static_cast<int>(state.range(0)))));
    int seq = 1;
    for (auto _ : state) {
        state.PauseTiming();
        SalesService sales(&api, store.get());
        testing_support::runTask(sales.load(u"t"_s));
        state.ResumeTiming();
        const int n = seq++;
        benchmark::DoNotOptimize(testing_support::runTask(sales.create(u"d"_s, cart(), {u"INV-%1"_s.arg(n), n}, Seller{})));
    }
}
BENCHMARK(BM_firstWriteAfterLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

QJsonObject catalogDoc(int n)
{
    QJsonArray products;
    for (int i = 0; i < n; ++i) {
        QJsonObject p;
        p.insert(u"id"_s, u"prod-%1"_s.arg(i));
        p.insert(u"name"_s, u"صنف رقم %1"_s.arg(i));
        p.insert(u"base_price"_s, 1 + i % 500);
        p.insert(u"tax_inclusive"_s, true);
        p.insert(u"vat_category"_s, u"S"_s);
        p.insert(u"barcode"_s, u"628%1"_s.arg(i, 10, 10, QLatin1Char('0')));
        p.insert(u"sku"_s, u"SKU-%1"_s.arg(i));
        p.insert(u"sort_order"_s, i % 50);
        p.insert(u"track_inventory"_s, true);
        p.insert(u"stock_quantity"_s, 100);
        products.append(p);
    }
    QJsonObject doc;
    doc.insert(u"products"_s, products);
    return doc;
}

// Loading 50,000 products from the catalogue document (rows, lists and lookups rebuilt).
void BM_catalogLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    testing_support::runTask(store->write(u"catalog_t"_s, catalogDoc(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        testing_support::CatalogSet catalog(&api, store.get());
        testing_support::runTask(catalog.sync.load(u"t"_s));
        benchmark::DoNotOptimize(catalog.products.products().size());
    }
}
BENCHMARK(BM_catalogLoad)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One sale at a till holding 50,000 products and `range(0)` queued sales, its items tracked in stock when
// `range(1)` is 1, sales 1.5 s apart: the time until the sale is on disk (the iteration's time), and the
// bytes written for it (its row and its stock lines, log and checkpoint included).
void BM_saleOnDisk(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    QJsonObject products = catalogDoc(50000);
    if (state.range(1) == 0) {
        QJsonArray untracked;
        for (const QJsonValue &v : products.value(u"products"_s).toArray()) {
            QJsonObject p = v.toObject();
            p.insert(u"track_inventory"_s, false);
            untracked.append(p);
        }
        products.insert(u"products"_s, untracked);
    }
    testing_support::runTask(store->write(u"catalog_t"_s, products));
    if (const int queued = static_cast<int>(state.range(0)); queued > 0)
        testing_support::runTask(store->write(u"sales_t"_s, ledger(queued)));
    testing_support::CatalogSet catalog(&api, store.get());
    testing_support::runTask(catalog.sync.load(u"t"_s), 600000);
    SalesService sales(&api, store.get());
    testing_support::runTask(sales.load(u"t"_s), 600000);
    testing_support::waitUntil([] { return false; }, 1500);
    int seq = 1;
    qint64 bytes = 0;
    for (auto _ : state) {
        const int n = seq++;
        CheckoutInput in = cart();
        in.lines[0].productId = u"prod-%1"_s.arg(n);
        in.lines[1].productId = u"prod-%1"_s.arg(n + 1);
        if (state.range(1) == 1)
            in.stock = {{in.lines[0].productId, 2}, {in.lines[1].productId, 2}};
        const qint64 before = bytesWritten();
        QElapsedTimer t;
        t.start();
        testing_support::runTask(sales.create(u"d"_s, in, {u"INV-D01-%1"_s.arg(n), n}, Seller{}));
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        testing_support::waitUntil([] { return false; }, 1500); // the next customer
        bytes += bytesWritten() - before;
    }
    state.counters["bytes_per_sale"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_saleOnDisk)
    ->Args({0, 0})->Args({0, 1})->Args({10000, 0})->Args({10000, 1})
    ->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_byBarcode(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    const int n = static_cast<int>(state.range(0));
    testing_support::runTask(store->write(u"catalog_t"_s, catalogDoc(n)));
    testing_support::CatalogSet catalog(&api, store.get());
    testing_support::runTask(catalog.sync.load(u"t"_s));
    int i = 0;
    for (auto _ : state) {
        // A scanned code, a typed SKU in lower case with spaces, and a miss.
        benchmark::DoNotOptimize(catalog.products.byBarcode(u"628%1"_s.arg(i * 7919 % n, 10, 10, QLatin1Char('0'))));
        benchmark::DoNotOptimize(catalog.products.byBarcode(u" sku-%1 "_s.arg(i * 104729 % n)));
        benchmark::DoNotOptimize(catalog.products.byBarcode(u"0000"_s));
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_byBarcode)->Arg(50000);

} // namespace
