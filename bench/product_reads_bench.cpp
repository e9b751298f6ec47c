// The development back office with a supermarket's 50,000 products: the reads a till makes of them (one
// barcode, the delta since a moment, one page in shelf order) must stay on their indexes.
#include "support/backoffice_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 50000;

std::string get(testing_support::BackOfficeProcess &bo, const QString &token, const QList<std::pair<const char *, QString>> &params)
{
    QString q;
    for (const auto &[k, v] : params)
        q += (q.isEmpty() ? u""_s : u"&"_s) + QString::fromLatin1(k) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
    const auto r = bo.request("GET", ("/rest/v1/products?" + q).toStdString(), QJsonValue::Undefined, token);
    if (r.status != 200)
        throw std::runtime_error("read failed: " + r.raw.toStdString());
    return r.raw.toStdString();
}

// A tenant of its own with the products, two of them changed after `mark`.
struct Shop {
    Shop()
    {
        const auto t = bo.createTenant();
        token = bo.signIn(t.email, t.password).access;
        // In bodies of 10,000 rows: one of all 50,000 would be above the server's body limit.
        for (int from = 0; from < kProducts; from += 10000) {
            QJsonArray rows;
            for (int i = from; i < from + 10000; ++i)
                rows.append(QJsonObject{{"name", u"صنف %1"_s.arg(i)}, {"barcode", u"B%1"_s.arg(i)},
                                        {"base_price", i % 100}, {"sort_order", i}});
            if (bo.request("POST", "/rest/v1/products", rows, token).status != 201)
                throw std::runtime_error("insert failed");
        }
        mark = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        if (bo.request("PATCH", "/rest/v1/products?barcode=in.(B7,B49999)", QJsonObject{{"base_price", 1}}, token).status != 204)
            throw std::runtime_error("update failed");
    }

    testing_support::BackOfficeProcess bo;
    QString token;
    QString mark;
};

Shop *shop = nullptr;

void BM_productByBarcode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(get(shop->bo, shop->token, {{"select", u"id,name"_s}, {"barcode", u"eq.B31337"_s}}));
}
BENCHMARK(BM_productByBarcode)->Unit(benchmark::kMillisecond);

void BM_productDeltaOf2(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(get(shop->bo, shop->token, {{"select", u"barcode"_s}, {"updated_at", u"gt."_s + shop->mark},
                                                             {"order", u"barcode.asc"_s}}));
}
BENCHMARK(BM_productDeltaOf2)->Unit(benchmark::kMillisecond);

void BM_productPageOf100(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(get(shop->bo, shop->token, {{"select", u"id"_s}, {"order", u"sort_order.desc"_s}, {"limit", u"100"_s}}));
}
BENCHMARK(BM_productPageOf100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Shop s;
    shop = &s;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
