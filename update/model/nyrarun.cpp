#include "update/model/nyrarun.h"

#include <new>
#include <string>

#include "update/localfiles/nyramovejournal.h"
#include "update/model/nyramap.h"
#include "update/model/nyraresource.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"

namespace {

constexpr int kRunFailed = -9;
constexpr size_t kMaxPackageNameInFile = 255;
constexpr int kPathCapacity = 260;

// Reports that end one outstanding command of the current phase.
bool isFinalCode(int code) {
  return code < 0 || code == 0 || code == 5 || code == 6 || code == 8 || code == 15;
}

}  // namespace

NyraRun::NyraRun(NyraManager* manager) : m_manager(manager) {}

NyraRun::~NyraRun() {
  shutDown();
}

void NyraRun::shutDown() {
  stopWorker(true);
}

void NyraRun::command(int code) {
  switch (code) {
    case kLoad: loadCommand(); break;
    case kRun: runUpdate(); break;
    case kFinish:
      // A failure reported by the run's own steps ends the run there, once
      // its folders are cleared up; this ends a run whose metamap fetch
      // failed.
      if (m_updating) break;
      stopWorker(false);
      finish();
      break;
    default: break;  // kContinue: a run has nothing to continue with
  }
}

bool NyraRun::startWorker() {
  m_wakeEvent.reset();
  return m_worker.start(NyraWorkerTask::kDefaultThreads);
}

void NyraRun::stopWorker(bool wait) {
  m_worker.stop();
  if (wait && m_worker.waitThreads()) m_worker.drain();
}

bool NyraRun::awaitEndedThreads() {
  return !m_worker.hasThreads() || m_worker.waitThreads();
}

void NyraRun::finish() {
  std::lock_guard guard(m_runLock);
  m_rootLock.release();
  m_runMode = kIdle;
  m_manager->runEndEvent().set();
}

NyraRootLock::Outcome NyraRun::lockRoot(const std::string& localRoot) {
  std::lock_guard guard(m_runLock);
  return m_rootLock.take(localRoot);
}

void NyraRun::unlockRoot() {
  std::lock_guard guard(m_runLock);
  m_rootLock.release();
}

void NyraRun::cancel() {
  ++m_cancelCounter;
  ++m_failureCounter;
  m_wakeEvent.set();
}

int NyraRun::post(int code, NyraTarget* target) {
  NyraCommandSink* sink = m_sink.load();
  if (!sink) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  return sink->post(code, target);
}

bool NyraRun::isStopRequested() const {
  if (isCancelRequested()) return true;
  const NyraCommandSink* sink = m_sink.load();
  return sink && sink->isStopRequested();
}

NyraProgressMonitor* NyraRun::monitor() const {
  return m_monitorWithheld || !m_manager ? nullptr : m_manager->monitor();
}

void NyraRun::reportStatus(NyraTarget* target, int code, int value, const char* text) {
  bool ends;
  {
    // Only the run's counters are changed under the status lock: a target
    // reports while it holds its own lock, so taking a target's lock in here
    // could wait on a thread that waits for this one.
    std::lock_guard guard(m_statusLock);
    ends = m_runMode != kIdle && isFinalCode(code);
    if (ends && code == 0) {
      endCommandUnreported();
      return;
    }
  }
  NyraStatus status;
  status.code = code;
  status.text = text ? text : "";
  status.value = value;
  // A requester's or the host's fault must not end the worker thread.
  try {
    if (target) {
      target->statusSink(&status);
      if (NyraProgressMonitor* progress = monitor()) target->reportToMonitor(progress, &status);
    } else {
      reportToHost(code, value, status.text);
    }
  } catch (...) {}
  // A target's last report is counted only once it has been delivered, so the
  // run's own final report can never reach the host ahead of it. Only such a
  // report changes what the run waits for: progress (a report per kilobyte
  // of a transfer) wakes nobody.
  if (ends) {
    countFinalReport(code, value);
    m_wakeEvent.set();
  }
}

void NyraRun::endCommandUnreported() {
  std::lock_guard guard(m_statusLock);
  if (m_runMode == kIdle) return;
  --m_pendingCounter;
  m_wakeEvent.set();
}

void NyraRun::countFinalReport(int code, int value) {
  std::lock_guard guard(m_statusLock);
  // The run's wait reads these without the lock, the pending count first: a
  // failure counted after its command stopped being pending could be missed.
  if (code < 0) ++m_failureCounter;
  --m_pendingCounter;
  if (code == kRunFailed) {
    m_runResult = value;
    post(kFinish, nullptr);
  }
}

void NyraRun::reportToHost(int code, int value, const char* text) {
  NyraProgressMonitor* progress = monitor();
  if (!progress) return;
  NyraStatus status;
  status.code = code;
  status.text = text ? text : "";
  status.value = value;
  const std::string name = m_manager->packageName();
  try {
    progress->report(name.c_str(), &status);
  } catch (...) {
    // The host's fault must not end the worker thread.
  }
}

int NyraRun::createMetamapResource() {
  std::lock_guard guard(m_runLock);
  m_metamapResource.reset();
  std::unique_ptr<NyraResource> resource(new (std::nothrow) NyraResource());
  if (!resource || !m_manager) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return kNyraFailed;
  }
  resource->m_fromMetamap = false;
  resource->m_name = m_manager->packageName().substr(0, kMaxPackageNameInFile) + ".mmz";
  // The metamap lies beside the package root, not inside it.
  char local[kPathCapacity];
  char fetched[kPathCapacity];
  NyraTarget* target = ensureTarget(m_manager, resource.get());
  if (!target ||
      m_manager->makeLocalPath(resource->m_name.c_str(), local, kPathCapacity, false, false) <= 0 ||
      m_manager->makeLocalPath(resource->m_name.c_str(), fetched, kPathCapacity, true, false) <=
          0 ||
      !target->setPaths(local, fetched)) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return kNyraFailed;
  }
  m_metamapResource = std::move(resource);
  return kNyraOk;
}

NyraResource* NyraRun::metamapResource() const {
  std::lock_guard guard(m_runLock);
  return m_metamapResource.get();
}

NyraTarget* NyraRun::metamapTarget() const {
  std::lock_guard guard(m_runLock);
  return m_metamapResource ? m_metamapResource->target() : nullptr;
}
