#include "core/heap.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QThreadPool>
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
// The trim holds alive (main thread only).
int holds = 0;

} // namespace

void detail::freeing()
{
    inFlight.fetch_add(1);
}

void detail::freed()
{
    if (inFlight.fetch_sub(1) != 1)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &trimWhenQuiet, Qt::QueuedConnection);
    else
        trim();
}

namespace {

// Holds a trim back while the operator works: a key, a tap or a click starts the quiet wait again.
class Quiet : public QTimer {
public:
    explicit Quiet(QObject *parent) : QTimer(parent)
    {
        setSingleShot(true);
        setInterval(kQuietMs);
        connect(this, &QTimer::timeout, this, [this] {
            if (holds > 0)
                _held = true;
            else
                (void)QtConcurrent::run(&trim);
        });
        parent->installEventFilter(this);
    }
    // The last hold went: a trim held back waits for a quiet second from now.
    void released()
    {
        if (std::exchange(_held, false))
            start();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            if (isActive())
                start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool _held = false;
};

QPointer<Quiet> quiet;

} // namespace

void trimWhenQuiet()
{
    if (!quiet)
        quiet = new Quiet(QCoreApplication::instance());
    quiet->start();
}

TrimHold::TrimHold()
{
    ++holds;
}

TrimHold::~TrimHold()
{
    if (--holds == 0 && quiet)
        quiet->released();
}

QThreadPool *cataloguePool()
{
    // Owned by the application, so its thread is joined when the application goes, not among the program's
    // statics (on Windows, a library's statics are let go under the loader's lock, where a join never ends).
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
    }
    return pool;
}

void configure()
{
#if defined(__GLIBC__)
    // Blocks from this size are mapped on their own; an arena hands back what it has free at its top beyond it.
    constexpr int threshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, threshold);
    mallopt(M_TRIM_THRESHOLD, threshold);
    // Small blocks freed are merged with the free space around them at once, not kept aside in lists by
    // size: those lists are merged only by a trim, which then leaves what they held at a worker arena's
    // top, where it stays resident for good (a worker's arena hands its top back only as a block is freed).
    mallopt(M_MXFAST, 0);
#endif
}

void trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace heap
