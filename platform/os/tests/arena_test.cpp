/*
 * Tests os::Arena through counting allocate and free hooks. Mixed sizes and alignments must each
 * come back aligned and disjoint, and an array whose byte count overflows size_t must give null.
 * After clear and after destruction, every block taken from the hooks must have been returned. A
 * hook that refuses every block makes both allocate and allocateArray give null.
 */
#include "platform/os/arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Blocks taken through countedAllocate and not yet freed; a nonzero count after clear or
// destruction means the arena kept a block.
int g_liveBlocks = 0;

void* countedAllocate(size_t size) {
  ++g_liveBlocks;
  return std::malloc(size);
}

void countedFree(void* block) {
  --g_liveBlocks;
  std::free(block);
}

void* refuse(size_t) {
  return nullptr;
}

}  // namespace

TEST(Arena, AlignsAndKeepsEveryAllocationApart) {
  g_liveBlocks = 0;
  {
    os::Arena arena(countedAllocate, countedFree);
    std::vector<std::pair<char*, char*>> ranges;
    // Sizes from 1 to 5000 against every alignment give 24 allocations, with small ones landing
    // between larger ones.
    for (size_t size : {1u, 3u, 8u, 100u, 5000u, 1u}) {
      for (size_t align : {1u, 2u, 8u, 16u}) {
        auto* block = static_cast<char*>(arena.allocate(size, align));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % align, 0u);
        std::memset(block, 0x5A, size);  // asan sees any overrun of the block
        ranges.emplace_back(block, block + size);
      }
    }
    // Sorted by start, any overlap shows as one range ending past the next one's start.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
      EXPECT_LE(ranges[i - 1].second, ranges[i].first) << "two allocations overlap";
    // A request larger than the largest block gets a block of its own.
    const size_t large = size_t(3) << 20;
    auto* big = static_cast<char*>(arena.allocate(large, 16));
    ASSERT_NE(big, nullptr);
    big[large - 1] = 1;
    EXPECT_NE(arena.allocateArray<uint64_t>(4), nullptr);
    // SIZE_MAX / 4 elements of 8 bytes need about twice SIZE_MAX bytes, so a wrapped byte count
    // would give a short block; null is expected instead.
    EXPECT_EQ(arena.allocateArray<uint64_t>(SIZE_MAX / 4), nullptr);
    arena.clear();
    EXPECT_EQ(g_liveBlocks, 0);
    EXPECT_NE(arena.allocate(10, 8), nullptr);  // usable again after clearing
  }
  EXPECT_EQ(g_liveBlocks, 0);  // the destructor frees what is left
}

TEST(Arena, ARefusedBlockGivesNull) {
  os::Arena arena(refuse, std::free);
  EXPECT_EQ(arena.allocate(16, 8), nullptr);
  EXPECT_EQ(arena.allocateArray<int>(3), nullptr);
}
