// A till that only flushes its queue, for the kill-and-restart test: it prints "synced <n>" each time
// another sale is synced, and flushes again until nothing is pending.
// Arguments: server base, CA file, access token, data folder, tenant id.
#include "core/api.h"
#include "core/store.h"
#include "services/sales_service.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> run(SalesService &sales, QString tenant)
{
    co_await sales.load(tenant);
    while (sales.pendingCount() > 0)
        co_await sales.flush();
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: sales_flush_child <base> <ca-file> <token> <data-dir> <tenant>\n");
        return 2;
    }
    Api api(args[1], QSslCertificate::fromPath(args[2]));
    const QString token = args[3];
    api.setTokenProvider([token]() -> QCoro::Task<std::optional<QString>> {
        const QString t = token;
        co_return t;
    });
    api.setDeviceId(u"till-token-0123456789abcd"_s);
    const std::unique_ptr<LocalStore> store = LocalStore::openAt(args[4]);
    SalesService sales(&api, store.get());
    int synced = 0;
    QObject::connect(&sales, &SalesService::changed, [&] {
        int n = 0;
        for (const Sale &s : sales.sales())
            if (s.status() == SaleStatus::synced)
                ++n;
        if (n != synced) {
            synced = n;
            std::printf("synced %d\n", n);
            std::fflush(stdout);
        }
    });
    QTimer::singleShot(0, [&] { run(sales, args[5]); });
    return app.exec();
}
