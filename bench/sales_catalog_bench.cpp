// The sale ledger is rewritten whole on every change, and the till looks products up by barcode on every
// scan: how both grow with size.
#include "core/api.h"
#include "core/pricing.h"
#include "core/store.h"
#include "services/catalog_service.h"
#include "services/sales_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include "support/run_task.h"

#include <benchmark/benchmark.h>

namespace {

// Turns the event loop until the task is done (benchmark code only).

CheckoutInput cart()
{
    CheckoutInput in;
    CartLine l;
    l.productId = QStringLiteral("p1");
    l.name = QStringLiteral("قهوة عربية");
    l.base = unitPrice(11.5, true, QStringLiteral("S"), std::nullopt);
    l.unit = l.base;
    l.qty = 2;
    in.lines = {l, l};
    in.paymentMethod = QStringLiteral("cash");
    in.orderType = QStringLiteral("takeaway");
    in.amountPaid = 50;
    return in;
}

// A ledger of 500 synced and `queued` queued sales, made by the ledger itself and stored.
QJsonArray ledger(int queued)
{
    QTemporaryDir dir;
    Api api(QStringLiteral("https://127.0.0.1:9/api/db"));
    const auto store = LocalStore::openAt(dir.path());
    SalesService sales(&api, store.get());
    testing_support::runTask(sales.load(QStringLiteral("t")));
    const Sale one = testing_support::runTask(sales.create(QStringLiteral("d"), cart(), {QStringLiteral("INV-D01-000001"), 1}, Seller{}));
    QJsonArray doc;
    for (int i = 0; i < 500 + queued; ++i) {
        QJsonObject m = one.toJson();
        m.insert(QStringLiteral("id"), QStringLiteral("s%1").arg(i));
        m.insert(QStringLiteral("status"), i < queued ? QStringLiteral("queued") : QStringLiteral("synced"));
        doc.append(m);
    }
    return doc;
}

void BM_appendSale(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(QStringLiteral("https://127.0.0.1:9/api/db"));
    const auto store = LocalStore::openAt(dir.path());
    testing_support::runTask(store->write(QStringLiteral("sales_t"), ledger(static_cast<int>(state.range(0)))));
    SalesService sales(&api, store.get());
    testing_support::runTask(sales.load(QStringLiteral("t")));
    int seq = 1;
    // The first write after a start encodes every sale; later ones only the new one.
    testing_support::runTask(sales.create(QStringLiteral("d"), cart(), {QStringLiteral("INV-D01-000000"), 0}, Seller{}));
    for (auto _ : state) {
        const int n = seq++;
        benchmark::DoNotOptimize(testing_support::runTask(sales.create(QStringLiteral("d"), cart(), {QStringLiteral("INV-D01-%1").arg(n), n}, Seller{})));
    }
    state.counters["sales"] = static_cast<double>(sales.sales().size());
}
BENCHMARK(BM_appendSale)->Arg(0)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first write after loading the ledger: every sale encoded.
void BM_firstWriteAfterLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(QStringLiteral("https://127.0.0.1:9/api/db"));
    const auto store = LocalStore::openAt(dir.path());
    testing_support::runTask(store->write(QStringLiteral("sales_t"), ledger(static_cast<int>(state.range(0)))));
    int seq = 1;
    for (auto _ : state) {
        state.PauseTiming();
        SalesService sales(&api, store.get());
        testing_support::runTask(sales.load(QStringLiteral("t")));
        state.ResumeTiming();
        const int n = seq++;
        benchmark::DoNotOptimize(testing_support::runTask(sales.create(QStringLiteral("d"), cart(), {QStringLiteral("INV-%1").arg(n), n}, Seller{})));
    }
}
BENCHMARK(BM_firstWriteAfterLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

QJsonObject catalogDoc(int n)
{
    QJsonArray products;
    for (int i = 0; i < n; ++i) {
        QJsonObject p;
        p.insert(QStringLiteral("id"), QStringLiteral("prod-%1").arg(i));
        p.insert(QStringLiteral("name"), QStringLiteral("صنف رقم %1").arg(i));
        p.insert(QStringLiteral("base_price"), 1 + i % 500);
        p.insert(QStringLiteral("tax_inclusive"), true);
        p.insert(QStringLiteral("vat_category"), QStringLiteral("S"));
        p.insert(QStringLiteral("barcode"), QStringLiteral("628%1").arg(i, 10, 10, QLatin1Char('0')));
        p.insert(QStringLiteral("sku"), QStringLiteral("SKU-%1").arg(i));
        p.insert(QStringLiteral("sort_order"), i % 50);
        p.insert(QStringLiteral("track_inventory"), true);
        p.insert(QStringLiteral("stock_quantity"), 100);
        products.append(p);
    }
    QJsonObject doc;
    doc.insert(QStringLiteral("products"), products);
    return doc;
}

// Loading 50,000 products from the catalogue document (rows, lists and lookups rebuilt).
void BM_catalogLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(QStringLiteral("https://127.0.0.1:9/api/db"));
    const auto store = LocalStore::openAt(dir.path());
    testing_support::runTask(store->write(QStringLiteral("catalog_t"), catalogDoc(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        CatalogService catalog(&api, store.get());
        testing_support::runTask(catalog.load(QStringLiteral("t")));
        benchmark::DoNotOptimize(catalog.products().size());
    }
}
BENCHMARK(BM_catalogLoad)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_byBarcode(benchmark::State &state)
{
    QTemporaryDir dir;
    Api api(QStringLiteral("https://127.0.0.1:9/api/db"));
    const auto store = LocalStore::openAt(dir.path());
    const int n = static_cast<int>(state.range(0));
    testing_support::runTask(store->write(QStringLiteral("catalog_t"), catalogDoc(n)));
    CatalogService catalog(&api, store.get());
    testing_support::runTask(catalog.load(QStringLiteral("t")));
    int i = 0;
    for (auto _ : state) {
        // A scanned code, a typed SKU in lower case with spaces, and a miss.
        benchmark::DoNotOptimize(catalog.byBarcode(QStringLiteral("628%1").arg(i * 7919 % n, 10, 10, QLatin1Char('0'))));
        benchmark::DoNotOptimize(catalog.byBarcode(QStringLiteral(" sku-%1 ").arg(i * 104729 % n)));
        benchmark::DoNotOptimize(catalog.byBarcode(QStringLiteral("0000")));
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_byBarcode)->Arg(50000);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
