#pragma once
#include <QtConcurrent/QtConcurrent>
#include <utility>

namespace heap {

// Lets go of a large value (a whole catalogue's rows and lists) on a worker thread, so its many small
// frees do not stall this one. What it holds must not be shared unguarded with this thread.
template <typename T>
void freeInBackground(T value)
{
    (void)QtConcurrent::run([held = std::move(value)]() mutable { T gone = std::move(held); });
}

} // namespace heap
