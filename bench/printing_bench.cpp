// A receipt must be drawn and encoded in a small fraction of the time the printer needs to print it:
// a 250 mm/s printer at 8 dots/mm prints 2000 rows a second.
#include "data/seller.h"
#include "printing/escpos.h"
#include "printing/receipt_doc.h"
#include "printing/receipt_render.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// A double, so the division in report() keeps its fraction: 1500 rows give 0.75 s, where integers
// would give 0.
constexpr double rowsPerSecond = 250 * 8;

Seller seller()
{
    Seller s;
    s.name = u"مقهى الورد"_s;
    s.vatNumber = u"310123456700003"_s;
    s.address = u"الرياض، حي العليا، شارع التحلية"_s;
    s.phone = u"0501234567"_s;
    return s;
}

// The content is fixed, including the issue time, so runs of the benchmarks draw the same receipt
// and their times can be compared.
ReceiptDoc receipt30()
{
    ReceiptDoc d;
    d.number = u"INV-D01-000123"_s;
    d.issuedAt = QDateTime(QDate(2025, 3, 6), QTime(21, 30), Qt::UTC);
    d.orderType = u"dine_in"_s;
    d.dailyOrderNumber = 17;
    d.cashierName = u"سارة"_s;
    const char *names[] = {"قهوة عربية", "شاي بالنعناع", "كرواسون بالزعتر", "عصير برتقال طازج", "كيكة التمر"};
    for (int i = 0; i < 30; ++i) {
        ReceiptItem item;
        item.name = QString::fromUtf8(names[i % 5]);
        item.quantity = 1 + i % 3;
        item.price = 5 + i;
        item.total = item.quantity * item.price;
        item.vatCategory = i % 7 == 0 ? VatCategory::zero : VatCategory::standard;
        d.items.append(item);
        d.total += item.total;
    }
    d.subtotal = d.total / 1.15;
    d.vat = d.total - d.subtotal;
    d.paymentMethod = u"cash"_s;
    d.amountPaid = 1000;
    d.changeDue = 1000 - d.total;
    d.qr = u"AQ/Zhdmh2YkgYWzZiNix2K8CDzMxMDEyMzQ1NjcwMDAwMwMYMjAyNS0wMy0wNlQyMTozMDowMC4wMDBaBAc0NzI1LjAwBQY2MTYuMzA="_s;
    d.issuedOffline = true;
    return d;
}

// Takes the seconds summed over all iterations but the rows of a single image, so only the time is
// divided by the iteration count. With 2000 rows, printing takes 1 s, and 20 ms of work per
// iteration gives a ratio_pct of 2. Rows must be above zero, as printing is the divisor.
void report(benchmark::State &state, double seconds, int rows)
{
    const double each = seconds / double(state.iterations());
    const double printing = rows / rowsPerSecond;
    state.counters["rows"] = rows;
    state.counters["work_ms"] = each * 1000;
    state.counters["print_ms"] = printing * 1000;
    state.counters["ratio_pct"] = 100 * each / printing;
}

void BM_renderReceipt(benchmark::State &state)
{
    const ReceiptDoc doc = receipt30();
    const Seller s = seller();
    int rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QImage img = drawReceipt(doc, s, int(state.range(0)), std::nullopt);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The height is known only after drawing. Each iteration draws the same receipt, so the
        // last height holds for them all.
        rows = img.height();
        benchmark::DoNotOptimize(img.constBits());
    }
    report(state, seconds, rows);
}
BENCHMARK(BM_renderReceipt)->Arg(576)->Arg(384)->Unit(benchmark::kMillisecond);

// The image is drawn once before the loop, so the seconds cover encoding alone.
void BM_escposFromImage(benchmark::State &state)
{
    const QImage img = drawReceipt(receipt30(), seller(), int(state.range(0)), std::nullopt);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray job = escposFromImage(img, true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(job.constData());
    }
    report(state, seconds, img.height());
}
BENCHMARK(BM_escposFromImage)->Arg(576)->Arg(384)->Unit(benchmark::kMillisecond);

// Both steps of one print, against the goal of 5 % of the printing time.
void BM_renderAndEncode(benchmark::State &state)
{
    const ReceiptDoc doc = receipt30();
    const Seller s = seller();
    int rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        // One interval spans both calls, so ratio_pct compares directly with the goal: for 2000
        // rows, 5 % is 50 ms.
        const auto start = std::chrono::steady_clock::now();
        const QImage img = drawReceipt(doc, s, int(state.range(0)), std::nullopt);
        const QByteArray job = escposFromImage(img, false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows = img.height();
        benchmark::DoNotOptimize(job.constData());
    }
    report(state, seconds, rows);
}
BENCHMARK(BM_renderAndEncode)->Arg(576)->Arg(384)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this is constructed, so the variable must be set before
    // it. A platform chosen by the caller is kept.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
