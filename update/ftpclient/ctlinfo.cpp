/*
 * Runs one FTP retrieval session on ACE worker threads and reports its progress and end to the
 * owning session. start chooses a free data slot and either reuses running threads by sending a
 * passive request or starts new ones; work is posted to the task's queue as fixed blocks holding a
 * code and a text, and svc dispatches them until an empty block ends the thread. Socket handlers
 * report back through connected, onData, failConnection and connectionClosed, which update each
 * link's status and the stall watch, while the event loop counts idle seconds and checks time
 * limits after each pass. stop acts once per session thanks to m_stopped: it notifies the owner,
 * closes connections, posts end blocks and can join the threads. m_lock guards the shared state;
 * idleTick and connectControl release it before calling the owner's hooks.
 */
#include "update/ftpclient/ctlinfo.h"

#include <ace/Message_Block.h>
#include <ace/OS_NS_Thread.h>
#include <ace/Reactor.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "update/ftpclient/ftpreactorturn.h"
#include "update/ftpclient/ftpsession.h"
#include "update/ftpclient/ftpsockethandler.h"
#include "update/nyraerrors.h"

namespace {
// Thread stacks are at least 256 KiB on this platform: smaller ones are too
// small for 64-bit code and the sanitizers.
constexpr size_t kThreadStack = 256 * 1024;
// post zero-fills the block and copies at most 259 text bytes after the 4-byte code, so the text
// stays NUL-terminated.
constexpr size_t kMessageSize = 264;  // a code and a 260-character text
}  // namespace

FtpControl::FtpControl(FtpSession* owner) : m_owner(owner) {}

FtpControl::~FtpControl() {
  // A running session is stopped as canceled without notifying the owner and its threads are
  // joined; a stopped one only has its threads joined, before the handlers are deleted under the
  // lock.
  if (!isStopped())
    stop(FtpError::kCanceled, 0, false, false);
  else
    wait();
  Lock lock(m_lock);
  closeAllConnections();
  delete m_ctlConn;
  m_ctlConn = nullptr;
  for (FtpSocketHandler*& handler : m_dataConn) {
    delete handler;
    handler = nullptr;
  }
}

int FtpControl::start(const char* path) {
  Lock lock(m_lock);
  // A session waiting on a reply refuses a new retrieval.
  if (m_replyState != ReplyState::kIdle) return FtpError::kBusy;
  int slot = -1;
  // Looks for an inactive data slot, starting at the current one and wrapping around.
  for (int i = 0; i < kSlotCount && slot < 0; ++i) {
    const int candidate = (m_currentSlot + i) % kSlotCount;
    if (!m_dataStatus[candidate].active()) slot = candidate;
  }
  if (slot < 0) return FtpError::kBusy;
  m_currentSlot = slot;
  m_path = path;
  // Threads that are alive and not stopped keep their control connection; only a new passive
  // request for the new path is sent.
  if (thr_count() > 0 && !isStopped()) {
    sendPassive();
    return 0;
  }
  // Threads of a stopped connection may still be ending; a new connection
  // needs them gone so that the reactor has one owner.
  waitForThreads(lock);
  m_stopped = 0;
  m_replyState = ReplyState::kGreeting;
  // The watch starts before the threads so that the greeting is timed too.
  m_watch.start();
  if (startThreads() != 0) {
    // stop may overwrite the error number, so the thread start's error is saved and set again for
    // the caller.
    const int error = nyraErrorNumber();
    stop(FtpError::kSystem);
    setNyraErrorNumber(error);
    return -1;
  }
  return 0;
}

int FtpControl::startThreads() {
  // Leftover blocks, such as end markers from an earlier stop, are dropped so that they cannot end
  // a new thread at once.
  msg_queue()->flush();
  if (thr_count() > 0) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  // With its own event loop the owner gets a second thread, because runEventLoop occupies its
  // thread for the whole session.
  const int threads = m_owner->ownEventLoop() ? 2 : 1;
  size_t stacks[2] = {kThreadStack, kThreadStack};
  if (activate(THR_NEW_LWP | THR_JOINABLE, threads, 0, ACE_DEFAULT_THREAD_PRIORITY, -1, nullptr,
               nullptr, nullptr, stacks) == -1) {
    setNyraErrorFromSystem();
    return -1;
  }
  if (post(kConnectControl) != 0) return -1;
  if (m_owner->ownEventLoop() && post(kRunEventLoop) != 0) return -1;
  return 0;
}

int FtpControl::post(int code, const char* text) {
  ACE_Message_Block* block = new (std::nothrow) ACE_Message_Block(kMessageSize);
  // Also refuses a block whose buffer could not be allocated.
  if (block == nullptr || block->base() == nullptr) {
    delete block;
    setNyraErrorNumber(NyraError::kNoMemory);
    return -1;
  }
  std::memset(block->wr_ptr(), 0, kMessageSize);
  const int32_t code32 = code;
  std::memcpy(block->wr_ptr(), &code32, sizeof code32);
  if (text != nullptr)
    std::strncpy(block->wr_ptr() + sizeof code32, text, kMessageSize - sizeof code32 - 1);
  block->wr_ptr(kMessageSize);
  if (putq(block) == -1) {
    block->release();
    setNyraErrorNumber(NyraError::kNoMemory);
    return -1;
  }
  return 0;
}

int FtpControl::svc() {
  ACE_Message_Block* block = nullptr;
  while (getq(block) != -1) {
    // A zero-length block is the end marker that shutdown posts, one per thread.
    if (block->length() == 0) {
      block->release();
      break;
    }
    int32_t code = 0;
    std::memcpy(&code, block->rd_ptr(), sizeof code);
    // Only the code is read, so the block is released before dispatch.
    block->release();
    if (code == kConnectControl)
      connectControl();
    else if (code == kRunEventLoop)
      runEventLoop();
    else if (code == kCompleteTransfer)
      completeTransfer();
  }
  return 0;
}

void FtpControl::stop(int code, int value, bool notify, bool keepThreads) {
  // The caller's error number is read before locking and set again afterwards, so onError sees it.
  const int callerError = nyraErrorNumber();
  Lock lock(m_lock);
  // The first stop does the work; later calls only join the threads, and only when asked.
  if (m_stopped.exchange(1) != 0) {
    if (!keepThreads) waitForThreads(lock);
    return;
  }
  setNyraErrorNumber(callerError);
  if (notify) m_owner->onError(code, value);
  shutdown(lock, keepThreads);
}

void FtpControl::shutdown(Lock& lock, bool keepThreads) {
  // Only the reactor's thread closes registered connections while it runs:
  // from any other thread the removal would wait for the reactor, which may
  // be waiting for this lock. The loop closes them when it sees the stop.
  if (m_loopRunning && !ACE_OS::thr_equal(ACE_Thread::self(), m_loopThread))
    m_owner->reactor()->notify();
  else
    closeAllConnections();
  // Releases a completeTransfer waiting for the data connection to end.
  m_dataDone.signal();
  const int threads = static_cast<int>(thr_count());
  // One end block per running thread, so each thread's getq loop returns.
  for (int i = 0; i < threads; ++i) {
    ACE_Message_Block* end = new (std::nothrow) ACE_Message_Block(size_t{0});
    if (end != nullptr && putq(end) == -1) end->release();
  }
  m_replyState = ReplyState::kIdle;
  m_watch.stop();
  m_multilineLines = 0;
  m_lineLength = 0;
  if (!keepThreads) waitForThreads(lock);
}

void FtpControl::waitForThreads(Lock& lock) {
  // The threads take m_lock themselves, so joining them while holding it would never return.
  lock.unlock();
  wait();
  lock.lock();
}

void FtpControl::closeAllConnections() {
  if (m_ctlConn != nullptr) m_ctlConn->closeConnection();
  m_ctlStatus = FtpLinkStatus();
  for (int i = 0; i < kSlotCount; ++i) {
    if (m_dataConn[i] != nullptr) m_dataConn[i]->closeConnection();
    m_dataStatus[i] = FtpLinkStatus();
  }
}

FtpLinkStatus& FtpControl::statusOf(int slot) {
  // kControlSlot selects the control link; any other value indexes the data links.
  return slot == kControlSlot ? m_ctlStatus : m_dataStatus[slot];
}

void FtpControl::connectControl() {
  Lock lock(m_lock);
  // A repeated connect request while the control link is active, or after a stop, is ignored.
  if (m_ctlStatus.active() || isStopped()) return;
  m_ctlStatus.connecting = 1;
  const std::string host = m_owner->address().host();
  const int port = m_owner->address().port();
  if (port == 0 || host.empty()) {
    stop(FtpError::kNoServer);
    return;
  }
  delete m_ctlConn;
  m_ctlConn = new (std::nothrow) FtpControlHandler(this, m_owner->reactor());
  if (m_ctlConn == nullptr) {
    m_ctlStatus.connecting = 0;
    setNyraErrorNumber(NyraError::kNoMemory);
    stop(FtpError::kSystem);
    return;
  }
  m_replyState = ReplyState::kGreeting;
  // The name lookup and the owner's hook may take a while: not under the lock.
  lock.unlock();
  ACE_INET_Addr address;
  const int lookup = address.set(static_cast<u_short>(port), host.c_str());
  // errno is captured right after the lookup, before the owner's hook can change it.
  const int lookupError = errno;
  if (!m_owner->onConnecting(host.c_str(), port)) {
    stop(FtpError::kCanceled);
    return;
  }
  lock.lock();
  // A stop may have arrived while the lock was released.
  if (isStopped()) return;
  // EWOULDBLOCK means a non-blocking connect is still under way, which is not a failure.
  if (lookup == -1 || (m_ctlConn->connect(address) == -1 && errno != EWOULDBLOCK)) {
    m_ctlStatus = FtpLinkStatus();
    setNyraErrorNumber(nyraErrorFromSystem(lookup == -1 ? lookupError : errno));
    stop(FtpError::kControlFailed);
  }
}

void FtpControl::runEventLoop() {
  ACE_Reactor* reactor = m_owner->reactor();
  const FtpReactorTurn turn(reactor);
  {
    Lock lock(m_lock);
    // Recorded so that shutdown knows whether it runs on the loop's thread.
    m_loopThread = ACE_Thread::self();
    m_loopRunning = true;
  }
  while (!isStopped()) {
    ACE_Time_Value oneSecond(1);
    // A one-second wait returns 0 on timeout, which drives idleTick once per quiet second.
    const int result = reactor->handle_events(oneSecond);
    if (isStopped()) break;
    if (result == 0 && !idleTick()) break;
    if (result != -1 && !checkTimeLimits()) break;
    if (result == -1) {
      const int error = errno;
      setNyraErrorNumber(nyraErrorFromSystem(error));
      stop(FtpError::kSystem, error);
      break;
    }
  }
  {
    Lock lock(m_lock);
    m_loopRunning = false;
    // Connections that shutdown left to the loop are closed here once it ends.
    closeAllConnections();
  }
}

bool FtpControl::idleTick() {
  Lock lock(m_lock);
  FtpLinkStatus& data = m_dataStatus[m_currentSlot];
  struct Phase {
    bool applies;
    FtpLinkStatus* status;
    int phase;
    uint32_t limit;
  };
  // Only the first phase that applies is counted per tick, control connect before awaited reply.
  // Limits are idle seconds: after 20 quiet ticks awaiting a reply, idleSeconds reaches 20 and
  // expired is passed as true.
  const Phase phases[] = {
      {m_ctlStatus.connecting != 0, &m_ctlStatus, 0, 30},
      {m_ctlStatus.awaitingReply != 0, &m_ctlStatus, 1, 20},
      {data.connected != 0, &data, 3, 20},
      {data.connecting != 0, &data, 3, 60},
  };
  for (const Phase& p : phases) {
    if (!p.applies) continue;
    p.status->idleSeconds += 1;
    const bool expired = p.status->idleSeconds >= p.limit;
    int phase = p.phase;
    lock.unlock();
    // The owner decides what expiry means; a false answer cancels the session.
    if (!m_owner->onIdle(&phase, expired)) {
      stop(FtpError::kCanceled);
      return false;
    }
    return true;
  }
  return true;
}

bool FtpControl::checkTimeLimits() {
  Lock lock(m_lock);
  if (isStopped()) return false;
  const NyraStallWatch::Verdict verdict = m_watch.check();
  if (verdict == NyraStallWatch::kFine) return true;
  // The bytes awaited are owed by the data connection while it is open.
  const bool onData = m_dataStatus[m_currentSlot].active();
  setNyraErrorNumber(ETIMEDOUT);
  stop(onData ? FtpError::kDataFailed : FtpError::kControlFailed, verdict);
  return false;
}

void FtpControl::completeTransfer() {
  // Waits without the lock for connectionClosed or shutdown to signal m_dataDone.
  m_dataDone.wait();
  Lock lock(m_lock);
  if (isStopped()) return;
  m_watch.stop();
  setNyraErrorNumber(0);
  if (!m_owner->onEndTransfer(0, 226)) stop(FtpError::kCanceled);
}

void FtpControl::connected(int slot) {
  Lock lock(m_lock);
  if (isStopped()) return;
  FtpLinkStatus& status = statusOf(slot);
  status.connected = 1;
  status.connecting = 0;
  m_watch.note(0);
  if (slot == kControlSlot) {
    status.awaitingReply = 1;
    return;
  }
  // Once the current slot's passive data link is up, the retrieval command is sent on the control
  // link.
  if (slot == m_currentSlot && m_replyState == ReplyState::kPassive)
    sendCommand("RETR " + m_path + "\r\n", ReplyState::kRetrieve);
}

void FtpControl::onData(int slot, const void* bytes, int count) {
  {
    Lock lock(m_lock);
    // A connection left from an earlier retrieval carries nothing of this one.
    if (isStopped() || isStaleSlot(slot)) return;
    // The byte count feeds the stall watch under the lock; the owner's hook is called after it is
    // released.
    m_watch.note(count);
  }
  if (!m_owner->onData(bytes, count)) stop(FtpError::kCanceled);
}

void FtpControl::failConnection(int error, int slot, int controlCode, int dataCode) {
  Lock lock(m_lock);
  FtpLinkStatus& status = statusOf(slot);
  // A link already reset is ignored, so a second report about the same link has no effect.
  if (!status.active()) return;
  status = FtpLinkStatus();
  // A stale slot is reset without stopping the session.
  if (isStaleSlot(slot)) return;
  setNyraErrorNumber(error);
  stop(slot == kControlSlot ? controlCode : dataCode);
}

void FtpControl::connectionFailed(int error, int slot) {
  failConnection(error, slot, FtpError::kControlFailed, FtpError::kDataFailed);
}

void FtpControl::receiveFailed(int error, int slot) {
  failConnection(error, slot, FtpError::kSystem, FtpError::kSystem);
}

void FtpControl::connectionClosed(int slot) {
  Lock lock(m_lock);
  FtpLinkStatus& status = statusOf(slot);
  if (!status.active()) return;
  status = FtpLinkStatus();
  // Losing the control link ends the session; a closed data link other than the current one is
  // only reset.
  if (slot == kControlSlot) {
    stop(FtpError::kControlFailed);
  } else if (slot == m_currentSlot) {
    // Now the completion reply is awaited, with a fresh window for it.
    if (m_replyState == ReplyState::kTransfer) m_watch.start();
    // Lets completeTransfer go on to report the end of the transfer.
    m_dataDone.signal();
  }
}
