/*
 * Exercises os::Thread and the clock readings with gtest. It checks the stack size seen from
 * inside started threads, and thread ids, join, restart and move of a handle. It also checks that
 * a thread keeps running after its handle is destroyed, and that the monotonic readings advance
 * across a short sleep.
 */
#include "platform/os/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "platform/os/clock.h"

namespace os {
namespace {

// Reads the calling thread's own stack size through pthread_getattr_np; when that call fails it
// returns 0, which makes the size checks below fail.
size_t currentStackSize() {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

TEST(Thread, StackIsAtLeastTheMinimumOrWhatWasAsked) {
  struct Case {
    size_t asked;
    size_t atLeast;
  };
  // A request below the minimum, including 0, must still give kMinimumStackSize; a 4 MB request
  // must give at least 4 MB.
  const Case cases[] = {
      {0, kMinimumStackSize}, {16 * 1024, kMinimumStackSize}, {4 * 1024 * 1024, 4 * 1024 * 1024}};
  for (const Case& c : cases) {
    std::atomic<size_t> seen{0};
    Thread thread;
    ASSERT_TRUE(thread.start([&] { seen = currentStackSize(); }, c.asked));
    EXPECT_TRUE(thread.join());
    EXPECT_GE(seen.load(), c.atLeast) << c.asked;
  }
}

TEST(Thread, IdsJoinAndRestart) {
  Thread thread;
  // A handle that was never started has nothing to join and reports id 0.
  EXPECT_FALSE(thread.join());
  EXPECT_EQ(thread.id(), 0u);
  std::atomic<ThreadId> inside{0};
  ASSERT_TRUE(thread.start([&] { inside = currentThreadId(); }));
  EXPECT_FALSE(thread.start([] {}));  // one thread per handle
  ThreadId id = thread.id();
  EXPECT_TRUE(thread.join());
  EXPECT_EQ(id, inside.load());
  EXPECT_NE(id, currentThreadId());
  EXPECT_FALSE(thread.joinable());
  EXPECT_TRUE(thread.start([] {}));  // joined handles take a new thread
  Thread moved(std::move(thread));
  EXPECT_TRUE(moved.join());
}

TEST(Thread, HandleGoneThreadKeepsRunning) {
  std::atomic<bool> done{false};
  {
    Thread thread;
    ASSERT_TRUE(thread.start([&] {
      sleepMs(20);
      done = true;
    }));
  }
  while (!done) sleepMs(1);
  SUCCEED();
}

TEST(Clock, MonotonicReadingsNeverGoBack) {
  uint64_t ms = monotonicMs();
  uint64_t counter = highResolutionCounter();
  double seconds = monotonicSeconds();
  sleepMs(2);
  EXPECT_GE(monotonicMs(), ms);
  EXPECT_GT(highResolutionCounter(), counter);
  EXPECT_GT(monotonicSeconds(), seconds);
  EXPECT_EQ(highResolutionFrequency(), 1000000000u);
}

}  // namespace
}  // namespace os
