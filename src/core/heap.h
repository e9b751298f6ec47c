#pragma once
#include <QtConcurrent/QtConcurrent>
#include <utility>

// The C library keeps memory freed by a large rebuild (a whole catalogue parsed and replaced) for later
// allocations instead of giving it back, so a till would stay at its peak size for the whole day.
namespace heap {

// Hands the freed memory back to the system, on a worker thread; returns at once.
void giveBackFreed();

// Lets go of a large value (a whole catalogue's rows and lists) on a worker thread, so its many small
// frees do not stall this one. What it holds must not be shared unguarded with this thread.
template <typename T>
void freeInBackground(T value)
{
    (void)QtConcurrent::run([held = std::move(value)]() mutable { T gone = std::move(held); });
}

} // namespace heap
