// The phase-1 QR text is built once per checkout.
#include "core/zatca_qr.h"

#include <benchmark/benchmark.h>

namespace {

void BM_phase1Qr(benchmark::State &state)
{
    const QString seller = QStringLiteral("مؤسسة النخيل للتجارة");
    const QDateTime issued(QDate(2025, 3, 7), QTime(12, 5, 3, 42), Qt::OffsetFromUTC, 3 * 3600);
    for (auto _ : state)
        benchmark::DoNotOptimize(phase1Qr(seller, QStringLiteral("310122393500003"), issued, 1234.5, 161.02));
}
BENCHMARK(BM_phase1Qr);

} // namespace

BENCHMARK_MAIN();
