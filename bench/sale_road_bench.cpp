// The cashier's wait for one sale: from the checkout to the last byte of the receipt at a network printer
// on loopback, through the whole application services against the development back office; and the same
// with the server unreachable (the sale queues and prints at once).
#include "app/app_services.h"
#include "app/checkout.h"
#include "bench_support.h"
#include "core/api.h"
#include "core/pricing.h"
#include "printing/printer_service.h"
#include "printing/receipt_doc.h"
#include "services/catalog_sync.h"
#include "services/product_catalog.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/escpos_decoder.h"
#include "support/memory_secret_backend.h"
#include "support/run_task.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace bench_support;

struct Till {
    std::unique_ptr<Server> server;
    QTemporaryDir data;
    Printer printer;
    std::unique_ptr<AppServices> app;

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
        o.secrets = std::make_unique<MemorySecretBackend>();
        o.notifier = std::make_unique<NoNotifications>();
        app = testing_support::runTask(AppServices::create(std::move(o)));
        const QJsonObject demo = server->line.value("demo").toObject();
        if (!testing_support::runTask(app->session().login(demo.value("email").toString(), demo.value("password").toString())))
            throw std::runtime_error("sign-in failed");
        if (!testing_support::runTask(app->session().unlock(demo.value("pin").toString())))
            throw std::runtime_error("unlock failed");
        waitFor([&] { return app->ready() && app->device().registered() && app->catalogSync().lastSync() && !app->syncing(); });

        printReceiptsTo(app->printer(), printer);
    }

    CheckoutInput cart() const
    {
        CheckoutInput in;
        const ProductList &products = app->catalog().products();
        for (int i = 0; i < 4 && i < products.size(); ++i) {
            CartLine l;
            l.productId = products[i].id;
            l.name = products[i].displayName;
            l.base = products[i].unit();
            l.unit = l.base;
            l.qty = 1 + i % 2;
            in.lines.append(l);
        }
        in.paymentMethod = PaymentMethod::cash;
        in.discount = 2;
        in.discountType = DiscountType::amount;
        // Cash, the exact amount: what an empty field in the cash sheet records.
        QList<PriceLine> priced;
        for (const CartLine &l : std::as_const(in.lines))
            priced.append(PriceLine{l.qty, l.unit});
        in.amountPaid = docTotals(priced, in.discount).total;
        in.orderType = OrderType::takeaway;
        in.branchId = app->branchId();
        return in;
    }

    // One checkout as the selling screen runs it once the cash is taken; the time until the receipt's last
    // byte arrived.
    double sale()
    {
        const std::size_t jobs = printer.done.size();
        const Steady::time_point start = Steady::now();
        const Checkout::Result done = testing_support::runTask(Checkout(*app).run(cart()));
        if (!done.sale || !done.messages.isEmpty())
            throw std::runtime_error("the sale did not print: " + done.messages.join(u"; "_s).toStdString());
        waitFor([&] { return printer.done.size() > jobs; });
        return std::chrono::duration<double>(printer.done.back() - start).count();
    }
};

Till *till = nullptr;

void measure(benchmark::State &state)
{
    std::vector<double> seconds;
    for (auto _ : state) {
        seconds.push_back(till->sale());
        state.SetIterationTime(seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    state.counters["median_ms"] = median * 1000;
    state.counters["max_ms"] = seconds.back() * 1000;
    // The paper the receipt takes at 8 dots a millimetre, and the time a 250 mm/s head needs for it.
    const testing_support::EscposJob job = testing_support::decodeEscpos(till->printer.last);
    if (!job.valid) {
        state.SkipWithError("the receipt job does not decode");
        return;
    }
    const double printSeconds = job.image.height() / 8.0 / 250.0;
    state.counters["print_ms"] = printSeconds * 1000;
    state.counters["median_per_print"] = median / printSeconds;
}

void BM_saleToReceiptOnline(benchmark::State &state)
{
    till->sale(); // warm: connections, fonts
    measure(state);
    if (till->app->sales().pendingCount() != 0)
        state.SkipWithError("sales stayed queued");
}
BENCHMARK(BM_saleToReceiptOnline)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_saleToReceiptServerUnreachable(benchmark::State &state)
{
    till->server->stop();
    till->sale(); // the one that finds the server gone
    measure(state);
    if (till->app->connectivity().online())
        state.SkipWithError("still online");
}
BENCHMARK(BM_saleToReceiptServerUnreachable)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    Till t;
    till = &t;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
