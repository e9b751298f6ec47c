#pragma once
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
// mapped on their own and handed back as they are freed, and an arena keeps little free at its top.
void configure();
// Hands the heap's free pages back to the system. The allocator keeps what was freed for later allocations of
// the same thread, and a whole catalogue let go (or built on a worker and then replaced) would otherwise stay
// resident for good.
void trim();
// Trims the heap on a worker once nothing has asked for it for a moment: after a run of sales, their records,
// documents and receipts leave freed pages behind. Called on the main thread.
void trimWhenQuiet();

// Lets go of a large value (a whole catalogue's rows and lists) on a worker thread, so its many small
// frees do not stall this one; once the last of the values being let go is gone, the heap is trimmed. What it
// holds must not be shared unguarded with this thread.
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

} // namespace heap
