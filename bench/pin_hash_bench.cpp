// A PIN hash takes noticeable time, so unlocking hashes on a worker: how long one hash takes, and the
// longest gap between two beats of a 1 ms timer on the event loop while one background hash runs (what
// the operator would see as a frozen PIN pad).
#include "core/pin_hash.h"

#include <QTimer>
#include "support/run_task.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

using Steady = std::chrono::steady_clock;

void BM_hashPin(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(hashPin(u"4321"_s));
}
BENCHMARK(BM_hashPin)->Unit(benchmark::kMillisecond);

void BM_backgroundHashStall(benchmark::State &state)
{
    double worst = 0;
    for (auto _ : state) {
        Steady::time_point last = Steady::now();
        Steady::duration longest{};
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Steady::now();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        benchmark::DoNotOptimize(testing_support::runTask(hashPinInBackground(u"4321"_s)));
        longest = std::max(longest, Steady::now() - last);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(longest).count());
    }
    state.counters["stall_ms"] = worst;
}
BENCHMARK(BM_backgroundHashStall)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
