#include "update/nyramap.h"

#include "update/nyraerrors.h"
#include "update/nyratarget.h"

namespace {

constexpr int kFinishCommand = 22;
constexpr int kRunFailed = -9;

// Reports that end one outstanding command of the current phase.
bool isFinalCode(int code) {
  return code < 0 || code == 0 || code == 5 || code == 6 || code == 8 || code == 15;
}

}  // namespace

int NyraMap::post(int code, NyraTarget* target) {
  NyraCommandSink* sink = worker.load();
  if (!sink) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  return sink->post(code, target);
}

bool NyraMap::isStopRequested() const {
  if (isCancelRequested()) return true;
  const NyraCommandSink* sink = worker.load();
  return sink && sink->isStopRequested();
}

void NyraMap::reportStatus(NyraTarget* target, int code, int value, const char* text) {
  {
    // Only the run's counters are changed under the status lock: a target
    // reports while it holds its own lock, so taking a target's lock in here
    // could wait on a thread that waits for this one.
    std::lock_guard guard(m_statusLock);
    if (runMode != 0 && isFinalCode(code)) {
      --pendingCounter;
      if (code < 0) ++failureCounter;
      if (code == kRunFailed) {
        runResult = value;
        post(kFinishCommand, nullptr);
      }
      if (code == 0) {
        m_metamapRecord.wakeEvent.set();
        return;
      }
    }
  }
  NyraStatus status;
  status.code = code;
  status.text = text ? text : "";
  status.value = value;
  if (target) {
    // A requester's or the host's fault must not end the worker thread.
    try {
      target->statusSink(&status);
      if (NyraProgressMonitor* progress = monitor()) target->reportToMonitor(progress, &status);
    } catch (...) {}
  }
  m_metamapRecord.wakeEvent.set();
}
