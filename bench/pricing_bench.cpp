// docTotals runs on every rebuild of the cart panel, so it must stay far below a frame.
#include "core/pricing.h"

#include <benchmark/benchmark.h>

namespace {

// A cart of n lines over four VAT groups, with exclusive and inclusive prices.
QList<PriceLine> cart(int n)
{
    static const char *cats[] = {"S", "S", "Z", "E", "O"};
    QList<PriceLine> lines;
    for (int i = 0; i < n; ++i) {
        const double price = 1.0 + (i * 37 % 5000) / 100.0;
        lines.append({1 + i % 4, unitPrice(price, i % 2 == 0, vatCategoryOf(QString::fromLatin1(cats[i % 5]), std::nullopt), std::nullopt)});
    }
    return lines;
}

void BM_docTotals(benchmark::State &state)
{
    const QList<PriceLine> lines = cart(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(docTotals(lines, 3.50));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_docTotals)->Arg(1)->Arg(20)->Arg(200);

} // namespace

BENCHMARK_MAIN();
