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
#include "update/md5context.h"
#include "update/nyraerrors.h"
#include "update/nyrafilestream.h"
#include "update/nyralocalfiles.h"
#include "update/nyramanager.h"
#include "update/nyraresource.h"
#include "update/nyrarun.h"
#include "update/nyratarget.h"

namespace {

constexpr int kVerifyBlock = 16384;
constexpr int kOpenFailed = -1;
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

int NyraTarget::checkFile(const char* path) {
  const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kVerifyBlock]);
  if (!buffer) return NyraError::kNoMemory;
  NyraFileStream file;
  if (!path || !file.open(path, NyraStream::kReadExisting)) return kOpenFailed;
  const int64_t size = file.size();
  if (size != int64_t(m_entry->m_size)) return kSizeMismatch;
  Md5Context md5;
  int64_t done = 0;
  while (done < size && !isCanceled()) {
    const int got = file.read(buffer.get(), kVerifyBlock);
    if (got < 1) break;
    md5.update(buffer.get(), size_t(got));
    done += got;
  }
  // A read that stopped early (a cancel or a read error) confirmed nothing:
  // such a file is not correct.
  if (done != size) return kDigestMismatch;
  char text[Md5Context::kTextLength + 1];
  Md5Context::toText(md5.final(), text);
  return m_entry->digestText() == text ? 0 : kDigestMismatch;
}

bool NyraTarget::verify(bool inTransfer, bool afterTransfer) {
  std::lock_guard guard(m_lock);
  const char* place = inTransfer ? "transfer" : "target";
  char text[64];
  if (!m_entry) {
    report(afterTransfer ? -15 : -5, -19, "verify failed: logic error (target has no resource)");
    return false;
  }
  if (isVerifiedIn(inTransfer)) {
    std::snprintf(text, sizeof text, "already verified (in %s directory)", place);
    report(5, 0, text);
    return true;
  }
  std::snprintf(text, sizeof text, "begin verify in %s directory", place);
  report(2, int32_t(m_entry->m_size), text);
  const int failure = checkFile(inTransfer ? transferPath() : targetPath());
  verifiedIn(inTransfer, failure == 0);
  if (failure == 0) {
    std::snprintf(text, sizeof text, "successful verify in %s directory", place);
    report(afterTransfer ? 15 : 5, 0, text);
  } else {
    std::snprintf(text, sizeof text, "verify failed in %s directory", place);
    report(afterTransfer ? -15 : -5, failure, text);
  }
  return failure == 0;
}

bool NyraTarget::fetch(bool runMode) {
  std::unique_lock guard(m_lock);
  NyraRun* owner = run();
  if (!owner) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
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
  // Tasks are looked up under the task lock and run without it: the list is
  // rebuilt only between the phases of a run, never while fetches are out.
  auto taskAt = [owner](uint32_t index) -> NyraTransferTask* {
    std::lock_guard tasks(owner->taskLock());
    return index < owner->m_transferTasks.size() ? owner->m_transferTasks[index].get() : nullptr;
  };
  if (!canceled) {
    m_sourceIndex = 0;
    while (taskAt(m_sourceIndex) && !taskAt(m_sourceIndex)->usable()) ++m_sourceIndex;
    if (!taskAt(m_sourceIndex))
      return fail({-1, -3, "(all URLs exhausted)", -3, "(all URLs exhausted)"});
  }
  while (!canceled) {
    NyraTransferTask* task = taskAt(m_sourceIndex);
    if (runMode) ++owner->m_pendingCounter;
    guard.unlock();
    const int result = task->run(this);
    guard.lock();
    const int error = nyraErrorNumber();
    const std::string source = describeFailedSource(*task);
    const char* address = source.c_str();
    if (result == kFetchDone) {
      m_continuation = runMode ? &NyraTarget::continueWithLoad : &NyraTarget::continueWithVerify;
      if (postCommand(kContinue) == 0) return true;
      const int postError = nyraErrorNumber();
      return fail({-7, postError, "resource transfer failed: system error", postError,
                   "package update failed - system error"});
    }
    const bool tryNext =
        result == kFetchNotAvailable || result == kFetchSourceFailed || result == kFetchUnreachable;
    if (leavesPartialFile(result)) removeTransferFile();
    if (tryNext && taskAt(m_sourceIndex + 1)) {
      ++m_sourceIndex;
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
  std::lock_guard guard(m_lock);
  const char* from = transferPath();
  const char* to = targetPath();
  if (!from || !to) {
    setNyraErrorNumber(NyraError::kInvalid);
    return 0;
  }
  NyraLocalFiles files = localFiles();
  if (files.move(from, to, false)) return 1;
  files.createParentFolders(to);
  if (files.move(from, to, false)) return 1;
  const auto attributes = files.attributes(from);
  if (!attributes) {
    setNyraErrorNumber(NyraError::kNoEntry);
    return 0;
  }
  if (*attributes & os::kAttributeFolder) {
    setNyraErrorNumber(NyraError::kIsFolder);
    return 0;
  }
  // The file in place is replaced only by a writable transfer copy, and in
  // one step: a failed replace leaves it as it was.
  if (!(*attributes & os::kAttributeReadOnly) && files.move(from, to, true)) return 1;
  setNyraErrorNumber(NyraError::kAccess);
  return 0;
}

void NyraTarget::moveCommand() {
  std::lock_guard guard(m_lock);
  // Posted for a transfer copy found correct; when that was forgotten since
  // (the host reset the verifications) there is nothing that may be moved,
  // and the move phase still hears that this command is done.
  if (m_verifiedInTransfer && moveIntoPlace()) {
    m_verifiedInTransfer = false;
    m_verifiedInTarget = true;
    report(8, 0, "resource moved from transfer directory and is now available");
    return;
  }
  const char* transfer = transferPath();
  if (!transfer || !os::fileExists(transfer)) m_verifiedInTransfer = false;
  m_verifiedInTarget = false;
  report(-8, -13, "error moving file from transfer directory to target directory");
}
