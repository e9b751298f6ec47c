#include "core/heap.h"

#include <atomic>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap {

namespace {

// The values being let go on workers: the heap is trimmed once, after the last of a burst.
std::atomic<int> inFlight{0};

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

void trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace heap
