// A till that makes one sale on a long queue and says so, for the test that kills it right then: it prints
// "created <id>" once `create` has returned, then waits to be killed. With "load" after the arguments it
// only loads the ledger (moving a former document in) and prints "loaded <n>"; with "many" it makes
// sales one after another, each taking stock, until it is killed.
// Arguments: data folder, tenant id [, load | many].
#include "core/api.h"
#include "core/store.h"
#include "sale_checkout.h"
#include "services/sales_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> run(SalesService &sales, QString tenant, QString mode)
{
    co_await sales.load(tenant);
    if (mode == u"load"_s) {
        std::printf("loaded %d\n", int(sales.sales().size()));
        std::fflush(stdout);
        co_return;
    }
    for (int seq = 999999 - int(sales.sales().size());; --seq) {
        // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
        CheckoutInput in = stockedCheckout(u"b1"_s);
        InvoiceNumber number{u"INV-D01-%1"_s.arg(seq), seq};
        QCoro::Task<Sale> made = sales.create(u"dev-1"_s, std::move(in), std::move(number), testSeller());
        const Sale sale = co_await made;
        std::printf("created %s\n", qPrintable(sale.id()));
        std::fflush(stdout);
        if (mode != u"many"_s)
            co_return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && !(args.size() == 4 && (args[3] == u"load"_s || args[3] == u"many"_s))) {
        std::fprintf(stderr, "usage: sales_create_child <data-dir> <tenant> [load | many]\n");
        return 2;
    }
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const std::unique_ptr<LocalStore> store = LocalStore::openAt(args[1]);
    SalesService sales(&api, store.get());
    QTimer::singleShot(0, [&] { run(sales, args[2], args.value(3)); });
    return app.exec();
}
