#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/sync.h"
#include "update/nyracommandsink.h"
#include "update/nyraprogress.h"
#include "update/nyratransfertask.h"

class NyraManager;
class NyraResource;
class NyraTarget;

// The state of update runs: the counters of the current phase, the sources
// to fetch from, the worker commands, the status reports and the metamap
// file. One run object lives as long as its manager; the metamap model it
// works on (NyraMap) is replaced whenever a fetched metamap loads, and the
// run simply goes on with the new one.
//
// Locks, in the order they may be taken: the manager lock, a map's lock, a
// target's lock, then the run's task and status locks. The counters are
// atomics. Nothing here takes a lock to cancel, so a host may cancel from any
// thread, also while it holds what its own callback holds.
class NyraRun {
 public:
  enum Mode : int32_t {
    kIdle = 0,
    kFullUpdate = 1,
    kCheckOnly = 2,
    kVerifyPhase = 3,  // also the postverify phase
    kCountPhase = 4,
    kFetchPhase = 5,
    kMovePhase = 6,
  };

  explicit NyraRun(NyraManager* manager);
  NyraRun(const NyraRun&) = delete;
  NyraRun& operator=(const NyraRun&) = delete;
  ~NyraRun();

  // Starts an update run: 7 while one is active, 8 when no source can be
  // fetched from, 2 once the run is handed on, or 0 with the error number.
  int startUpdate(bool checkOnly, bool synchronous);

  // Raises the cancel and failure counters and wakes the run's waits.
  void cancel();
  bool isCancelRequested() const { return cancelCounter > 0; }
  // A cancel, or the worker asked the calling thread to stop.
  bool isStopRequested() const;

  // A command for the worker: -1 with error number 22 when there is none.
  int post(int code, NyraTarget* target);
  // Puts a worker of the caller's in place of the run's own (tests).
  void useCommandSink(NyraCommandSink* sink) { m_sink = sink; }
  NyraCommandSink* commandSink() const { return m_sink.load(); }

  // Counts the report against the run's phase, then gives it to the target,
  // its requesters and the monitor, and wakes the run's waits. A report
  // without a target goes to the monitor under the package's name.
  void reportStatus(NyraTarget* target, int code, int value, const char* text);
  // The manager's monitor, or null while a phase runs without reports.
  NyraProgressMonitor* monitor() const;
  os::Event& wakeEvent() { return m_wakeEvent; }

  // The metamap file as a resource of its own, with the target that knows
  // where it lies locally and where a fetched copy lands: 1, or 0 with error
  // number 12.
  int createMetamapResource();
  NyraResource* metamapResource() const;
  NyraTarget* metamapTarget() const;

  std::recursive_mutex& taskLock() { return m_taskLock; }
  std::recursive_mutex& statusLock() { return m_statusLock; }

  // The counters of the current phase and the run's outcome.
  std::atomic<int32_t> failureCounter{0};
  std::atomic<int32_t> pendingCounter{0};
  std::atomic<int32_t> cancelCounter{0};
  std::atomic<bool> runSucceeded{false};
  std::atomic<int32_t> runResult{0};
  std::atomic<int32_t> runMode{kIdle};

  // The sources of the run in the order a fetch tries them; under taskLock.
  // The list is rebuilt only between phases, never while fetches are out.
  std::vector<std::unique_ptr<NyraTransferTask>> transferTasks;

 private:
  bool hasFetchableSource();

  NyraManager* m_manager;
  mutable std::recursive_mutex m_runLock;  // run mode changes, the metamap file
  std::recursive_mutex m_statusLock;
  std::recursive_mutex m_taskLock;
  os::Event m_wakeEvent{os::Event::Reset::Auto};
  std::unique_ptr<NyraResource> m_metamapResource;
  std::atomic<NyraCommandSink*> m_sink{nullptr};
};
