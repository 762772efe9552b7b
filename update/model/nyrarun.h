#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/sync.h"
#include "update/localfiles/nyrafileoperations.h"
#include "update/localfiles/nyrarootlock.h"
#include "update/model/nyracommandsink.h"
#include "update/model/nyraworkertask.h"
#include "update/nyraprogress.h"
#include "update/transfer/nyratransfertask.h"

class NyraBundle;
class NyraManager;
class NyraMap;
class NyraMoveJournal;
class NyraStaging;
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

  // Commands addressed to the run rather than to a target.
  enum Command : int {
    kContinue = 1,  // nothing to continue with
    kLoad = 20,     // load the metamap the run fetched
    kRun = 21,      // verify, fetch, move and apply
    kFinish = 22,   // end the run after a failure report
  };

  // The phases of a run; each visits every bundle, then every resource.
  enum Phase : int {
    kPhaseVerify = 0,
    kPhaseCount = 1,  // check-only: what a full run would fetch and move
    kPhaseFetch = 2,
    kPhaseMove = 3,
    kPhasePostverify = 4,
  };

  // What the count and fetch phases add up.
  struct PhaseCounts {
    int32_t files = 0;
    int64_t bytes = 0;
    int32_t moves = 0;
  };

  explicit NyraRun(NyraManager* manager);
  NyraRun(const NyraRun&) = delete;
  NyraRun& operator=(const NyraRun&) = delete;
  // Stops the worker threads and waits for them.
  ~NyraRun();

  // Starts an update run in two steps. beginUpdate, under the manager lock,
  // makes the run active and prepares its sources and the metamap file: 1,
  // 7 while one is active, 8 when no source can be fetched from, 0 with the
  // error number. launchUpdate, under no lock, starts the worker and the
  // metamap's fetch: 2 once the run is handed on, 0 with the error number
  // when the worker cannot start. A run that does not go on is idle again.
  int beginUpdate(bool checkOnly);
  int launchUpdate();
  // Waits, under no lock, for the end of the run launchUpdate handed on: 1, 3
  // (update needed), 4 (bootstrap update needed), 14 (postverify failed), or
  // 0 with the run's result as error number.
  int waitForEnd();
  // Waits for the threads of an earlier run, under no lock (a thread that
  // still reports may be in a callback that calls the host's exports); false
  // on one of those threads, which cannot wait for itself.
  bool awaitEndedThreads();

  // Decides the phase's commands under the map's lock and posts them after
  // it: 1, or 0 with the error number when a target cannot be made or a
  // command not posted.
  int runPhase(NyraMap& map, int phase, PhaseCounts& counts);
  // The moves of the current run, made and undone as one; each run starts
  // a new journal.
  NyraMoveJournal& journal();
  // Waits until the phase's commands have all reported (or, stopOnFailure,
  // until one failed): 1, or 13 when the run was canceled (once every
  // command out has reported).
  int waitPhase(bool stopOnFailure);
  // Waits for the phase's commands (the move phase only until one failed)
  // and says how the phase ended: 1, 0 when one of its commands failed, or
  // 13 when a cancel came at any moment before that answer, the wait's end
  // included.
  int endPhase(int phase);
  // Tests: called on the run's thread when a phase's wait has ended, between
  // the run's two looks at how the phase went (its failures, then a cancel),
  // where a cancel is the hardest to see; null for none.
  void onPhaseWaited(std::function<void(int phase)> hook);
  // Waits until every command of the phase has reported, whether canceled
  // or failed; only a worker thread asked to stop stops waiting.
  void settleCommands();

  // Runs a run command on a worker thread.
  void command(int code);
  // Rebuilds transferTasks from the map's sources: the first package's
  // (withMapLocators: also its metamap locators'), then (withMetamapSources)
  // the metamap's own and the host's address. One task per address text and
  // map-locator mark; false when there is none (or memory ran out, error
  // number 12).
  bool collectSources(bool withMapLocators, bool withMetamapSources);
  // Orders transferTasks: package sources, metamap locator sources, metamap
  // sources; within each, by the place of their server in the host's list of
  // preferred servers, those of no preferred server last.
  void sortServers();
  // Asks the worker threads to stop and waits for them (all but the calling
  // thread, when it is one of them).
  void shutDown();
  NyraManager* manager() const { return m_manager; }

  // Raises the cancel and failure counters and wakes the run's waits.
  void cancel();
  bool isCancelRequested() const { return m_cancelCounter > 0; }
  // A cancel, or the worker asked the calling thread to stop.
  bool isStopRequested() const;

  // A command for the worker: -1 with error number 22 when there is none.
  int post(int code, NyraTarget* target);
  // Puts a worker of the caller's in place of the run's own (tests); null
  // gives the run's own back.
  void useCommandSink(NyraCommandSink* sink) { m_sink = sink ? sink : &m_worker; }
  NyraCommandSink* commandSink() const { return m_sink.load(); }
  // The same for the changes whose order on the disk matters.
  void useFileOperations(NyraFileOperations* operations) {
    m_fileOperations = operations ? operations : &m_ownFileOperations;
  }
  NyraFileOperations& fileOperations() const { return *m_fileOperations.load(); }

  // The lock that keeps every other run off the local root, taken before a
  // run starts (and before its start-up recovery) and given back when the
  // run ends or does not start after all.
  NyraRootLock::Outcome lockRoot(const std::string& localRoot);
  void unlockRoot();
  // QXNyra_ResetLocalVerifies while a run goes on: the run keeps the marks
  // it works with, and the next run reads every file again.
  void resetVerifiesAtNextRun() { m_resetPending = true; }
  bool takePendingReset() { return m_resetPending.exchange(false); }

  // Gives the report to the target, its requesters and the monitor, then
  // counts it against the run's phase and wakes the run's waits. A report
  // without a target goes to the monitor under the package's name.
  void reportStatus(NyraTarget* target, int code, int value, const char* text);
  // Counts one command of the current phase as ended without a report: a
  // check that a cancel cut short has nothing to tell about its file.
  void endCommandUnreported();
  // The manager's monitor, or null while the verify phase runs without
  // reports.
  NyraProgressMonitor* monitor() const;
  // A monitor set by the host ends that silence.
  void monitorChanged() { m_monitorWithheld = false; }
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
  std::atomic<int32_t> m_failureCounter{0};
  std::atomic<int32_t> m_pendingCounter{0};
  std::atomic<int32_t> m_cancelCounter{0};
  std::atomic<bool> m_runSucceeded{false};
  std::atomic<int32_t> m_runResult{0};
  std::atomic<int32_t> m_runMode{kIdle};

  // The sources of the run in the order a fetch tries them; under taskLock.
  // The list is rebuilt only between phases, never while fetches are out.
  std::vector<std::unique_ptr<NyraTransferTask>> m_transferTasks;

 private:
  // A target's last report against the pending and failure counts.
  void countFinalReport(int code, int value);
  // The result of a step whose end of the run was reported already.
  static constexpr int kEndReported = -1;

  bool startWorker();
  // Drops queued commands and ends the threads; with wait, waits for them
  // (never from a worker thread, which would wait for itself).
  void stopWorker(bool wait);
  // The run's end: idle, and the synchronous caller woken.
  void finish();
  // The result the synchronous caller gets for the run's outcome.
  int outcome();

  // The run itself, on worker threads. The steps give a NyraResult, or
  // kEndReported.
  void loadCommand();
  void runUpdate();
  int runSteps(NyraMap& map, bool checkOnly);
  int checkOnlyOutcome(NyraMap& map);
  int fetchAll(NyraMap& map);
  int moveAll(NyraMap& map);
  // Undoes the moves and reports the failed move phase; 13 instead when a
  // cancel came, for the run's end to undo and report.
  int moveFailed(NyraMap& map);
  // The same when the moves could not be written down, after a report that
  // says why.
  int journalFailed(NyraMap& map);
  // The patch chain and the automatically extracted bundles, applied into
  // the staging folder and then moved into place.
  int applyBundles(NyraMap& map);
  int installStaged(NyraMap& map, NyraStaging& staging);
  // Reports how a run that did not report its end yet ended, after its
  // moves were kept (and, for a whole update, the fetched metamap put in
  // place) or undone. A run whose journal's removal did not reach the disk
  // is undone and fails with the system's error number.
  void endRun(int result, NyraMap* map);
  bool moveMetamapIntoPlace();
  // Puts back what the run moved; the map's targets verify again next time.
  void undoMoves(NyraMap& map);
  // Removes the transfer folder if empty, ends the run and the worker; the
  // error number stays.
  void closeRun();
  // A report that goes to the host only, under the package's name.
  void reportToHost(int code, int value, const char* text);

  // What a phase does about one target, decided under the map's lock and
  // done after it is released.
  struct PhaseStep {
    enum Kind { kVerify, kPost, kAvailable } kind;
    NyraTarget* target;
    int command;  // kPost: the target command
  };
  int planPhase(NyraMap& map, int phase, PhaseCounts& counts, std::vector<PhaseStep>& steps);
  int takeSteps(const std::vector<PhaseStep>& steps);
  int visit(NyraResource& entry, int phase, const NyraMap& map, PhaseCounts& counts,
            std::vector<PhaseStep>& steps);
  int postCounted(NyraTarget& target, int code);
  // Verifies again what the run is meant to leave in place: 1, 13, 14.
  int postverify(NyraMap& map);
  // The automatically extracted bundles in place or fetched: counted, or
  // applied by the patch and unzip sequences into staging. 1, 11 for a kind
  // that cannot be applied, or the sequences' result.
  int processAutoextract(NyraMap& map, bool countOnly, int32_t& count,
                         NyraStaging* staging = nullptr);

  NyraManager* m_manager;
  mutable std::recursive_mutex m_runLock;  // run mode changes, the metamap file
  std::recursive_mutex m_statusLock;
  std::recursive_mutex m_taskLock;
  os::Event m_wakeEvent{os::Event::Reset::Auto};
  std::unique_ptr<NyraResource> m_metamapResource;
  std::unique_ptr<NyraMoveJournal> m_journal;
  NyraRootLock m_rootLock;                       // under m_runLock
  std::function<void(int phase)> m_phaseWaited;  // under m_runLock
  // Set while runUpdate works: it ends the run itself, after clearing up.
  std::atomic<bool> m_updating{false};
  std::atomic<bool> m_resetPending{false};
  NyraFileOperations m_ownFileOperations;
  std::atomic<NyraFileOperations*> m_fileOperations{&m_ownFileOperations};
  std::atomic<bool> m_monitorWithheld{false};
  NyraWorkerTask m_worker{this};
  std::atomic<NyraCommandSink*> m_sink{&m_worker};
};
