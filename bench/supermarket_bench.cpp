// A supermarket's till: 50,000 products and a long offline queue, through the application services
// against the development back office. Each figure is the longest gap of a 1 ms heartbeat on the UI
// thread (what a cashier sees as a stalled screen) while one step runs, besides the step's own figures.
#include "app/app_services.h"
#include "bench_support.h"
#include "core/api.h"
#include "core/catalog_db.h"
#include "core/store.h"
#include "printing/printer_service.h"
#include "printing/receipt_doc.h"
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/memory_secret_backend.h"
#include "support/catalog_set.h"
#include "support/run_task.h"
#include "ui/catalog_list_model.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using namespace bench_support;
using testing_support::runTask;

constexpr int kProducts = 50000;

// Bytes this process has had written to storage so far.
qint64 bytesWritten()
{
    QFile f(u"/proc/self/io"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 storage = 0, chars = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            storage = line.mid(12).trimmed().toLongLong();
        else if (line.startsWith("wchar:"))
            chars = line.mid(6).trimmed().toLongLong();
    }
    return storage > 0 ? storage : chars;
}

struct Till {
    std::unique_ptr<Server> server;
    QTemporaryDir data;
    Printer printer;
    std::unique_ptr<AppServices> app;
    // The till's product grid follows the catalogue the whole time, as it does on the selling screen.
    std::unique_ptr<ui::CatalogListModel> grid;
    double unlockToReadyMs = 0;
    double unlockToSyncedMs = 0;
    // What a restart of the program on this device finds: the server, the keyring, the operator's PIN.
    QString apiBase;
    QString caPath;
    MemorySecretBackend *secrets = nullptr;
    QString pin;

    Till()
    {
        server = std::make_unique<Server>();
        QFile ca(server->line.value("ca").toString());
        if (!ca.open(QIODevice::ReadOnly))
            throw std::runtime_error("no CA file");
        AppServicesOptions o;
        o.dataDir = data.path();
        o.apiBase = u"https://127.0.0.1:%1/api/db"_s.arg(server->line.value("port").toInt());
        o.extraCa = QSslCertificate::fromData(ca.readAll());
        auto keyring = std::make_unique<MemorySecretBackend>();
        secrets = keyring.get();
        o.secrets = std::move(keyring);
        o.notifier = std::make_unique<NoNotifications>();
        apiBase = o.apiBase;
        caPath = server->line.value("ca").toString();
        app = runTask(AppServices::create(std::move(o)));
        grid = std::make_unique<ui::CatalogListModel>(app->catalog());
        const QJsonObject demo = server->line.value("demo").toObject();
        pin = demo.value("pin").toString();
        if (!runTask(app->session().login(demo.value("email").toString(), demo.value("password").toString())))
            throw std::runtime_error("sign-in failed");
        QElapsedTimer t;
        t.start();
        if (!runTask(app->session().unlock(demo.value("pin").toString())))
            throw std::runtime_error("unlock failed");
        waitFor([&] { return app->ready(); });
        unlockToReadyMs = t.elapsed();
        waitFor([&] { return app->ready() && app->device().registered() && app->catalogSync().lastSync() && !app->syncing(); });
        unlockToSyncedMs = t.elapsed();

        // The supermarket's shelves.
        addProducts(app->api(), kProducts);
        printReceiptsTo(app->printer(), printer);
    }

    QString tenant() const { return *app->catalogSync().tenantId(); }

    // The program started again over a data folder, with this device's keyring.
    std::unique_ptr<AppServices> restartedAt(const QString &dir)
    {
        QFile ca(caPath);
        if (!ca.open(QIODevice::ReadOnly))
            throw std::runtime_error("no CA file");
        AppServicesOptions o;
        o.dataDir = dir;
        o.apiBase = apiBase;
        o.extraCa = QSslCertificate::fromData(ca.readAll());
        auto keyring = std::make_unique<MemorySecretBackend>();
        keyring->values = secrets->values;
        o.secrets = std::move(keyring);
        o.notifier = std::make_unique<NoNotifications>();
        return runTask(AppServices::create(std::move(o)));
    }

    CheckoutInput cart() const
    {
        CheckoutInput in;
        const ProductList &products = app->catalog().products();
        for (int i = 0; i < 2 && i < products.size(); ++i) {
            CartLine l;
            l.productId = products[i * 7919 % products.size()].id;
            l.name = products[i * 7919 % products.size()].displayName;
            l.base = products[i * 7919 % products.size()].unit();
            l.unit = l.base;
            l.qty = 1;
            in.lines.append(l);
        }
        in.paymentMethod = PaymentMethod::cash;
        in.orderType = OrderType::takeaway;
        in.branchId = app->branchId();
        return in;
    }

    // One cash checkout (exact, no change) as the selling screen runs it, up to the receipt: the sale
    // is made once its number, its row and its stock lines are on disk. The ledger's own figures leave
    // the stock lines out (`stock` false).
    Sale checkout(SalesService &sales, bool stock = true)
    {
        DeviceService::Reservation taken = app->device().reserveSeq();
        std::optional<QCoro::Task<>> numberSaved(std::move(taken.saved));
        CheckoutInput in = cart();
        if (stock)
            for (const CartLine &l : std::as_const(in.lines))
                if (const ProductRef p = app->catalog().productRows().value(l.productId); p && p->trackInventory)
                    in.stock.append({l.productId, l.qty});
        return runTask(sales.create(*app->device().id(), in, taken.number, app->business().seller(),
                                    std::move(numberSaved)));
    }
};

Till *till = nullptr;

void report(benchmark::State &state, double stallMs)
{
    state.counters["stall_ms"] = stallMs;
}

// The longest stall of a step, once the till's grid has followed what the step changed.
double settled(Heartbeat &beat)
{
    waitFor([] { return till->grid->current(); });
    return beat.longestMs();
}

void BM_fullSync(benchmark::State &state)
{
    double worst = 0;
    for (auto _ : state) {
        Heartbeat beat;
        if (!runTask(till->app->catalogSync().sync(till->app->branchId(), true), 300000))
            state.SkipWithError("sync failed");
        worst = std::max(worst, settled(beat));
    }
    report(state, worst);
    state.counters["products"] = double(till->app->catalog().products().size());
}
BENCHMARK(BM_fullSync)->Iterations(2)->Unit(benchmark::kMillisecond);

// Resident memory once the till holds the 50,000 products, idle: in this process (after the syncs), and in
// a fresh one that loads the tenant's documents as an unlock after a restart does.
void BM_idleMemoryAfterUnlock(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.counters["rss_mb"] = residentMb();
        state.counters["products"] = double(till->app->catalog().products().size());
        QProcess fresh;
        fresh.start(QCoreApplication::applicationFilePath(), {"--footprint", till->app->store().dir(), till->tenant()});
        if (!fresh.waitForFinished(120000))
            state.SkipWithError("footprint run did not finish");
        state.counters["fresh_rss_mb"] = QString::fromUtf8(fresh.readAllStandardOutput()).trimmed().toDouble();
    }
}
BENCHMARK(BM_idleMemoryAfterUnlock)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_deltaOf3(benchmark::State &state)
{
    const ProductList products = till->app->catalog().products();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 3; ++i) {
            QJsonObject price;
            price.insert("base_price", 10 + round + i);
            runTask(till->app->api().update(u"products"_s, price,
                                            {{u"id"_s, u"eq."_s + products[i * 1000 + round].id}}));
        }
        ++round;
        state.ResumeTiming();
        Heartbeat beat;
        if (!runTask(till->app->catalogSync().sync(till->app->branchId())))
            state.SkipWithError("sync failed");
        report(state, settled(beat));
    }
}
BENCHMARK(BM_deltaOf3)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_emptyDelta(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 before = bytesWritten();
        Heartbeat beat;
        if (!runTask(till->app->catalogSync().sync(till->app->branchId())))
            state.SkipWithError("sync failed");
        report(state, settled(beat));
        state.counters["bytes_written"] = double(bytesWritten() - before);
    }
}
BENCHMARK(BM_emptyDelta)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_catalogLoad(benchmark::State &state)
{
    for (auto _ : state) {
        testing_support::CatalogSet catalog(&till->app->api(), &till->app->store());
        Heartbeat beat;
        runTask(catalog.sync.load(till->tenant()), 120000);
        waitFor([&] { return !catalog.sync.listing(); });
        report(state, beat.longestMs());
        state.counters["products"] = double(catalog.products.products().size());
    }
}
BENCHMARK(BM_catalogLoad)->Iterations(3)->Unit(benchmark::kMillisecond);

// The till's data folder as a restart finds it, with only the first `products` products stored.
void copyDataWith(const QString &from, const QString &to, const QString &tenant, int products)
{
    for (const QFileInfo &f : QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!QFile::copy(f.absoluteFilePath(), to + QLatin1Char('/') + f.fileName()))
            throw std::runtime_error("copy failed");
    const std::unique_ptr<SqlConnection> c = SqlConnection::open(CatalogDb::fileOf(to, tenant), true);
    if (!c)
        throw std::runtime_error("no catalogue");
    SqlStatement trim(c->handle(), "DELETE FROM products WHERE rowid NOT IN (SELECT rowid FROM products LIMIT ?)");
    trim.bind(1, qint64(products));
    if (!trim.run())
        throw std::runtime_error("trim failed");
}

// An unlock after a restart with the catalogue already stored on the device: until the till sells (the
// tenant loaded, the grid showing products, a shown product found by its barcode) and until the grid
// shows every stored product.
void BM_unlockStored(benchmark::State &state)
{
    const int products = int(state.range(0));
    if (till->app->catalog().productRows().size() < kProducts &&
        !runTask(till->app->catalogSync().sync(till->app->branchId(), true), 300000))
        state.SkipWithError("sync failed");
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir copy;
        copyDataWith(till->app->store().dir(), copy.path(), till->tenant(), products);
        std::unique_ptr<AppServices> app = till->restartedAt(copy.path());
        const ui::CatalogListModel grid(app->catalog());
        state.ResumeTiming();
        Heartbeat beat;
        QElapsedTimer t;
        t.start();
        if (!runTask(app->session().unlock(till->pin), 120000))
            state.SkipWithError("unlock failed");
        // The PIN's check and the session's own steps, before the tenant's data is read.
        state.counters["unlock_call_ms"] = double(t.elapsed());
        waitFor([&] {
            if (!app->ready() || grid.rowCount() == 0)
                return false;
            const Product &shown = grid.product(grid.rowCount() - 1);
            return !shown.barcode || app->catalog().byBarcode(*shown.barcode).has_value();
        });
        state.counters["unlock_to_till_ms"] = double(t.elapsed());
        waitFor([&] { return grid.current() && grid.rowCount() == app->catalog().products().size() &&
                             app->catalog().productRows().size() >= products; });
        state.counters["unlock_to_all_rows_ms"] = double(t.elapsed());
        state.counters["stall_ms"] = beat.longestMs();
        state.counters["products"] = double(app->catalog().productRows().size());
        state.PauseTiming();
        waitFor([&] { return !app->syncing() && !app->catalogSync().syncing(); });
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_unlockStored)->Arg(1000)->Arg(kProducts)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_oneSale(benchmark::State &state)
{
    for (auto _ : state) {
        Heartbeat beat;
        const Sale sale = till->checkout(till->app->sales());
        runTask(till->app->sales().upload(sale, std::chrono::milliseconds(6000)));
        report(state, settled(beat));
    }
}
BENCHMARK(BM_oneSale)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_receiptPrint(benchmark::State &state)
{
    const Sale sale = till->app->sales().sales().first();
    for (auto _ : state) {
        const std::size_t jobs = till->printer.done.size();
        Heartbeat beat;
        if (!runTask(till->app->printer().printReceipt(ReceiptDoc::fromSale(sale), till->app->business().seller())))
            state.SkipWithError("receipt did not print");
        waitFor([&] { return till->printer.done.size() > jobs; });
        report(state, beat.longestMs());
    }
}
BENCHMARK(BM_receiptPrint)->Iterations(5)->Unit(benchmark::kMillisecond);

// Offline, cash, exact: the checkout to the receipt's last byte, against the time the printer needs for
// the receipt at 250 mm/s (8 dots a millimetre).
void BM_checkoutToLastByteOffline(benchmark::State &state)
{
    QTemporaryDir dir;
    Api offline(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    SalesService sales(&offline, store.get());
    runTask(sales.load(till->tenant()));
    std::vector<double> ratios, totals;
    for (auto _ : state) {
        const std::size_t jobs = till->printer.done.size();
        const auto start = Steady::now();
        // The receipt starts once the sale is on disk, as the checkout does.
        const Sale made = till->checkout(sales, true);
        if (!runTask(till->app->printer().printReceipt(ReceiptDoc::fromSale(made), till->app->business().seller())))
            state.SkipWithError("receipt did not print");
        waitFor([&] { return till->printer.done.size() > jobs; });
        const double ms = std::chrono::duration<double, std::milli>(till->printer.done.back() - start).count();
        const double printMs = till->printer.rows.back() / 8.0 / 250.0 * 1000.0;
        totals.push_back(ms);
        ratios.push_back(ms / printMs * 100.0);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(totals.begin(), totals.end());
    std::sort(ratios.begin(), ratios.end());
    state.counters["median_ms"] = totals[totals.size() / 2];
    state.counters["pct_of_print"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_checkoutToLastByteOffline)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);


// A ledger of `queued` queued sales; then one more sale: the UI stall and the ledger's bytes written for it.
void BM_appendAtQueued(benchmark::State &state)
{
    QTemporaryDir dir;
    Api offline(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    {
        SalesService seed(&offline, store.get());
        runTask(seed.load(u"t"_s));
        const Sale one = till->checkout(seed, false);
        QJsonArray doc;
        for (int i = 0; i < state.range(0); ++i) {
            QJsonObject m = one.toJson();
            m.insert("id", u"s%1"_s.arg(i));
            doc.append(m);
        }
        runTask(store->write(u"sales_t"_s, doc));
    }
    SalesService sales(&offline, store.get());
    runTask(sales.load(u"t"_s), 120000);
    till->checkout(sales, false); // one sale before the figures: the ledger's file is open and checked by then
    double worst = 0;
    qint64 bytes = 0;
    int n = 0;
    for (auto _ : state) {
        const qint64 before = bytesWritten();
        Heartbeat beat;
        till->checkout(sales, false);
        worst = std::max(worst, beat.longestMs());
        bytes += bytesWritten() - before;
        ++n;
    }
    state.counters["stall_ms"] = worst;
    state.counters["bytes_per_sale"] = double(bytes) / n;
}
BENCHMARK(BM_appendAtQueued)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);

// A day of 2,000 offline sales, then the upload once back online: the ledger's writes and the time.
void BM_offlineDayThenUpload(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        Api offline(u"https://127.0.0.1:9/api/db"_s);
        const auto store = LocalStore::openAt(dir.path());
        const qint64 before = bytesWritten();
        QElapsedTimer t;
        t.start();
        {
            SalesService sales(&offline, store.get());
            runTask(sales.load(till->tenant()));
            for (int i = 0; i < 2000; ++i)
                till->checkout(sales, false);
        }
        const double dayMs = t.elapsed();
        const qint64 dayBytes = bytesWritten() - before;
        t.restart();
        SalesService online(&till->app->api(), store.get());
        runTask(online.load(till->tenant()), 120000);
        while (online.pendingCount() > 0)
            runTask(online.flush(), 1800000);
        runTask(store->write(u"flush"_s, QJsonObject()));
        state.counters["day_ms"] = dayMs;
        state.counters["day_mb"] = dayBytes / 1e6;
        state.counters["upload_ms"] = double(t.elapsed());
        state.counters["upload_mb"] = (bytesWritten() - before - dayBytes) / 1e6;
    }
}
BENCHMARK(BM_offlineDayThenUpload)->Iterations(1)->Unit(benchmark::kMillisecond);

// The back office taking sales from 8 tills at once, 150 each, with `range(0)` orders stored before.
void BM_submitSale8Clients(benchmark::State &state)
{
    const int stored = int(state.range(0));
    Server server({"--seed-orders", QString::number(stored)});
    const QString base = u"https://127.0.0.1:%1/api/db"_s.arg(server.line.value("port").toInt());
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(server.line.value("ca").toString());
    const QJsonObject demo = server.line.value("demo").toObject();
    Api login(base, ca);
    const QJsonValue signedIn = runTask(login.callFunction(u"auth-login"_s,
                                                 {{"email", demo.value("email")}, {"password", demo.value("password")},
                                                  {"device_id", "bench-till-0123456789abcdef"}},
                                                 false));
    const QString token = signedIn.toObject().value("access_token").toString();

    QTemporaryDir dir;
    Api offline(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir.path());
    SalesService ledger(&offline, store.get());
    runTask(ledger.load(u"t"_s));
    const QJsonObject sale = till->checkout(ledger, false).submitPayload();

    constexpr int kClients = 8, kEach = 150;
    std::vector<std::unique_ptr<Api>> clients;
    for (int c = 0; c < kClients; ++c) {
        auto api = std::make_unique<Api>(base, ca);
        api->setTokenProvider([token]() -> QCoro::Task<std::optional<QString>> {
            const QString t = token;
            co_return t;
        });
        clients.push_back(std::move(api));
    }
    for (auto _ : state) {
        int done = 0, failed = 0;
        const auto start = Steady::now();
        std::vector<QCoro::Task<>> running;
        for (int c = 0; c < kClients; ++c)
            running.push_back([](Api *api, QJsonObject sale, int c, int *done, int *failed) -> QCoro::Task<> {
                for (int i = 0; i < kEach; ++i) {
                    sale.insert("id", u"bench-%1-%2"_s.arg(c).arg(i));
                    QJsonObject params;
                    params.insert("p", sale);
                    try {
                        co_await api->rpc(u"app_submit_sale"_s, params, std::chrono::milliseconds(60000));
                    } catch (...) {
                        ++*failed;
                    }
                    ++*done;
                }
            }(clients[c].get(), sale, c, &done, &failed));
        waitFor([&] { return done == kClients * kEach; }, 600000);
        const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["requests_per_s"] = done / seconds;
        state.counters["failed"] = failed;
    }
}
BENCHMARK(BM_submitSale8Clients)->Arg(0)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_unlock(benchmark::State &state)
{
    for (auto _ : state) {
        state.counters["unlock_to_ready_ms"] = till->unlockToReadyMs;
        state.counters["unlock_to_synced_ms"] = till->unlockToSyncedMs;
    }
}
BENCHMARK(BM_unlock)->Iterations(1);

} // namespace

// The footprint run: the catalogue and the ledger loaded from the data folder, then 2 s idle; prints the
// resident size in MB.
int footprint(const QString &dir, const QString &tenant)
{
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const auto store = LocalStore::openAt(dir);
    testing_support::CatalogSet catalog(&api, store.get());
    SalesService sales(&api, store.get());
    runTask(catalog.sync.load(tenant), 120000);
    runTask(sales.load(tenant), 120000);
    // The selling screen's grid, as after an unlock.
    const ui::CatalogListModel grid(catalog.products);
    waitFor([&] { return !catalog.sync.listing() && grid.current(); });
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("%.1f\n", residentMb());
    return grid.rowCount() == 0 ? 1 : 0;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--footprint")
        return footprint(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    Till t;
    till = &t;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
