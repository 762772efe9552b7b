#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "renderer/renderlock.h"

namespace {

// Every device's cursor thread takes the lock with the same token; another
// thread with that token must still wait for the owner, while the owner itself
// may take it again without deadlocking.
TEST(RenderLock, OnlyTheOwningThreadNestsUnderItsToken) {
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](const std::string& event) {
    std::lock_guard<std::mutex> guard(mutex);
    order.push_back(event);
  };
  std::atomic<bool> started{false};
  std::thread other;
  {
    ZephRenderLock outer(ZEPH_LOCK_CURSOR_THREAD);
    ASSERT_TRUE(outer.owns());
    {
      ZephRenderLock nested(ZEPH_LOCK_CURSOR_THREAD);
      EXPECT_FALSE(nested.owns());
    }
    other = std::thread([&] {
      started = true;
      ZephRenderLock lock(ZEPH_LOCK_CURSOR_THREAD);
      note(lock.owns() ? "other owns" : "other passed through");
    });
    while (!started) std::this_thread::yield();
    // Give a wrongly admitted thread time to get in before the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    note("released");
  }
  other.join();
  EXPECT_EQ(order, (std::vector<std::string>{"released", "other owns"}));

  ZephRenderLock again(ZEPH_LOCK_CALLER);
  EXPECT_TRUE(again.owns());
}

}  // namespace
