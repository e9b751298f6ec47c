#pragma once
#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrent>
#include <utility>

namespace heap {

namespace detail {
void freeing();
void freed();
} // namespace detail

// Sets the allocator up for a program that runs all day, once, before its services start. The allocator
// otherwise raises its thresholds after each large block freed (a sync's answer, a receipt's page): blocks
// of that size then come from the arenas, and each worker's arena keeps up to twice as much free at its
// top, which trim() does not reach (it trims only the main arena's top). With them fixed, large blocks are
// mapped on their own and handed back as they are freed, and an arena keeps little free at its top; small
// blocks are merged as they are freed, so what a worker let go reaches its arena's top and is handed back.
void configure();
// Hands the heap's free pages back to the system. The allocator keeps what was freed for later allocations of
// the same thread, and a whole catalogue let go (or built on a worker and then replaced) would otherwise stay
// resident for good. It holds each arena while it walks it, the screens' own included, so a thread that
// allocates meanwhile waits: tens of milliseconds after a whole catalogue.
void trim();
// Trims the heap on a worker once nothing has asked for it and the operator has not typed, tapped or
// clicked for a second: after a run of sales, their records, documents and receipts leave freed pages
// behind, and after a sync or a load the catalogue it replaced. Called on the main thread.
void trimWhenQuiet();
// The one worker that builds what a catalogue keeps: its products, lists and lookups, and the lists' search
// keys. The allocator gives each thread an arena of its own, so a catalogue built here lies together, away
// from the small blocks the screens and the other workers keep; the catalogue it replaces then leaves whole
// pages free, which trim() hands back, instead of holes between blocks that stay. Its thread lives as long as
// the program, so its arena stays the catalogue's. Called on the main thread.
QThreadPool *cataloguePool();

// Holds trims back while it lives (a sync, a load): the screens follow the catalogue meanwhile, and a trim
// would hold them up on top of it. A trim asked for meanwhile waits for a quiet second after the last hold.
// Made and let go on the main thread.
class TrimHold {
public:
    TrimHold();
    ~TrimHold();
    TrimHold(const TrimHold &) = delete;
    TrimHold &operator=(const TrimHold &) = delete;
};

// Lets go of a large value (a whole catalogue's rows and lists) on a worker thread, so its many small
// frees do not stall this one; once the last of the values being let go is gone, the heap is trimmed when
// quiet (trimWhenQuiet). What it holds must not be shared unguarded with this thread.
template <typename T>
void freeInBackground(T value)
{
    detail::freeing();
    (void)QtConcurrent::run([held = std::move(value)]() mutable {
        {
            T gone = std::move(held);
        }
        detail::freed();
    });
}

// A worker's result moved out of its future once it is ready. Awaiting the future itself gives a copy and
// leaves the result in the future's store, sharing all it holds: the first change made to it here then
// copies it whole, and the store's copy is let go here with the future.
template <typename T>
QCoro::Task<T> taken(QFuture<T> future)
{
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

} // namespace heap
