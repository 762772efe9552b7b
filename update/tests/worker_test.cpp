#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "update/model/nyraworkertask.h"
#include "update/tests/transfertestsupport.h"

namespace {

using namespace transfertest;

// A target that records which threads ran its commands.
class CountingTarget : public NyraTarget {
 public:
  int handleCommand(int code) override {
    std::lock_guard guard(lock);
    ++commands;
    threads.insert(std::this_thread::get_id());
    if (code == 99 && worker) refusedWait = !worker->waitThreads();
    return 1;
  }
  std::mutex lock;
  int commands = 0;
  std::set<std::thread::id> threads;
  NyraWorkerTask* worker = nullptr;
  std::atomic<bool> refusedWait{false};
};

TEST(WorkerTask, RunsCommandsOnAtMostEightThreadsAndEndsThem) {
  NyraManager manager;
  NyraWorkerTask worker(&manager.run());
  ASSERT_TRUE(worker.start(20));
  EXPECT_EQ(worker.thr_count(), size_t(NyraWorkerTask::kMaxThreads));
  CountingTarget target;
  target.worker = &worker;
  for (int i = 0; i < 200; ++i) ASSERT_EQ(worker.post(1, &target), 0);
  ASSERT_EQ(worker.post(99, &target), 0);
  // A thread of the task cannot wait for the task's threads: it would wait
  // for itself. The stop below drops a command a thread has taken but not yet
  // run, so every command runs first.
  const auto allRan = [&target] {
    std::lock_guard guard(target.lock);
    return target.commands == 201 && target.refusedWait;
  };
  for (int i = 0; i < 500 && !allRan(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(target.refusedWait);
  worker.stop();
  EXPECT_TRUE(worker.isStopRequested());
  EXPECT_TRUE(worker.waitThreads());
  EXPECT_FALSE(worker.hasThreads());
  std::lock_guard guard(target.lock);
  EXPECT_EQ(target.commands, 201);
  EXPECT_FALSE(target.threads.count(std::this_thread::get_id()));
}

// Commands still queued when the threads stop are dropped; a dropped verify
// no longer counts as pending on its target.
TEST_F(PackageFixture, DroppedVerifyCommandsAreNoLongerPending) {
  NyraWorkerTask worker(m_run);
  m_run->useCommandSink(&worker);  // no threads: commands wait in the queue
  NyraTarget* t = target(resource("a.txt", "data"));
  ASSERT_EQ(t->requestVerify(nullptr), 1);
  EXPECT_EQ(t->pendingRequests(), 1);
  EXPECT_EQ(worker.messageCount(), 1u);
  worker.stop();
  EXPECT_EQ(worker.messageCount(), 0u);
  EXPECT_EQ(t->pendingRequests(), 0);
  m_run->useCommandSink(&this->m_worker);
}

}  // namespace
