// The transfer side of a target: verify by size and digest, fetch through
// the map's transfer tasks, move into place.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/os/files.h"
#include "platform/os/find.h"
#include "update/localfiles/nyrafilecheck.h"
#include "update/localfiles/nyrafilestream.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/localfiles/nyramovejournal.h"
#include "update/model/nyraresource.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"

namespace {

// What the file check says of a file that is not the one described.
constexpr int kDigestMismatch = -8;
constexpr int kSizeMismatch = -9;

// The per-file and the run texts of a fetch failure.
struct FetchFailure {
  int code;
  int value;
  const char* text;
  int runValue;
  const char* runText;
};

// How a fetch that ends on a task's result reports it; none for a cancel
// (and for any result a task should not give).
std::optional<FetchFailure> failureFor(int result, int error, const char* address) {
  switch (result) {
    case kFetchNotAvailable: return FetchFailure{-1, error, address, -3, address};
    case kFetchSourceFailed: return FetchFailure{-7, error, address, 2, address};
    case kFetchUnreachable:
      return FetchFailure{-7, -3, address, -3,
                          "package update failed - problems accessing source URI"};
    case kFetchLocalFileError:
      return FetchFailure{-7, error,
                          "unable to create resource in local directory (out of disk space?)",
                          error, "package update failed - unable to create map local directory"};
    case kFetchTruncated:
      return FetchFailure{-7, -12, "transfer incomplete or truncated", -12,
                          "package update failed - transfer incomplete or truncated"};
    case kFetchSystemError:
      return FetchFailure{-7, error, "resource transfer failed: system error", error,
                          "package update failed - system error"};
    default: return std::nullopt;
  }
}

// Results after which the task may have left part of the file behind.
bool leavesPartialFile(int result) {
  return result == kFetchSourceFailed || result == kFetchUnreachable || result == kFetchTruncated ||
         result == kFetchSystemError;
}

}  // namespace

int NyraTarget::checkFile(const NyraResource& entry, const char* path) {
  return checkFileContent(path, entry.m_size, entry.digestText(), [this] { return isCanceled(); });
}

bool NyraTarget::verify(bool inTransfer, bool afterTransfer) {
  const char* place = inTransfer ? "transfer" : "target";
  char text[64];
  NyraResource* entry;
  {
    std::lock_guard guard(m_lock);
    entry = m_entry;
  }
  // The file is read, and every report made, with no lock held: a report
  // may reach the host, whose function may call the exports.
  if (!entry) {
    report(afterTransfer ? -15 : -5, -19, "verify failed: logic error (target has no resource)");
    return false;
  }
  if (isVerifiedIn(inTransfer)) {
    std::snprintf(text, sizeof text, "already verified (in %s directory)", place);
    report(5, 0, text);
    return true;
  }
  // A canceled run learns nothing more about its files. A check that is not
  // made, or that the cancel cut short, found the file neither right nor
  // wrong: it ends without a report of its own, and the run reports the
  // cancel.
  if (isCanceled()) {
    endCommandUnreported();
    return false;
  }
  std::snprintf(text, sizeof text, "begin verify in %s directory", place);
  report(2, int32_t(entry->m_size), text);
  const int failure = checkFile(*entry, inTransfer ? transferPath() : targetPath());
  if (failure == kFileCheckCanceled) {
    endCommandUnreported();
    return false;
  }
  verifiedIn(inTransfer, failure == 0);
  if (failure == 0) {
    std::snprintf(text, sizeof text, "successful verify in %s directory", place);
    report(afterTransfer ? 15 : 5, 0, text);
  } else {
    // A download that is not the file the metamap describes is of no use to
    // any later run: it goes.
    if (inTransfer && (failure == kDigestMismatch || failure == kSizeMismatch))
      removeTransferFile();
    std::snprintf(text, sizeof text, "verify failed in %s directory", place);
    report(afterTransfer ? -15 : -5, failure, text);
  }
  return failure == 0;
}

bool NyraTarget::fetch(bool runMode) {
  NyraRun* owner = run();
  if (!owner) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  // One fetch of a target runs at a time, on one worker thread; the target's
  // lock guards only what other threads read, and no report is made under it.
  auto fail = [&](const FetchFailure& failure) {
    reportCounted(runMode, failure.code, failure.value, failure.text);
    if (runMode) reportCounted(true, -9, failure.runValue, failure.runText);
    return false;
  };
  bool canceled = isCanceled();
  if (runMode && !canceled && !m_manager->createTransferDirectory()) {
    const int error = nyraErrorNumber();
    return fail({-7, error, "unable to create transfer directory", 20,
                 "package update failed: unable to create transfer directory"});
  }
  if (!canceled && !transferPath()) {
    const PathRefusal refusal = pathRefusal();
    return fail({-7, refusal.error, refusal.text.c_str(), refusal.error, refusal.text.c_str()});
  }
  // Tasks are looked up under the task lock and run without it: the list is
  // rebuilt only between the phases of a run, never while fetches are out.
  auto taskAt = [owner](uint32_t index) -> NyraTransferTask* {
    std::lock_guard tasks(owner->taskLock());
    return index < owner->m_transferTasks.size() ? owner->m_transferTasks[index].get() : nullptr;
  };
  uint32_t index = 0;
  if (!canceled) {
    while (taskAt(index) && !taskAt(index)->usable()) ++index;
    if (!taskAt(index)) return fail({-1, -3, "(all URLs exhausted)", -3, "(all URLs exhausted)"});
  }
  while (!canceled) {
    NyraTransferTask* task = taskAt(index);
    {
      std::lock_guard guard(m_lock);
      m_sourceIndex = index;
    }
    if (runMode) ++owner->m_pendingCounter;
    const int result = task->run(this);
    const int error = nyraErrorNumber();
    const std::string source = describeFailedSource(*task);
    const char* address = source.c_str();
    if (result == kFetchDone) {
      {
        std::lock_guard guard(m_lock);
        m_continuation = runMode ? &NyraTarget::continueWithLoad : &NyraTarget::continueWithVerify;
      }
      if (postCommand(kContinue) == 0) return true;
      const int postError = nyraErrorNumber();
      return fail({-7, postError, "resource transfer failed: system error", postError,
                   "package update failed - system error"});
    }
    const bool tryNext =
        result == kFetchNotAvailable || result == kFetchSourceFailed || result == kFetchUnreachable;
    if (leavesPartialFile(result)) removeTransferFile();
    if (tryNext && taskAt(index + 1)) {
      ++index;
      canceled = isCanceled();
      continue;
    }
    if (const auto failure = failureFor(result, error, address)) return fail(*failure);
    canceled = true;
  }
  return fail({-7, -18, "transfer terminated by user request", -18,
               "package update terminated by user request"});
}

NyraLocalFiles NyraTarget::localFiles() const {
  return NyraLocalFiles(m_manager ? m_manager->localRoot() : std::string());
}

bool NyraTarget::createTransferFile(NyraFileStream& file) {
  const char* path = transferPath();
  if (!path) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  return localFiles().createFile(path, file);
}

void NyraTarget::removeTransferFile() {
  if (const char* path = transferPath()) localFiles().removeFile(path);
}

int NyraTarget::moveIntoPlace() {
  const char* from = transferPath();
  const char* to = targetPath();
  NyraRun* owner = run();
  if (!from || !to || !owner) {
    setNyraErrorNumber(NyraError::kInvalid);
    return 0;
  }
  // The file in place goes aside, where the run's journal finds it should
  // the run be undone; the new one takes its place.
  return owner->journal().move(from, to) ? 1 : 0;
}

void NyraTarget::moveCommand() {
  // Posted for a transfer copy found correct; when that was forgotten since
  // (the host reset the verifications) there is nothing that may be moved,
  // and the move phase still hears that this command is done. The move is
  // made under no lock: it takes the run's journal.
  const bool moved = isVerifiedIn(true) && moveIntoPlace();
  {
    std::lock_guard guard(m_lock);
    if (!moved) {
      const char* transfer = transferPath();
      if (!transfer || !os::fileExists(transfer)) m_verifiedInTransfer = false;
    } else {
      m_verifiedInTransfer = false;
    }
    m_verifiedInTarget = moved;
  }
  if (moved)
    report(8, 0, "resource moved from transfer directory and is now available");
  else
    report(-8, -13, "error moving file from transfer directory to target directory");
}
