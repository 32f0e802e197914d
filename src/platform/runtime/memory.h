#pragma once
/// How the process hands memory it has freed back to the system.

namespace platform {

/// Gives every block of 128 KiB or more a mapping of its own, returned to the system when the block is
/// freed, and lets a heap shrink once that much is free at its end. The allocator would otherwise raise both limits
/// after the first large block is freed, and keep each thread's freed pictures and buffers resident for that
/// thread's next use, long after the video that needed them is gone. Call it before other threads start, or after
/// `keepLargeBlocksInTheHeapForNow`: once the limits are fixed, only these calls change them, so that no thread's
/// free can undo them.
void keepLargeBlocksOutOfTheHeap();

/// Until `keepLargeBlocksOutOfTheHeap`: fixes the limits, lets no block have a mapping of its own and lets a heap
/// shrink only once 64 MiB are free at its end, so that many large blocks that live for a moment each (a launch
/// makes its GL context and reads its fonts) cost no mapping, page faults and unmapping each. Call it before other
/// threads start.
void keepLargeBlocksInTheHeapForNow();

/// Returns the whole pages of freed heap memory to the system, in the allocator's arena of every thread: what lies
/// free between live blocks, where no heap can shrink. Safe from any thread; it walks the free lists, so it is
/// meant for the end of a large piece of work (a video played and closed), not for every turn.
void releaseFreedMemory();

} // namespace platform
