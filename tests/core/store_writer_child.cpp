// Rewrites one document with distinct values until killed; prints a line after the first write lands.
#include "core/store.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QCoroTask>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
QCoro::Task<> loop(LocalStore *store, int round)
{
    for (int n = 1;; ++n) {
        QJsonArray items;
        for (int i = 0; i < 200; ++i)
            items.append(QJsonObject{{"n", n}, {"name", u"صنف رقم %1"_s.arg(i)}});
        // Built outside the co_await: GCC 12 cannot keep braced literals alive across a suspension.
        const QJsonObject doc{{"n", n}, {"round", round}, {"items", items}};
        co_await store->write(u"ledger"_s, doc);
        if (n == 1) {
            std::puts("written");
            std::fflush(stdout);
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    auto store = LocalStore::openAt(QString::fromLocal8Bit(argv[1]));
    const int round = atoi(argv[2]);
    QTimer::singleShot(0, [&] { loop(store.get(), round); });
    return app.exec();
}
