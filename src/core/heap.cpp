#include "core/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap {

void giveBackFreed()
{
#if defined(__GLIBC__)
    // The future is not needed: the trim takes the allocator's own locks and touches nothing of ours.
    (void)QtConcurrent::run([] { malloc_trim(0); });
#endif
}

} // namespace heap
