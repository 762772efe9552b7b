/*
 * Exercises the heap entry points: blocks from Malloc, Calloc, Realloc and StrDup are checked for
 * exact MemSize and for the counters of Vendrak_GetMemoryStats returning to a snapshot taken at
 * each test's start. The counters are process-wide, so tests compare deltas against that snapshot,
 * except the statistics test, which resets them. Behaviour that depends on command-line switches
 * or an address-space limit runs in a separate support_probe process through runProbe. That
 * process prints key=value lines, which the tests compare as strings.
 */
#include "support/heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "support/tests/probe.h"

namespace {

// Reset only after countingCallback is installed, so the oversize test can show that the
// out-of-memory callback was never reached.
int g_callbackCalls = 0;
void countingCallback() {
  ++g_callbackCalls;
}

// A zero-byte request still yields a non-null block that counts as one block but adds no bytes, so
// with the 1000-byte block the deltas are 2 blocks and 1000 bytes. Freeing null leaves the current
// counts alone, and maxBytes keeps the peak reached while both blocks were live.
TEST(HeapNormalMode, ZeroByteBlockIsValidAndStatisticsReturnToBaseline) {
  const VendrakMemoryStats before = Vendrak_GetMemoryStats();
  void* empty = Vendrak_Malloc(0);
  ASSERT_NE(empty, nullptr);
  char* text = static_cast<char*>(Vendrak_MallocTagged("TDF file", 1000));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Vendrak_MemSize(text), 1000u);
  EXPECT_EQ(Vendrak_MemSize(nullptr), 0u);
  const VendrakMemoryStats during = Vendrak_GetMemoryStats();
  EXPECT_EQ(during.currentBlocks, before.currentBlocks + 2);
  EXPECT_EQ(during.currentBytes, before.currentBytes + 1000);
  EXPECT_EQ(during.allocationRequests, before.allocationRequests + 2);
  Vendrak_Free(text);
  Vendrak_Free(empty);
  Vendrak_Free(nullptr);
  const VendrakMemoryStats after = Vendrak_GetMemoryStats();
  EXPECT_EQ(after.currentBlocks, before.currentBlocks);
  EXPECT_EQ(after.currentBytes, before.currentBytes);
  EXPECT_EQ(after.maxBytes, during.maxBytes);
}

// 0x80000001 is one byte past 2147483648, which the page allocator test calls the largest size
// allowed, and SIZE_MAX / 2 times 4 overflows size_t. Each of these requests fails straight away
// without reaching the callback. Setting a callback returns the previous one, which is how the
// last line both uninstalls countingCallback and checks that it was the one in place.
TEST(HeapNormalMode, OversizeRequestFailsAtOnceEvenWithACallbackInstalled) {
  Vendrak_SetOutOfMemoryCallback(countingCallback);
  g_callbackCalls = 0;
  const VendrakMemoryStats before = Vendrak_GetMemoryStats();
  EXPECT_EQ(Vendrak_Malloc(0x80000001u), nullptr);
  void* block = Vendrak_Malloc(16);
  EXPECT_EQ(Vendrak_Realloc(block, 0x80000001u), nullptr);
  EXPECT_EQ(Vendrak_Calloc(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(g_callbackCalls, 0);
  EXPECT_EQ(Vendrak_MemSize(block), 16u) << "a failed resize leaves the block as it was";
  Vendrak_Free(block);
  EXPECT_EQ(Vendrak_GetMemoryStats().currentBlocks, before.currentBlocks);
  EXPECT_EQ(Vendrak_SetOutOfMemoryCallback(nullptr), countingCallback);
}

// Realloc acts as Malloc on a null block and as Free at size 0, returning null. A null block
// resized to 0 counts as neither, so only the 8-byte allocation and the growth to 100000 add to
// allocationRequests, giving + 2.
TEST(HeapNormalMode, ReallocCoversAllocateResizeAndFree) {
  const VendrakMemoryStats before = Vendrak_GetMemoryStats();
  EXPECT_EQ(Vendrak_Realloc(nullptr, 0), nullptr);
  EXPECT_EQ(Vendrak_GetMemoryStats().allocationRequests, before.allocationRequests)
      << "a null block resized to 0 counts nothing";

  char* block = static_cast<char*>(Vendrak_Realloc(nullptr, 8));
  ASSERT_NE(block, nullptr);
  // Copies the seven letters with their terminator, so the string check after growing proves that
  // the contents move with the block.
  std::memcpy(block, "abcdefg", 8);
  block = static_cast<char*>(Vendrak_ReallocTagged(block, "COPY BUFFER", 100000));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abcdefg");
  EXPECT_EQ(Vendrak_MemSize(block), 100000u);
  EXPECT_EQ(Vendrak_GetMemoryStats().currentBytes, before.currentBytes + 100000);
  EXPECT_EQ(Vendrak_Realloc(block, 0), nullptr);

  const VendrakMemoryStats after = Vendrak_GetMemoryStats();
  EXPECT_EQ(after.currentBlocks, before.currentBlocks);
  EXPECT_EQ(after.currentBytes, before.currentBytes);
  EXPECT_EQ(after.allocationRequests, before.allocationRequests + 2);
}

// Small blocks freed wait to be handed out again, and resizes within a block's size
// class keep it in place; sizes, contents and statistics stay exactly as asked.
TEST(HeapNormalMode, SmallBlocksComeBackWithExactSizesContentsAndStatistics) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr bool kKept = false;  // every block goes back at once
#else
  constexpr bool kKept = true;
#endif
  // Three rounds of 40 blocks of each size, including 16 and 17 on either side of the 17-to-32
  // class named below. Later rounds can therefore be served from blocks freed earlier, yet each
  // must still report exactly the size asked.
  const VendrakMemoryStats before = Vendrak_GetMemoryStats();
  std::vector<void*> blocks;
  for (int round = 0; round < 3; ++round) {
    for (size_t size : {0, 1, 15, 16, 17, 200, 511, 512, 513, 4000}) {
      for (int i = 0; i < 40; ++i) {
        auto* block = static_cast<unsigned char*>(Vendrak_Malloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, size);
        EXPECT_EQ(Vendrak_MemSize(block), size);
        blocks.push_back(block);
      }
    }
    // Each round holds 400 blocks: 10 sizes times 40.
    EXPECT_EQ(Vendrak_GetMemoryStats().currentBlocks, before.currentBlocks + blocks.size());
    for (void* block : blocks) Vendrak_Free(block);
    blocks.clear();
    const VendrakMemoryStats after = Vendrak_GetMemoryStats();
    EXPECT_EQ(after.currentBlocks, before.currentBlocks);
    EXPECT_EQ(after.currentBytes, before.currentBytes);
  }

  // A resize that stays within 17 to 32 bytes keeps the block; one beyond moves it.
  char* block = static_cast<char*>(Vendrak_Malloc(20));
  // 19 bytes cover the 18 characters and their terminator.
  std::memcpy(block, "nineteen letters..", 19);
  // Growing from 20 to 32 stays in the 17-to-32 class, so outside sanitizer builds the same
  // address must come back. Under a sanitizer kKept is false and a move is allowed.
  char* grown = static_cast<char*>(Vendrak_Realloc(block, 32));
  if (kKept) {
    EXPECT_EQ(grown, block);
  }
  EXPECT_STREQ(grown, "nineteen letters..");
  EXPECT_EQ(Vendrak_MemSize(grown), 32u);
  // 600 is beyond the class, so the block may move, and the contents must be copied.
  char* moved = static_cast<char*>(Vendrak_Realloc(grown, 600));
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved, "nineteen letters..");
  // A block a resize made is sized for its request alone; shrunk small and freed, it
  // goes back to the runtime rather than to a class it might not fill.
  char* shrunk = static_cast<char*>(Vendrak_Realloc(moved, 24));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_STREQ(shrunk, "nineteen letters..");
  // currentBytes reflects the 24 bytes asked for, not any class size the block might be rounded
  // to.
  EXPECT_EQ(Vendrak_GetMemoryStats().currentBytes, before.currentBytes + 24);
  Vendrak_Free(shrunk);
  EXPECT_EQ(Vendrak_GetMemoryStats().currentBytes, before.currentBytes);
  EXPECT_EQ(Vendrak_GetMemoryStats().currentBlocks, before.currentBlocks);
}

// StrDup of null returns null, while the empty string still gets a one-byte block holding its
// terminator. Calloc(7, 9) gives 63 bytes, all zero.
TEST(HeapNormalMode, StrDupAndCalloc) {
  EXPECT_EQ(Vendrak_StrDup(nullptr), nullptr);
  char* empty = Vendrak_StrDup("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(Vendrak_MemSize(empty), 1u);
  EXPECT_EQ(empty[0], '\0');
  char* copy = Vendrak_StrDup("Package Data");
  EXPECT_STREQ(copy, "Package Data");

  auto* zeros = static_cast<unsigned char*>(Vendrak_Calloc(7, 9));
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(Vendrak_MemSize(zeros), 63u);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(zeros[i], 0);
  Vendrak_Free(zeros);
  Vendrak_Free(copy);
  Vendrak_Free(empty);
}

// Outside the page allocator, DescribeBlock returns 0 with a fixed message, DescribeFreedBlocks
// reports false and empties the text, and no address counts as protected.
TEST(HeapNormalMode, BlockDescriptionsBelongToThePageAllocator) {
  char* block = static_cast<char*>(Vendrak_Malloc(10));
  // Starts non-empty so that what each call writes into it is visible.
  char text[128] = "x";
  EXPECT_EQ(Vendrak_DescribeBlock(block, text, sizeof text), 0);
  EXPECT_STREQ(text, "Address is not within an allocated block.");
  Vendrak_Free(block);
  EXPECT_FALSE(Vendrak_DescribeFreedBlocks(block, text, sizeof text));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(Vendrak_IsProtectedAddress(block));
}

// After the reset, two counted allocations of 600000000 total 1200000000, held as 1 in
// bytesRequestedBillions plus 200000000 in bytesRequested. Freeing a 64-byte block made before the
// reset then drives the current counts below zero. In 32 bits they wrap to 0xFFFFFFFF blocks and
// 2^32 - 64 bytes.
TEST(HeapStatistics, BytesRequestedCarriesIntoBillionsAndResetWrapsCurrentCounts) {
  void* older = Vendrak_Malloc(64);
  Vendrak_ResetMemoryStats();
  Vendrak_CountAlloc(600000000);
  Vendrak_CountAlloc(600000000);
  VendrakMemoryStats stats = Vendrak_GetMemoryStats();
  EXPECT_EQ(stats.bytesRequested, 200000000u);
  EXPECT_EQ(stats.bytesRequestedBillions, 1u);
  EXPECT_EQ(stats.maxBlocks, 2u);
  // Balances the two counted allocations, so that only the older block's free is left in the
  // current counts.
  Vendrak_CountFree(600000000);
  Vendrak_CountFree(600000000);

  Vendrak_Free(older);
  stats = Vendrak_GetMemoryStats();
  EXPECT_EQ(stats.currentBlocks, 0xFFFFFFFFu);
  EXPECT_EQ(stats.currentBytes, 0u - 64u);
  EXPECT_EQ(stats.maxBlocks, 2u) << "maxima only rise with increases";
}

// FillPattern writes the 32-bit value as little-endian words while four or more bytes remain, then
// its low bytes for the rest. So 6 bytes get EF BE AD DE and then EF BE, and the last two bytes
// keep 0x11.
TEST(HeapPattern, FillWritesWordsThenTheLowBytesFirst) {
  unsigned char bytes[8];
  std::memset(bytes, 0x11, sizeof bytes);
  Vendrak_FillPattern(bytes, 0xDEADBEEF, 6);
  const unsigned char expected[8] = {0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE, 0x11, 0x11};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  Vendrak_CheckPattern(bytes, 0xDEADBEEF, 6);  // an intact pattern stays quiet
}

// CheckPattern does not return on a differing byte, here the last of six: the process dies with
// SIGTRAP, hence a death test.
TEST(HeapPatternDeathTest, DifferingTailByteTraps) {
  unsigned char bytes[6];
  Vendrak_FillPattern(bytes, VENDRAK_SLACK_PATTERN, 6);
  bytes[5] = 0;
  EXPECT_EXIT(Vendrak_CheckPattern(bytes, VENDRAK_SLACK_PATTERN, 6),
              testing::KilledBySignal(SIGTRAP), "");
}

// Four threads each make 2000 Mallocs plus a Realloc to 500 for every i divisible by 3, which is
// 667 of them (0, 3, … 1998). Requests therefore rise by 4 × 2667. Blocks and bytes return to the
// baseline only if no concurrent counter update is lost.
TEST(HeapNormalMode, ParallelUseKeepsStatisticsConsistent) {
  const VendrakMemoryStats before = Vendrak_GetMemoryStats();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> blocks;
      for (int i = 0; i < 2000; ++i) {
        // Sizes run from 8 to 307, shifted per thread by t.
        blocks.push_back(Vendrak_Malloc(static_cast<size_t>(8 + (i * 7 + t) % 300)));
        if (i % 3 == 0) blocks.back() = Vendrak_Realloc(blocks.back(), 500);
        if (i % 5 == 4) {
          Vendrak_Free(blocks.front());
          blocks.erase(blocks.begin());
        }
      }
      for (void* block : blocks) Vendrak_Free(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const VendrakMemoryStats after = Vendrak_GetMemoryStats();
  EXPECT_EQ(after.currentBlocks, before.currentBlocks);
  EXPECT_EQ(after.currentBytes, before.currentBytes);
  EXPECT_EQ(after.allocationRequests - before.allocationRequests, 4u * (2000 + 667));
}

// While one thread holds the heap lock it can still allocate, but another thread's allocation must
// wait. The other thread starts inside the lock and gets 50 ms to show that it cannot finish.
// Leaving the scope releases the lock, and join waits for that allocation.
TEST(HeapLock, HolderMayAllocateWhileOtherThreadsWait) {
  std::atomic<bool> allocated{false};
  std::thread other;
  {
    std::lock_guard guard(Vendrak_GetHeapLock());
    void* mine = Vendrak_Malloc(32);  // the lock is recursive
    Vendrak_Free(mine);
    other = std::thread([&allocated] {
      Vendrak_Free(Vendrak_Malloc(32));
      allocated = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(allocated.load()) << "another thread got into the heap while it was locked";
  }
  other.join();
  EXPECT_TRUE(allocated.load());
}

// Switch-dependent behaviour, in fresh processes.

TEST(HeapOptions, SwitchesDecideEachOptionOffWinning) {
  // Each case lists the switches given to the options scenario and the strings it must print;
  // 3735928559 is 0xDEADBEEF, the value whose bytes the fill scenario shows for a plain -memset.
  struct Case {
    std::vector<std::string> switches;
    const char* fussy;
    const char* fill;
    const char* value;
    const char* backAlign;
    const char* protection;
  };
  // -MEMSET=0x55 also sets the fill and gives 85. Given both -memset and -memnoset, fill ends off.
  // -memfussyx changes nothing, while x-memfussy turns fussy on. -memfrontalign turns fussy on
  // with backalign 0, and -zanvo only turns protection off.
  const Case cases[] = {
      {{}, "0", "0", "3735928559", "1", "1"},
      {{"-memset"}, "0", "1", "3735928559", "1", "1"},
      {{"-MEMSET=0x55"}, "0", "1", "85", "1", "1"},
      {{"-memset", "-memnoset"}, "0", "0", "3735928559", "1", "1"},
      {{"-memfussy"}, "1", "0", "3735928559", "1", "1"},
      {{"-memfussyx"}, "0", "0", "3735928559", "1", "1"},
      {{"x-memfussy"}, "1", "0", "3735928559", "1", "1"},
      {{"-memfrontalign"}, "1", "0", "3735928559", "0", "1"},
      {{"-memfussy", "-memnofussy"}, "0", "0", "3735928559", "1", "1"},
      {{"-zanvo"}, "0", "0", "3735928559", "1", "0"},
  };
  // Each case gets its own probe process, so switches from one case cannot carry into the next.
  for (const Case& c : cases) {
    const ProbeRun run = runProbe("options", c.switches);
    SCOPED_TRACE(testing::PrintToString(c.switches));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["fussy"], c.fussy);
    EXPECT_EQ(run["fill"], c.fill);
    EXPECT_EQ(run["value"], c.value);
    EXPECT_EQ(run["backalign"], c.backAlign);
    EXPECT_EQ(run["protection"], c.protection);
  }
}

// Before the options are read, the preset scenario already has the page allocator on (readbefore
// 0, fussy 1, readafter 1). An explicit -memnofussy still turns it off.
TEST(HeapOptions, PresetMakesThePageAllocatorTheDefaultUntilOptionsAreRead) {
  const ProbeRun preset = runProbe("preset", {});
  ASSERT_EQ(preset.exitCode, 0);
  EXPECT_EQ(preset["readbefore"], "0");
  EXPECT_EQ(preset["fussy"], "1");
  EXPECT_EQ(preset["readafter"], "1");
  EXPECT_EQ(runProbe("preset", {"-memnofussy"})["fussy"], "0") << "the switches still decide";
}

// The fill scenario prints the first six bytes of a new block in hex. The default value gives a
// word and then its two low bytes. -memset=0x55 fills with the 32-bit value 0x00000055, giving 55
// 00 00 00 then 55 00.
TEST(HeapOptions, FillPatternReachesNewBlocks) {
  EXPECT_EQ(runProbe("fill", {"-memset"})["bytes"], "EFBEADDEEFBE");
  EXPECT_EQ(runProbe("fill", {"-memset=0x55"})["bytes"], "550000005500");
  const ProbeRun run = runProbe("fill", {"-memset"});
  EXPECT_EQ(run["near"], "1") << "a byte rotation of the fill value within the tolerance";
  EXPECT_EQ(run["far"], "0");
  EXPECT_EQ(runProbe("fill", {})["near"], "0") << "without filling nothing is near it";
}

}  // namespace

namespace {

// The probe runs under an address-space limit, and the callback is called three times before the
// allocation returns 0. Once the callback has uninstalled itself, the following resize fails
// without further calls, so realloccalls stays at 3.
TEST(HeapOutOfMemory, CallbackRunsUntilItUninstallsItself) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer's shadow memory";
#endif
  const ProbeRun run = runProbe("outofmemory", {});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["result"], "0");
  EXPECT_EQ(run["calls"], "3");
  EXPECT_EQ(run["resized"], "0");
  EXPECT_EQ(run["realloccalls"], "3") << "no callback left to call";
}

}  // namespace
