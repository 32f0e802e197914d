#include "platform/runtime/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

// The sanitizers' allocators keep pages of their own, which these calls do not reach.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

void* touched(size_t bytes)
{
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    return block;
}

/// On a thread of its own, allocates `count` blocks of `bytes` with a small block kept between each two, as a
/// decoder's pictures lie between a session's bookkeeping, then frees the large ones; the small ones are returned.
std::vector<void*> freeLargeBlocksBetweenKeptOnes(size_t bytes, int count)
{
    std::vector<void*> kept;
    std::thread([&] {
        std::vector<void*> large;
        for (int i = 0; i < count; ++i) {
            large.push_back(touched(bytes));
            kept.push_back(std::malloc(64));
        }
        for (void* block : large) {
            std::free(block);
        }
    }).join();
    return kept;
}

void freeAll(const std::vector<void*>& blocks)
{
    for (void* block : blocks) {
        std::free(block);
    }
}

} // namespace

TEST(Memory, LargeBlocksFreedByAThreadLeaveNothingResident)
{
    platform::keepLargeBlocksOutOfTheHeap();
    // Left to itself, the allocator would take this block's size as its new limit for mappings of their own.
    void* volatile first = touched(4 * MiB);
    std::free(first);

    const size_t before = residentBytes();
    const auto kept = freeLargeBlocksBetweenKeptOnes(1536 * KiB, 8); // eight pictures of a 720p video
    const size_t after = residentBytes();
    freeAll(kept);
    EXPECT_LT(after, before + 2 * MiB) << "resident before " << before << ", after " << after;
}

TEST(Memory, ReleaseFreedMemoryReturnsWhatLiesFreeBetweenLiveBlocks)
{
    constexpr size_t Block = 100 * KiB; // below the limit for mappings of their own: these stay in the heap
    constexpr int Blocks = 320;
    const auto kept = freeLargeBlocksBetweenKeptOnes(Block, Blocks);
    const size_t before = residentBytes();

    platform::releaseFreedMemory();
    const size_t after = residentBytes();
    freeAll(kept);
    ASSERT_LT(after, before);
    EXPECT_GT(before - after, Block * Blocks * 3 / 4) << "resident before " << before << ", after " << after;
}

#endif
