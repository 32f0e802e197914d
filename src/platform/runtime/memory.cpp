#include "platform/runtime/memory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {
// The allocator's own starting values, kept for the whole run.
constexpr int LargeBlockBytes = 128 * 1024;
constexpr int DefaultMappedBlocks = 65536;
// While large blocks stay in the heap, a heap shrinks only once this much is free at its end.
constexpr int HeldTrimBytes = 64 * 1024 * 1024;
} // namespace

void keepLargeBlocksInTheHeapForNow()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes); // fixes both limits: from now on only these calls change them
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, HeldTrimBytes);
#endif
}

void keepLargeBlocksOutOfTheHeap()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, LargeBlockBytes);
    mallopt(M_MMAP_MAX, DefaultMappedBlocks);
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace platform
