#pragma once

#include <ace/Task_T.h>

#include <atomic>
#include <cstddef>

#include "update/model/nyracommandsink.h"

class NyraRun;
class NyraTarget;

// The threads that carry an update run out: each takes the next command from
// the task's queue and runs it, a target command on its target, a run command
// (1, 20, 21, 22) on the run. An empty message hangs one thread up.
class NyraWorkerTask : public ACE_Task<ACE_MT_SYNCH>, public NyraCommandSink {
 public:
  static constexpr int kDefaultThreads = 4;
  static constexpr int kMaxThreads = 8;
  // Room for the host's callback, which runs on these threads.
  static constexpr size_t kStackSize = 512 * 1024;

  explicit NyraWorkerTask(NyraRun* run);
  NyraWorkerTask(const NyraWorkerTask&) = delete;
  NyraWorkerTask& operator=(const NyraWorkerTask&) = delete;
  // Stops the threads and waits for them.
  ~NyraWorkerTask() override;

  // Starts count threads (at most 8) when none runs: true when threads run.
  bool start(int count);
  // Queues a command (never blocks): 0, or -1 with error number 12.
  int post(int code, NyraTarget* target) override;
  // The threads have been asked to stop (until the next start).
  bool isStopRequested() const override;
  // Asks every thread to stop after its current command and hangs each one
  // up; the queued commands are dropped.
  void stop();
  // Waits until every thread has ended; not from one of the task's own
  // threads, which would wait for itself (false then).
  bool waitThreads();
  // Drops every queued command without waiting for one; a dropped verify
  // no longer counts as pending on its target.
  void drain();
  bool hasThreads() const { return thr_count() > 0; }
  size_t messageCount() { return msg_queue()->message_count(); }
  // Whether the calling thread is one of this task's.
  bool isWorkerThread() const;

  int svc() override;

 private:
  struct Command {
    int code = 0;
    NyraTarget* target = nullptr;
  };
  void execute(const Command& command);
  static void forget(const Command& command);

  NyraRun* m_run;
  std::atomic<bool> m_stopping{false};
};
