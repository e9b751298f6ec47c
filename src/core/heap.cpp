#include "core/heap.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <atomic>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap {

namespace {

// The values being let go on workers: the heap is trimmed once, after the last of a burst.
std::atomic<int> inFlight{0};
// How long nothing must ask for a trim before it runs.
constexpr int kQuietMs = 1000;

} // namespace

void detail::freeing()
{
    inFlight.fetch_add(1);
}

void detail::freed()
{
    if (inFlight.fetch_sub(1) == 1)
        trim();
}

void trimWhenQuiet()
{
    static QPointer<QTimer> quiet;
    if (!quiet) {
        quiet = new QTimer(QCoreApplication::instance());
        quiet->setSingleShot(true);
        quiet->setInterval(kQuietMs);
        QObject::connect(quiet, &QTimer::timeout, [] { (void)QtConcurrent::run(&trim); });
    }
    quiet->start();
}

void configure()
{
#if defined(__GLIBC__)
    // Blocks from this size are mapped on their own; an arena hands back what it has free at its top beyond it.
    constexpr int threshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, threshold);
    mallopt(M_TRIM_THRESHOLD, threshold);
#endif
}

void trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace heap
