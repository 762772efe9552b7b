/*
 * Runs FTP retrievals for a transfer task. run() checks the source and the file name, keeps one
 * NyraFtpSession per task, opens the local transfer file, binds the session and starts the
 * retrieval. It then waits on m_doneEvent while the client's threads call the session's hooks,
 * which forward to the task's on* methods. Those methods write each received piece, feed m_digest,
 * report progress and record in m_ftpPhase how far the retrieval got. onEndTransfer, onError and
 * cancelHook set the event. finish() maps the final phase to a fetch result, removes the file for
 * every result except done, and marks the source unusable where the fault lay with the source.
 */
#include "update/transfer/nyraftptransfer.h"

#include <ace/Select_Reactor.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "update/ftpclient/ftpsockethandler.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/model/nyraresource.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"
#include "update/transfer/nyratimelimits.h"

namespace {

constexpr int kBeginTransfer = 3;
constexpr int kProgress = 4;
constexpr int kEndTransfer = 7;
constexpr int kConnecting = 27;
// The error number of a failed write that left none of its own (EIO).
constexpr int kWriteFailed = 5;

// The server's path of a file: the source's path, a slash where none
// separates them, the name with backslashes made slashes.
std::string ftpRequestPath(const std::string& sourcePath, const std::string& name) {
  // For example, "/pub" with "a\b.bin" gives "/pub/a/b.bin", and "/pub/" with "x" gives "/pub/x".
  std::string path = sourcePath;
  const bool pathEndsInSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
  const bool nameStartsWithSeparator = !name.empty() && (name[0] == '/' || name[0] == '\\');
  if (!pathEndsInSeparator && !nameStartsWithSeparator) path += '/';
  for (char c : name) path += c == '\\' ? '/' : c;
  return path;
}

}  // namespace

// --- session -------------------------------------------------------------

NyraFtpSession::NyraFtpSession(const NyraAddress& address, ACE_Reactor* reactor,
                               NyraFtpTransfer* owner)
    : FtpSession(address, reactor, true), m_owner(owner) {}

// The control's threads must be gone before this object is.
NyraFtpSession::~NyraFtpSession() {
  cancel();
}

void NyraFtpSession::setBound(bool bound) {
  std::lock_guard guard(m_bindLock);
  m_bound = bound;
}

bool NyraFtpSession::onConnecting(const char* host, int port) {
  std::lock_guard guard(m_bindLock);
  // When unbound the hook answers true, so the client carries on without touching the task.
  return !m_bound || m_owner->onConnecting(host, port);
}

bool NyraFtpSession::onReply(int, const char*, int) {
  std::lock_guard guard(m_bindLock);
  return !m_bound || m_owner->onReplyOrIdle();
}

bool NyraFtpSession::onBeginTransfer(int size) {
  std::lock_guard guard(m_bindLock);
  return !m_bound || m_owner->onBeginTransfer(size);
}

bool NyraFtpSession::onData(const void* bytes, int count) {
  std::lock_guard guard(m_bindLock);
  return !m_bound || m_owner->onData(bytes, count);
}

bool NyraFtpSession::onEndTransfer(int result, int) {
  std::lock_guard guard(m_bindLock);
  return !m_bound || m_owner->onEndTransfer(result);
}

// The client's own time limits end a silent server; this only looks for a
// cancel.
bool NyraFtpSession::onIdle(const int*, bool) {
  std::lock_guard guard(m_bindLock);
  return !m_bound || m_owner->onReplyOrIdle();
}

void NyraFtpSession::onError(int code, int value) {
  std::lock_guard guard(m_bindLock);
  // onError has no answer, so while unbound the error is simply dropped.
  if (m_bound) m_owner->onError(code, value);
}

// --- task ----------------------------------------------------------------

NyraFtpTransfer::NyraFtpTransfer(const NyraLocatorPlatform& link, bool isMapLocatorSource,
                                 bool isFallbackSource)
    : NyraTransferTask(link, isMapLocatorSource, isFallbackSource),
      m_reactor(new (std::nothrow) ACE_Select_Reactor, true) {}

NyraFtpTransfer::~NyraFtpTransfer() {
  markUnusable();
  close();
  // The session uses m_reactor, so it is destroyed before the reactor is closed.
  m_session.reset();
  m_reactor.close();
  m_file.close();
}

int NyraFtpTransfer::close(u_long) {
  std::lock_guard guard(m_lock);
  if (m_session) {
    // Unbinding first means that hooks raised while the control ends leave the task's state as it
    // is.
    m_session->setBound(false);
    m_session->cancel();
  }
  return 0;
}

void NyraFtpTransfer::prepare() {
  m_writeError = 0;
  m_failureError = 0;
  m_ftpPhase = kPhaseNone;
  m_canceled = false;
  // The event resets itself, but a set left over from an earlier run must not end this run's wait
  // at once.
  m_doneEvent.reset();
  m_expected = -1;
  m_received = 0;
  m_timeLimit = 0;
  m_digest.abandon();
  if (m_file.isOpen()) m_file.close();
}

bool NyraFtpTransfer::cancelRequested() const {
  return m_run && m_run->isCancelRequested();
}

bool NyraFtpTransfer::cancelHook() {
  m_canceled = true;
  m_doneEvent.set();
  return false;
}

void NyraFtpTransfer::report(int code, int value, const char* text) {
  if (m_run) m_run->reportStatus(m_target, code, value, text);
}

bool NyraFtpTransfer::onConnecting(const char* host, int port) {
  m_ftpPhase = kPhaseConnecting;
  if (cancelRequested()) return cancelHook();
  report(kConnecting, port, host);
  return true;
}

bool NyraFtpTransfer::onReplyOrIdle() {
  return cancelRequested() ? cancelHook() : true;
}

bool NyraFtpTransfer::onBeginTransfer(int size) {
  // A negative size means the server gave none; the entry's size set in run() stays as the
  // expected size.
  if (size >= 0) m_expected = size;
  m_ftpPhase = kPhaseAccepted;
  if (cancelRequested()) return cancelHook();
  report(kBeginTransfer, int32_t(std::min<int64_t>(m_expected, INT32_MAX)), "begin FTP transfer");
  return true;
}

bool NyraFtpTransfer::onData(const void* bytes, int count) {
  m_ftpPhase = kPhaseData;
  if (cancelRequested()) return cancelHook();
  // Nothing past the file's size is written: the control stops at once.
  if (m_received + count > m_sizeLimit) {
    m_ftpPhase = kPhaseTooLarge;
    return false;
  }
  // Both error slots are cleared so that a failed write reads only its own error; with neither
  // set, EIO is used.
  errno = 0;
  setNyraErrorNumber(NyraError::kNone);
  if (m_file.write(bytes, count) < count) {
    const int error = nyraErrorNumber() != 0 ? nyraErrorNumber() : nyraErrorFromSystem(errno);
    m_writeError = error != 0 ? error : kWriteFailed;
    return false;
  }
  m_digest.add(bytes, size_t(count));
  // One write per received piece; one progress report per kilobyte of it, the
  // step it had when the socket was read a kilobyte at a time.
  for (int step = 0; count > 0; count -= step) {
    step = std::min(count, FtpSocketHandler::kReadChunk);
    m_received += step;
    const NyraProgressStep progress = nyraProgressStep(m_received, m_expected);
    report(kProgress, progress.remaining, progress.text);
  }
  return true;
}

bool NyraFtpTransfer::onEndTransfer(int result) {
  bool goOn = true;
  // A cancel outranks whatever result the transfer ended with.
  if (cancelRequested()) {
    m_canceled = true;
    goOn = false;
  } else if (result == FtpError::kIncomplete) {
    m_ftpPhase = kPhaseIncomplete;
    m_failureError = nyraErrorNumber();
  } else if (result == FtpError::kRetrieveRefused) {
    m_ftpPhase = kPhaseRefused;
    m_failureError = nyraErrorNumber();
  } else if (result == 0) {
    m_ftpPhase = kPhaseComplete;
    report(kEndTransfer, int32_t(m_received), "end FTP transfer");
  }
  m_doneEvent.set();
  return goOn;
}

void NyraFtpTransfer::onError(int code, int value) {
  if (code == FtpError::kCanceled) {
    // After a write failure the resulting cancel is reported as that failure, and a size-limit
    // stop keeps its own phase; only otherwise is it a cancel.
    if (m_writeError != 0) {
      m_ftpPhase = kPhaseWriteFailed;
    } else if (m_ftpPhase != kPhaseTooLarge) {
      m_canceled = true;
      m_ftpPhase = kPhaseCanceled;
    }
  } else {
    // A phase already reached is kept, so finish() judges the run by how far it got.
    if (m_ftpPhase == kPhaseNone) m_ftpPhase = kPhaseEarlyError;
    m_failureError = nyraErrorNumber();
    // A time-out on the control or data connection records the broken limit, and finish() treats
    // this as an unreachable server.
    if ((code == FtpError::kControlFailed || code == FtpError::kDataFailed) &&
        m_failureError == ETIMEDOUT)
      m_timeLimit = value;
  }
  m_doneEvent.set();
}

bool NyraFtpTransfer::waitForEnd() {
  for (;;) {
    // Polls every kStopPollMilliseconds so that a stop request is seen even when no hook runs.
    if (m_doneEvent.wait(kStopPollMilliseconds)) return true;
    if (m_run->isStopRequested()) return false;
  }
}

NyraFetchResult NyraFtpTransfer::run(NyraTarget* target) {
  setNyraTransferRefusal({});
  std::lock_guard guard(m_lock);
  if (!usable()) return kFetchNotAvailable;
  const NyraAddress& address = source();
  // Without a port or a host no file can come from this source, so the whole source is dropped.
  if (address.port() == 0 || address.host().empty()) {
    markUnusable();
    close();
    return kFetchSourceFailed;
  }
  const NyraResource* entry = target->entry();
  const std::string name = entry ? entry->m_name : std::string();
  // The name comes from a downloaded metamap: the file it names may not
  // reach outside the transfer folder. Other files of this source stay
  // usable.
  if (name.empty() || !isConfinedName(name)) {
    setNyraErrorNumber(NyraError::kInvalid);
    return kFetchSourceFailed;
  }
  // Created at the first run and kept afterwards, so the login carries over to later files.
  if (!m_session) {
    m_session.reset(new (std::nothrow) NyraFtpSession(address, &m_reactor, this));
    if (!m_session) {
      markUnusable();
      close();
      setNyraErrorNumber(NyraError::kNoMemory);
      return kFetchSystemError;
    }
  }
  m_run = target->run();
  m_target = target;

  const std::string sourcePath = address.path().substr(0, kPathCapacity - 1);
  const size_t room = kPathCapacity - sourcePath.size();
  // For example, a 250-character path leaves a room of 10, and a 9-character name fails because 9
  // + 1 >= 10.
  if (name.size() + 1 >= room) {
    markUnusable();
    close();
    return kFetchSourceFailed;
  }
  const std::string requestPath = ftpRequestPath(sourcePath, name);

  // prepare() also closes an m_file left open, so it must run before the transfer file is created
  // into m_file.
  prepare();
  setNyraErrorNumber(NyraError::kNone);
  if (!target->createTransferFile(m_file)) return kFetchLocalFileError;

  // Everything the hooks read is set before they are bound.
  m_ftpPhase = kPhaseStarted;
  // The entry's size stands until onBeginTransfer gets a size from the server.
  m_expected = entry ? int64_t(entry->m_size) : -1;
  m_sizeLimit = transferSizeLimit(entry ? entry->m_size : 0);
  m_session->setBound(true);
  const int started = m_session->startTransfer(requestPath.c_str());
  if (started != 0) {
    const int error = nyraErrorNumber();
    m_session->setBound(false);
    m_file.close();
    markUnusable();
    target->removeTransferFile();
    setNyraErrorNumber(error);
    // A start that fails for any reason except a cancel counts as a system error, and the source
    // is no longer used.
    return started == FtpError::kCanceled || m_run->isCancelRequested() ? kFetchCanceled
                                                                        : kFetchSystemError;
  }
  const bool ended = waitForEnd();
  // Unbinding waits for any hook in progress, so m_ftpPhase and the flags are settled before
  // finish() reads them.
  m_session->setBound(false);
  return finish(!ended || m_canceled || m_run->isCancelRequested());
}

NyraFetchResult NyraFtpTransfer::finish(bool canceled) {
  // The identity is taken from the open descriptor, before close.
  const auto written = NyraKnownDigests::identify(m_file.descriptor());
  // Data the kernel could not store shows only at close: such a file is not
  // complete.
  if (m_file.close() != 0 && m_ftpPhase == kPhaseComplete && !canceled) {
    m_writeError = nyraErrorNumber() != 0 ? nyraErrorNumber() : kWriteFailed;
    m_ftpPhase = kPhaseWriteFailed;
  }
  // The digest is remembered only for a file that arrived whole, with no cancel and no broken time
  // limit.
  const bool done = !canceled && m_timeLimit == 0 && m_ftpPhase == kPhaseComplete;
  m_digest.finishTransfer(done, written);
  NyraFetchResult result = kFetchSystemError;
  bool cleanUp = false;
  // A server that broke a time limit counts as unreachable, whatever phase
  // it got to, so that the next source is tried.
  const int32_t phase = canceled ? kPhaseCanceled : m_timeLimit != 0 ? kPhaseTimedOut : m_ftpPhase;
  switch (phase) {
    case kPhaseStarted:
    case kPhaseConnecting:
      result = kFetchUnreachable;
      cleanUp = true;
      break;
    case kPhaseAccepted:
    case kPhaseData:
    // These keep kFetchSystemError but still drop the source.
    case kPhaseEarlyError: cleanUp = true; break;
    case kPhaseRefused:
      result = kFetchSourceFailed;
      cleanUp = true;
      break;
    case kPhaseComplete: return kFetchDone;
    case kPhaseCanceled:
      result = kFetchCanceled;
      cleanUp = true;
      break;
    // The fault is local, so the source stays usable.
    case kPhaseWriteFailed: result = kFetchLocalFileError; break;
    case kPhaseTimedOut:
      result = kFetchUnreachable;
      cleanUp = true;
      setNyraTransferRefusal(nyraTimeLimitText(m_timeLimit, NyraTimeLimits::settings()));
      break;
    case kPhaseTooLarge:
      result = kFetchSourceFailed;
      cleanUp = true;
      m_failureError = EFBIG;
      setNyraTransferRefusal("the server sent more than the " + std::to_string(m_sizeLimit) +
                             " bytes the file may have");
      break;
    // kPhaseIncomplete lands here: a system error, with the source left usable.
    default: break;
  }
  int error = m_failureError;
  // The server's or the connection's own error comes first; otherwise a local failure reports its
  // write error.
  if (error == 0) error = result == kFetchLocalFileError ? m_writeError : nyraErrorNumber();
  // Every result except done reaches this point, so a partial file never stays behind.
  m_target->removeTransferFile();
  if (cleanUp) {
    markUnusable();
    close();
  }
  setNyraErrorNumber(error);
  return result;
}
