// A till that makes one sale on a long queue and says so, for the test that kills it right then: it prints
// "created <id>" once `create` has returned, then waits to be killed. With "load" after the arguments it
// only loads the ledger (moving a former document in) and prints "loaded <n>".
// Arguments: data folder, tenant id [, load].
#include "core/api.h"
#include "core/store.h"
#include "sale_checkout.h"
#include "services/sales_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> run(SalesService &sales, QString tenant, bool loadOnly)
{
    co_await sales.load(tenant);
    if (loadOnly) {
        std::printf("loaded %d\n", int(sales.sales().size()));
        std::fflush(stdout);
        co_return;
    }
    const Sale sale = co_await sales.create(u"dev-1"_s, checkout(u"b1"_s),
                                            {u"INV-D01-999999"_s, 999999}, testSeller());
    std::printf("created %s\n", qPrintable(sale.id()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && !(args.size() == 4 && args[3] == u"load"_s)) {
        std::fprintf(stderr, "usage: sales_create_child <data-dir> <tenant> [load]\n");
        return 2;
    }
    Api api(u"https://127.0.0.1:9/api/db"_s);
    const std::unique_ptr<LocalStore> store = LocalStore::openAt(args[1]);
    SalesService sales(&api, store.get());
    QTimer::singleShot(0, [&] { run(sales, args[2], args.size() == 4); });
    return app.exec();
}
