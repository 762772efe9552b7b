#include "update/transfer/nyrafiletransfer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/os/files.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/localfiles/nyrafilestream.h"
#include "update/localfiles/nyraknowndigests.h"
#include "update/md5context.h"
#include "update/model/nyraresource.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"

namespace {

constexpr size_t kPathCapacity = 260;
constexpr int kCopyBlock = 16384;
constexpr int kBeginTransfer = 3;
constexpr int kEndTransfer = 7;

void reportStatus(NyraTarget* target, int code, int value, const char* text) {
  if (NyraRun* run = target->run()) run->reportStatus(target, code, value, text);
}

bool isCanceled(const NyraTarget* target) {
  const NyraRun* run = target->run();
  return run && run->isStopRequested();
}

}  // namespace

NyraFileTransfer::~NyraFileTransfer() {
  markUnusable();
  close();
}

int NyraFileTransfer::close(u_long) {
  return 0;
}

bool NyraFileTransfer::sourceAvailable(const char* sourcePath, size_t room) {
  std::lock_guard guard(m_lock);
  if (!m_sourceChecked) {
    m_sourceChecked = true;
    m_sourceUnavailable = room < 1 || !os::fileExists(sourcePath);
    if (m_sourceUnavailable) markUnusable();
  }
  return !m_sourceUnavailable;
}

NyraFetchResult NyraFileTransfer::run(NyraTarget* target) {
  setNyraTransferRefusal({});
  const std::string sourcePath = source().path().substr(0, kPathCapacity - 1);
  const size_t room = kPathCapacity - sourcePath.size();
  if (!sourceAvailable(sourcePath.c_str(), room)) return kFetchNotAvailable;

  const NyraResource* entry = target->entry();
  const std::string name = entry ? entry->m_name : std::string();
  if (name.size() + 1 >= room) {
    markUnusable();
    close();
    return kFetchSourceFailed;
  }
  // The name comes from a downloaded metamap: it may not reach outside the
  // source folder. Other files of this source stay usable.
  if (name.empty() || !isConfinedName(name)) {
    setNyraErrorNumber(NyraError::kInvalid);
    return kFetchSourceFailed;
  }
  std::string sourceFile = sourcePath;
  if (!sourceFile.empty() && sourceFile.back() != '\\') sourceFile += '\\';
  sourceFile += name;

  setNyraErrorNumber(NyraError::kNone);
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlock]);
  if (!buffer) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return kFetchSystemError;
  }
  NyraFileStream in;
  if (!in.open(sourceFile.c_str(), NyraStream::kReadExisting)) {
    const int error = nyraErrorNumber();
    markUnusable();
    close();
    setNyraErrorNumber(error);
    return kFetchSourceFailed;
  }
  NyraFileStream out;
  if (!target->createTransferFile(out)) return kFetchLocalFileError;

  reportStatus(target, kBeginTransfer, int32_t(std::min<int64_t>(entry->m_size, INT32_MAX)),
               "begin file copy");
  // A source file larger than the resource is never copied past its size:
  // a share holding the wrong file must not fill the disk.
  const int64_t sizeLimit = transferSizeLimit(entry->m_size);
  int64_t copied = 0;
  // Digested as copied, in this thread: the copies of several files run on
  // several workers, and a local read is no wait to overlap with.
  Md5Context md5;
  bool canceled = false;
  bool writeFailed = false;
  bool readFailed = false;
  bool tooLarge = false;
  for (;;) {
    const int got = in.read(buffer.get(), kCopyBlock);
    if (got < 1) {
      readFailed = got < 0;
      break;
    }
    if (isCanceled(target)) {
      canceled = true;
      break;
    }
    if (copied + got > sizeLimit) {
      tooLarge = true;
      break;
    }
    if (out.write(buffer.get(), got) < got) {
      writeFailed = true;
      break;
    }
    md5.update(buffer.get(), size_t(got));
    copied += got;
  }
  const int readError = nyraErrorNumber();
  in.close();
  const auto written = NyraKnownDigests::identify(out.descriptor());
  // Data the kernel could not store shows only at close: that is a failed
  // write as well.
  writeFailed = out.close() != 0 || writeFailed;
  if (writeFailed) {
    const int error = nyraErrorNumber();
    target->removeTransferFile();
    setNyraErrorNumber(error);
    return kFetchLocalFileError;
  }
  reportStatus(target, kEndTransfer, int32_t(std::min<int64_t>(copied, INT32_MAX)),
               "end file copy");
  if (canceled) {
    target->removeTransferFile();
    return kFetchCanceled;
  }
  // A short copy would only be refused by the verification later; this source
  // failed for the file, so the next one may be tried.
  if (readFailed || tooLarge) {
    target->removeTransferFile();
    markUnusable();
    close();
    if (tooLarge)
      setNyraTransferRefusal("the file is larger than the " + std::to_string(sizeLimit) +
                             " bytes it may have");
    setNyraErrorNumber(tooLarge ? EFBIG : readError != 0 ? readError : EIO);
    return kFetchSourceFailed;
  }
  if (written) NyraKnownDigests::remember(*written, md5.final());
  return kFetchDone;
}
