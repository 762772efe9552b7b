// The page allocator is switched on from the command line, so every case runs
// in a fresh probe process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/tests/probe.h"

namespace {

// With -memfussy a 10-byte block ends at its page end, so its offset in the page is 4096 - 10 =
// 4086. Only the block start answers with a size, and a 0-byte block sits at offset 0.
// Page-rounded bytes count whole pages, 4096 here, and both they and the block count are 0 after
// freeing.
TEST(PageAllocator, BackAlignedBlockEndsAtItsPageEnd) {
  const ProbeRun run = runProbe("placement", {"-memfussy"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["offset"], "4086");
  EXPECT_EQ(run["slack"], "1");
  EXPECT_EQ(run["size"], "10");
  EXPECT_EQ(run["inner"], "0") << "only block starts have a size";
  EXPECT_EQ(run["emptyoffset"], "0");
  EXPECT_EQ(run["pagebytes"], "4096") << "a 0-byte block adds nothing to the page-rounded bytes";
  EXPECT_EQ(run["pagebytesafter"], "0");
  EXPECT_EQ(run["blocksafter"], "0");
}

// -memfrontalign places the block at the start of its page instead.
TEST(PageAllocator, FrontAlignedBlockStartsAtItsPage) {
  const ProbeRun run = runProbe("placement", {"-memfrontalign"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["offset"], "0");
  EXPECT_EQ(run["slack"], "1");
}

// Writing past a fussy block, or touching one after freeing it, ends the probe with SIGSEGV,
// expected as exit code 128 + SIGSEGV.
TEST(PageAllocator, OverrunAndUseAfterFreeFault) {
  EXPECT_EQ(runProbe("overrun", {"-memfussy"}).exitCode, 128 + SIGSEGV);
  EXPECT_EQ(runProbe("useafterfree", {"-memfussy"}).exitCode, 128 + SIGSEGV);
}

// Damaged spare bytes after a front-aligned block are caught at free, which traps. The probe
// therefore wrote freeing but never freed.
TEST(PageAllocator, DamagedSlackTrapsAtFree) {
  const ProbeRun run = runProbe("damagedslack", {"-memfrontalign"});
  EXPECT_EQ(run.exitCode, 128 + SIGTRAP);
  EXPECT_EQ(run["freeing"], "1");
  EXPECT_EQ(run["freed"], "<missing>");
}

// A freed span is not handed out again at once: the probe first sees a different address, and
// reuse comes only after allocation has wrapped.
TEST(PageAllocator, FreedSpansAreReusedOnlyAfterWrapping) {
  const ProbeRun run = runProbe("reuse", {"-memfussy"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["different"], "1");
  EXPECT_EQ(run["wrapped"], "1");
}

// 200 << 20 is 209715200 bytes and 2048 MiB is 2147483648. Both are whole pages, so size and
// page-rounded bytes equal the request.
TEST(PageAllocator, SpansBeyondTheDefaultRegionGetRegionsOfTheirOwn) {
  const ProbeRun run = runProbe("large", {"-memfussy"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["allocated200"], "1");
  EXPECT_EQ(run["size200"], std::to_string(200u << 20));
  EXPECT_EQ(run["pagebytes200"], std::to_string(200u << 20));
  EXPECT_EQ(run["allocated2048"], "1") << "the largest size allowed";
  EXPECT_EQ(run["size2048"], "2147483648");
  EXPECT_EQ(run["pagebytes2048"], "2147483648");
}

TEST(PageAllocator, ThreadsShareItAndItsStatistics) {
  // Under the thread sanitizer a race report makes the probe's exit code fail.
  const ProbeRun run = runProbe("parallel", {"-memfussy"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["blocks"], "0");
  EXPECT_EQ(run["bytes"], "0");
  EXPECT_EQ(run["pagebytes"], "0");
}

// A live 100-byte block is described with its 16-hex-digit address and allocation number 0. After
// freeing, an address inside it gets the same text from the history, and one outside gets nothing.
TEST(PageAllocator, DescribesLiveAndFreedBlocks) {
  const ProbeRun run = runProbe("describe", {"-memfussy"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["inside"], "1");
  EXPECT_THAT(run["text"],
              testing::MatchesRegex("\tBlock info: 100 bytes at [0-9A-F]{16} - Alloc #0"));
  EXPECT_EQ(run["outside"], "0");
  EXPECT_EQ(run["outsidetext"], "Address is not within an allocated block.");
  EXPECT_EQ(run["freedhit"], "1");
  EXPECT_EQ(run["freedtext"], run["text"]);
  EXPECT_EQ(run["freedmiss"], "0");
}

// The four flags come from the history scenario; each must be 1 for the freed-block history to
// keep exactly the most recent 8192 frees.
TEST(PageAllocator, FreedBlockHistoryKeepsTheLast8192Frees) {
  const ProbeRun run = runProbe("history", {"-memfussy"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["firstkept"], "1");
  EXPECT_EQ(run["firstdropped"], "1");
  EXPECT_EQ(run["lastkept"], "1");
  EXPECT_EQ(run["nextkept"], "1");
}

// A page-allocator resize moves the contents into a new block, and afterwards the old start has no
// size. A resize that is too big fails and leaves the 9000-byte block in place.
TEST(PageAllocator, ResizeCopiesIntoANewBlockAndFreesTheOld) {
  const ProbeRun run = runProbe("resize", {"-memfussy"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run["copied"], "abcd");
  EXPECT_EQ(run["moved"], "1");
  EXPECT_EQ(run["oldsize"], "0");
  EXPECT_EQ(run["newsize"], "9000");
  EXPECT_EQ(run["toobig"], "0");
  EXPECT_EQ(run["kept"], "9000") << "a failed resize leaves the block";
  EXPECT_EQ(run["freed"], "1");
  EXPECT_EQ(run["blocks"], "0");
}

// Writing to a protected block dies with SIGSEGV; with -zanvo protection is off and the write goes
// through.
TEST(PageAllocator, ProtectedBlockFaultsOnWriteUnlessProtectionIsOff) {
  EXPECT_EQ(runProbe("protect", {"-memfussy"}).exitCode, 128 + SIGSEGV);
  const ProbeRun unprotected = runProbe("protect", {"-memfussy", "-zanvo"});
  EXPECT_EQ(unprotected.exitCode, 0);
  EXPECT_EQ(unprotected["written"], "1");
}

}  // namespace
