// The phase-1 QR text is built once per checkout.
#include "core/zatca_qr.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void BM_phase1Qr(benchmark::State &state)
{
    const QString seller = u"مؤسسة النخيل للتجارة"_s;
    const QDateTime issued(QDate(2025, 3, 7), QTime(12, 5, 3, 42), Qt::OffsetFromUTC, 3 * 3600);
    for (auto _ : state)
        benchmark::DoNotOptimize(phase1Qr(seller, u"310122393500003"_s, issued, 1234.5, 161.02));
}
BENCHMARK(BM_phase1Qr);

} // namespace

BENCHMARK_MAIN();
