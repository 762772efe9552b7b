/*
 * Tests the lock and signal primitives. RecursiveMutex and NamedMutex can be re-locked by their
 * owner and take timeouts, Event has auto and manual reset, and SingleInstanceLock allows one
 * holder for each name. Each test uses threads, or a forked process, to check what a second party
 * can and cannot take while the first holds it.
 */
#include "platform/os/sync.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace os {
namespace {

TEST(RecursiveMutex, OwnerRelocksOthersTimeOut) {
  RecursiveMutex mutex;
  ASSERT_TRUE(mutex.lock());
  // Re-locking by the owner succeeds at once, even with a zero timeout, and the hold is now two
  // deep.
  EXPECT_TRUE(mutex.lock(0));  // recursive
  EXPECT_TRUE(mutex.ownedByCaller());
  std::thread other([&] {
    EXPECT_FALSE(mutex.lock(20));
    EXPECT_FALSE(mutex.tryLock());
    EXPECT_FALSE(mutex.unlock());  // not the owner: refused, nothing released
    EXPECT_FALSE(mutex.ownedByCaller());
  });
  other.join();
  // Each lock needs its own unlock. After two unlocks, a third is refused.
  EXPECT_TRUE(mutex.unlock());
  EXPECT_TRUE(mutex.ownedByCaller());  // one level still held
  EXPECT_TRUE(mutex.unlock());
  EXPECT_FALSE(mutex.unlock());
  std::thread taker([&] {
    // Once fully released, another thread can take the mutex.
    EXPECT_TRUE(mutex.lock(kWaitForever));
    EXPECT_TRUE(mutex.unlock());
  });
  taker.join();
}

TEST(RecursiveMutex, WaiterGetsItWhenReleased) {
  RecursiveMutex mutex;
  Event locked(Event::Reset::Manual);
  ASSERT_TRUE(mutex.lock());
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    // This set only shows the waiter has started, not that it is already blocked. Either way it
    // must get the mutex after main unlocks.
    locked.set();
    got = mutex.lock(kWaitForever);
    mutex.unlock();
  });
  locked.wait();
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(got);
}

TEST(NamedMutex, SameNameSameMutex) {
  NamedMutex a("ZP3D_MUTEX");
  NamedMutex b("ZP3D_MUTEX");
  NamedMutex other("zp3d_mutex");  // kernel names are case-sensitive
  NamedMutex unnamed1(""), unnamed2("");
  ASSERT_TRUE(a.lock());
  std::thread t([&] {
    // b shares a's mutex by name, so another thread times out on it.
    EXPECT_FALSE(b.lock(10));
    EXPECT_TRUE(other.lock(0));
    other.unlock();
    // Both empty-named mutexes lock at once from a thread other than the one holding "ZP3D_MUTEX",
    // so neither one is that mutex.
    EXPECT_TRUE(unnamed1.lock(0));
    EXPECT_TRUE(unnamed2.lock(0));
    unnamed1.unlock();
    unnamed2.unlock();
  });
  t.join();
  {
    // Main already owns the mutex through a, so locking it through b re-locks at once. TimedLock
    // releases that level at the end of the scope.
    TimedLock<NamedMutex> nested(b, 0);  // same thread: recursive
    EXPECT_TRUE(nested.locked());
  }
  EXPECT_TRUE(a.unlock());
  // Only a's own level remained, so the second unlock is refused.
  EXPECT_FALSE(a.unlock());
}

TEST(NamedMutex, CountsStayConsistentUnderContention) {
  NamedMutex mutex("counter");
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Each thread builds its own object, and the objects share the lock only through the name. 4
      // × 1000 = 4000 holds only if the increments never overlap.
      NamedMutex mine("counter");
      for (int i = 0; i < 1000; ++i) {
        TimedLock<NamedMutex> lock(mine, kWaitForever);
        ++counter;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  Event event(Event::Reset::Auto);
  EXPECT_FALSE(event.wait(0));
  event.set();
  EXPECT_TRUE(event.isSet());
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.isSet());  // cleared by the wait it released
  EXPECT_FALSE(event.wait(10));

  Event initially(Event::Reset::Auto, true);
  EXPECT_TRUE(initially.wait(0));

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (event.wait()) ++released;
    });
  for (int i = 0; i < 3; ++i) event.set();
  // Sets made before a waiter arrives are not counted up, so keep setting until
  // every waiter got one.
  while (released < 3) {
    // Extra sets after the last waiter leaves just leave the event set, which affects nothing
    // here.
    event.set();
    std::this_thread::yield();
  }
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(released, 3);
}

TEST(Event, ManualResetStaysSetForEveryone) {
  Event event(Event::Reset::Manual);
  std::vector<std::thread> waiters;
  std::atomic<int> released{0};
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (event.wait(kWaitForever)) ++released;
    });
  event.set();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(released, 4);
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.isSet());
  // A manual event stays set through every wait until reset clears it.
  event.reset();
  EXPECT_FALSE(event.wait(5));
}

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
  // The pid keeps parallel test processes apart. The '/' and the space check that such characters
  // in names are handled.
  const std::string name = "test/instance " + std::to_string(getpid());  // odd characters made safe
  {
    SingleInstanceLock first(name);
    ASSERT_TRUE(first.acquired());
    // A second lock in the same process is refused too, so the lock is held per object, not per
    // process.
    SingleInstanceLock second(name);
    EXPECT_FALSE(second.acquired());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child exits 0 when it is refused, so a failure status means it took the lock.
    if (child == 0) _exit(SingleInstanceLock(name).acquired() ? 1 : 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";
    SingleInstanceLock other(name + "-other");
    EXPECT_TRUE(other.acquired());
  }
  // Leaving the scope released first, so the name can be taken again.
  SingleInstanceLock again(name);
  EXPECT_TRUE(again.acquired());
}

}  // namespace
}  // namespace os
