/*
 * Checks the reserve, commit, decommit, protect and release calls on page-sized pieces of one
 * region. The first test commits the two middle pages of a four-page reservation and fills them,
 * then decommits and recommits only the first, to show that just that page comes back zeroed. The
 * death test touches the first page in a forked child at each stage and expects SIGSEGV while it
 * is only reserved, read-only or decommitted.
 */
#include "platform/os/memory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

// Sanitizers catch the fault themselves and exit; the default action shows it
// as the signal it is.
void defaultSegv() {
  std::signal(SIGSEGV, SIG_DFL);
}

TEST(Memory, CommittedPagesReadZeroAndSurviveUntilDecommitted) {
  const size_t page = os::pageSize();
  ASSERT_EQ(page, 4096u);
  auto* region = static_cast<unsigned char*>(os::reserveMemory(4 * page));
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(os::commitMemory(region + page, 2 * page));
  EXPECT_EQ(region[page], 0);
  std::memset(region + page, 0x5A, 2 * page);
  ASSERT_TRUE(os::decommitMemory(region + page, page));
  ASSERT_TRUE(os::commitMemory(region + page, page));
  EXPECT_EQ(region[page], 0) << "decommitted pages come back empty";
  EXPECT_EQ(region[2 * page], 0x5A) << "neighbouring pages keep their contents";
  EXPECT_TRUE(os::releaseMemory(region, 4 * page));
  EXPECT_EQ(os::reserveMemory(0), nullptr);
  EXPECT_GT(os::userSpaceTop(), uintptr_t{0x80000000});
}

TEST(MemoryDeathTest, ReservedAndReadOnlyPagesFault) {
  const size_t page = os::pageSize();
  auto* region = static_cast<volatile unsigned char*>(os::reserveMemory(2 * page));
  ASSERT_NE(region, nullptr);
  // Restoring the default SIGSEGV action inside the lambda means it happens in the death-test
  // child, so the parent process keeps its own handlers.
  const auto write = [region](unsigned char value) {
    defaultSegv();
    region[0] = value;
  };
  EXPECT_EXIT(write(1), testing::KilledBySignal(SIGSEGV), "");
  ASSERT_TRUE(os::commitMemory(const_cast<unsigned char*>(region), page));
  region[0] = 1;
  ASSERT_TRUE(
      os::protectMemory(const_cast<unsigned char*>(region), page, os::PageAccess::ReadOnly));
  EXPECT_EQ(region[0], 1);
  EXPECT_EXIT(write(2), testing::KilledBySignal(SIGSEGV), "");
  ASSERT_TRUE(os::decommitMemory(const_cast<unsigned char*>(region), page));
  // The comma expression resets the signal action in the child before the read, just as the write
  // lambda does.
  EXPECT_EXIT((defaultSegv(), (void)region[0]), testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
