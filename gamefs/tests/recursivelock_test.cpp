/*
 * Tests RecursiveLock and its scoped RecursiveLockHolder. A thread may take the lock again while
 * it holds it, other threads wait until the outermost holder ends, and a holder releases the lock
 * however its scope is left, even by an exception.
 */
#include "gamefs/recursivelock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(RecursiveLock, NestedHoldersDoNotBlockAndOnlyTheOutermostReleases) {
  RecursiveLock lock;
  std::atomic<bool> otherGotIt{false};
  std::thread other;
  {
    RecursiveLockHolder outer(lock);
    {
      RecursiveLockHolder inner(lock);
      EXPECT_TRUE(lock.IsHeldByCurrentThread());
      // The other thread starts while this thread holds the lock twice, so it has to wait for both
      // holders to end.
      other = std::thread([&] {
        RecursiveLockHolder hold(lock);
        otherGotIt = true;
      });
    }
    // The inner holder has ended but the lock is still held.
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    // The pause gives the other thread time to take the lock, which it would do if the inner
    // holder's end had released it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherGotIt.load());
  }
  other.join();  // would never return if the release were lost
  EXPECT_TRUE(otherGotIt.load());
  EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

TEST(RecursiveLock, SerialisesManyThreads) {
  RecursiveLock lock;
  long counter = 0;  // plain on purpose: only the lock keeps it exact
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Every increment runs under two nested holders, so each thread takes the lock recursively
        // 20000 times.
        RecursiveLockHolder outer(lock);
        RecursiveLockHolder inner(lock);
        ++counter;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 6 * 20000);
}

TEST(RecursiveLock, ReleasesWhenAnExceptionLeavesTheScope) {
  RecursiveLock lock;
  try {
    RecursiveLockHolder hold(lock);
    // The throw unwinds hold, and the other thread below can take the lock only if that unwinding
    // released it.
    throw 1;
  } catch (int) {}
  std::thread other([&] { RecursiveLockHolder hold(lock); });
  other.join();
  EXPECT_FALSE(lock.IsHeldByCurrentThread());
}
