/*
 * Fetches one file from an HTTP source per run. run() checks the source address and the file name,
 * builds the GET path, creates the transfer file, then connects asynchronously through the task's
 * own ACE reactor, sends an HTTP/1.0 request and pumps that reactor in the calling thread until
 * the answer ends. The handler's handle_input hands each read piece to receive(), which gathers
 * header lines until the blank line after a Content-Length and then passes body bytes to takeBody
 * for the file, the digest and the progress reports. prepare() resets the per-run state under
 * m_lock, and outcome() judges it after finishAnswer has closed the file; takeAnswer drives the
 * same parsing from memory.
 */
#include "update/transfer/nyrahttptransfer.h"

#include <ace/INET_Addr.h>
#include <ace/Synch_Options.h>
#include <ace/Thread.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/os/files.h"
#include "platform/os/text.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/model/nyraresource.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"

namespace {

// The source path is cut to 259 bytes, and what is left of this capacity bounds the name: with a
// 250-byte path the room is 10, so a name of 8 bytes or more is refused.
constexpr size_t kPathCapacity = 260;
// Status codes handed to the run's reportStatus through report().
constexpr int kBeginTransfer = 3;
constexpr int kProgress = 4;
constexpr int kEndTransfer = 7;
constexpr int kConnecting = 27;
// Matched without regard to case at the start of a header line.
constexpr std::string_view kContentLength = "Content-Length: ";
// Searched for only in the first kBodyPrefixCapacity bytes of a body whose length differs from the
// size the metamap declares.
constexpr std::string_view kErrorPageMark = "HTTP Error";

// Used after calls that may fail without setting errno; errno is cleared before such calls so that
// a stale value is not taken as their error.
int systemError(int fallback) {
  return nyraErrorFromSystem(errno != 0 ? errno : fallback);
}

bool isWouldBlock(int error) {
  return error == EWOULDBLOCK || error == EAGAIN;
}

// The value of a Content-Length line: decimal digits between optional blanks,
// at most 2^31-1; -1 for anything else (a negative, overflowing or damaged
// value must not be taken as a length).
int64_t parseLength(std::string_view text) {
  // Examples: "  123\t" gives 123; "", "  ", "+5" and "2147483648" all give -1.
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  size_t end = text.size();
  while (end > at && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (at == end) return -1;
  int64_t value = 0;
  for (; at < end; ++at) {
    if (text[at] < '0' || text[at] > '9') return -1;
    value = value * 10 + (text[at] - '0');
    // Checking after every digit keeps the value at or below 2^31-1 before the next
    // multiplication, so the int64_t can never overflow.
    if (value > INT32_MAX) return -1;
  }
  return value;
}

// Bytes a request path may carry as they are (unreserved and sub-delimiters,
// ':', '@' and the separator).
bool isPathByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(char(c)) != std::string_view::npos;
}

bool hasControlOrBlank(std::string_view text) {
  // Bytes up to 0x20 (controls and the space) and 0x7f are refused in the host and path, so
  // neither can split or extend the request line.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

std::string httpRequestPath(const std::string& sourcePath, const std::string& name) {
  std::string path = sourcePath.empty() ? std::string("/") : sourcePath;
  const bool pathEndsInSeparator = path.back() == '/' || path.back() == '\\';
  const bool nameStartsWithSeparator = !name.empty() && (name[0] == '/' || name[0] == '\\');
  if (!pathEndsInSeparator && !nameStartsWithSeparator) path += '/';
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : name) {
    // A backslash is turned into a slash before the test, so it is never escaped. Example:
    // "/files" and "a b\c.dat" give "/files/a%20b/c.dat".
    const auto byte = static_cast<unsigned char>(c == '\\' ? '/' : c);
    if (isPathByte(byte)) {
      path += char(byte);
    } else {
      path += '%';
      // The high nibble comes first: the byte 0xE9 becomes "%E9". The unsigned char cast keeps
      // bytes above 0x7f from indexing kHex with a negative value.
      path += kHex[byte >> 4];
      path += kHex[byte & 15];
    }
  }
  return path;
}

// --- handler -------------------------------------------------------------

NyraHttpHandler::NyraHttpHandler(NyraHttpTransfer* owner)
    : ACE_Svc_Handler(nullptr, nullptr, owner ? &owner->m_reactor : nullptr), m_owner(owner) {}

NyraHttpHandler::~NyraHttpHandler() {
  shutDown();
}

// The connector calls this once a connect has succeeded. m_opened is set only when both
// non-blocking mode and registration succeed, and the connector reads it through isOpen() to learn
// whether the connect worked.
int NyraHttpHandler::open(void*) {
  if (peer().enable(ACE_NONBLOCK) == -1 ||
      reactor()->register_handler(this, ACE_Event_Handler::READ_MASK) == -1)
    return -1;
  m_opened = true;
  return 0;
}

int NyraHttpHandler::close(u_long) {
  // Leaving the reactor with DONT_CALL first means the reactor cannot call handle_close a second
  // time; it is then called here directly.
  detach();
  return handle_close(get_handle(), ACE_Event_Handler::ALL_EVENTS_MASK);
}

// The socket is non-blocking, so reading goes on until it would block. A nonzero answer from
// receive() (cancel, refusal or write error) ends reading: returning -1 makes the reactor drop the
// handler and call handle_close.
int NyraHttpHandler::handle_input(ACE_HANDLE) {
  for (;;) {
    const ssize_t got = peer().recv(m_input, sizeof m_input);
    if (got > 0) {
      if (m_owner->receive(m_input, int(got)) != 0) return -1;
      continue;
    }
    if (got < 0 && isWouldBlock(errno)) return 0;
    if (got < 0 && errno == EINTR) continue;
    // The peer closed (0) or the connection failed.
    const int error = got == 0 ? 0 : systemError(ECONNRESET);
    // Clearing m_connected ends readAnswer's loop. After a peer close the error stays 0, and
    // outcome() then judges the answer by its length alone.
    m_owner->m_connected = false;
    m_owner->m_connectionError = error;
    setNyraErrorNumber(error);
    return -1;
  }
}

// Called by the reactor once it has dropped the handler, or by close().
int NyraHttpHandler::handle_close(ACE_HANDLE, ACE_Reactor_Mask) {
  // Only a connection still marked as open is reset here, so an error that handle_input recorded
  // just before this survives.
  if (m_owner && m_owner->m_connected) {
    m_owner->m_connectionError = 0;
    m_owner->m_connected = false;
  }
  closeSocket();
  return 0;
}

void NyraHttpHandler::shutDown() {
  detach();
  closeSocket();
}

// remove_handler runs only for a handler that open() registered and that still has a socket;
// DONT_CALL keeps handle_close from being entered again.
void NyraHttpHandler::detach() {
  if (m_opened && reactor() && get_handle() != ACE_INVALID_HANDLE)
    reactor()->remove_handler(this,
                              ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
  m_opened = false;
}

// Without a reactor ACE's destructor does not touch one again, so a closed
// handler can be deleted by the next run on another worker thread.
void NyraHttpHandler::closeSocket() {
  m_opened = false;
  peer().close();
  reactor(nullptr);
}

// --- connector -----------------------------------------------------------

NyraHttpConnector::NyraHttpConnector(ACE_Reactor* reactor, NyraHttpTransfer* owner)
    : m_owner(owner) {
  open(reactor);
}

// ACE calls this with the handler that was passed to connect(). A non-null one is used as it is; a
// null one is refused with kInvalid and EINVAL rather than letting ACE allocate a handler.
int NyraHttpConnector::make_svc_handler(NyraHttpHandler*& handler) {
  if (handler == nullptr) {
    m_owner->m_connected = false;
    m_owner->m_connectionError = NyraError::kInvalid;
    setNyraErrorNumber(NyraError::kInvalid);
    errno = EINVAL;
    return -1;
  }
  return 0;
}

void NyraHttpConnector::initialize_svc_handler(ACE_HANDLE handle, NyraHttpHandler* handler) {
  // The connect's own error is only readable before the framework closes
  // the socket of a failed attempt.
  int socketError = 0;
  socklen_t length = sizeof socketError;
  // SO_ERROR holds the pending connect's result; when getsockopt itself fails, its errno stands in
  // for it.
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0) socketError = errno;
  ACE_Connector::initialize_svc_handler(handle, handler);
  // After the base class has run, isOpen() tells whether the handler's open() ran through, which
  // is how success is told from failure here.
  if (handler->isOpen()) {
    m_owner->m_connected = true;
    return;
  }
  m_owner->m_connected = false;
  // ECONNREFUSED stands in when the socket reported no error of its own.
  m_owner->m_connectionError = nyraErrorFromSystem(socketError != 0 ? socketError : ECONNREFUSED);
}

// --- task ----------------------------------------------------------------

NyraHttpTransfer::NyraHttpTransfer(const NyraLocatorPlatform& link, bool isMapLocatorSource,
                                   bool isFallbackSource)
    : NyraTransferTask(link, isMapLocatorSource, isFallbackSource) {}

NyraHttpTransfer::~NyraHttpTransfer() {
  markUnusable();
  close();
  // The handler is deleted before the reactor it was made with is closed.
  m_handler.reset();
  m_reactor.close();
  m_file.close();
}

int NyraHttpTransfer::close(u_long) {
  std::lock_guard guard(m_lock);
  // Only an open connection is closed, so calling this again, or without a run, does nothing.
  if (m_handler && m_connected) {
    m_handler->close();
    m_connectionError = 0;
    m_connected = false;
  }
  return 0;
}

void NyraHttpTransfer::prepare(NyraRun* run, NyraTarget* target) {
  m_connectionError = 0;
  m_canceled = false;
  m_connected = false;
  m_writeError = 0;
  if (m_file.isOpen()) m_file.close();
  const NyraResource* entry = target ? target->entry() : nullptr;
  // Before any Content-Length arrives, progress is measured against the metamap's size, or against
  // -1 when there is no entry.
  m_expectedLength = entry ? int64_t(entry->m_size) : -1;
  // The limit is the declared size, or kUndeclaredSizeLimit when the size is 0 or there is no
  // entry.
  m_sizeLimit = transferSizeLimit(entry ? entry->m_size : 0);
  m_contentLength = -1;
  m_run = run;
  m_target = target;
  m_received = 0;
  m_headerLength = 0;
  m_headerBytes = 0;
  // State 1 reads header lines; state 2 takes body bytes.
  m_parseState = 1;
  m_refusal = Refusal::kNone;
  m_stall = NyraStallWatch::kFine;
  // The watch stays stopped until connectToSource starts it, so waits before the connect can trip
  // no limit.
  m_watch.stop();
  m_digest.abandon();
  // nothrow: run() checks for a null handler and fails with kNoMemory.
  m_handler.reset(new (std::nothrow) NyraHttpHandler(this));
}

void NyraHttpTransfer::report(int code, int value, const char* text) {
  if (m_run) m_run->reportStatus(m_target, code, value, text);
}

bool NyraHttpTransfer::cancelRequested() const {
  return m_run && m_run->isStopRequested();
}

void NyraHttpTransfer::markFailed() {
  markUnusable();
  close();
}

int NyraHttpTransfer::send(const char* buffer, int length) {
  const ACE_Time_Value limit(m_watch.limits().idleSeconds);
  errno = 0;
  // The socket's timeout is the idle limit, and only a send of every byte counts as success.
  if (m_handler->peer().send_n(buffer, size_t(length), &limit) == ssize_t(length)) return 0;
  setNyraErrorNumber(systemError(ECONNRESET));
  return -1;
}

int NyraHttpTransfer::receive(const char* bytes, int count) {
  // Cancel is tested once per received piece; returning -1 stops reading.
  if (cancelRequested()) {
    m_canceled = true;
    return -1;
  }
  // Header bytes count as activity for the stall watch too, not only body bytes.
  m_watch.note(count);
  const int pieceSize = count;
  while (m_parseState == 1 && count > 0) {
    const char c = *bytes++;
    --count;
    // All header bytes count toward the limit, including those dropped from lines that exceed the
    // line capacity.
    if (++m_headerBytes > kHeaderByteLimit) {
      m_refusal = Refusal::kBadHeader;
      return -1;
    }
    if (c != '\n') {
      // A line longer than kHeaderLineCapacity keeps only its first 512 bytes.
      if (m_headerLength < kHeaderLineCapacity) m_headerLine[m_headerLength++] = c;
      continue;
    }
    // The header ends only at a "\r" line that comes after a Content-Length. An empty line before
    // that goes to takeHeaderLine, which ignores it, so an answer without Content-Length never
    // reaches state 2.
    if (m_headerLength == 1 && m_headerLine[0] == '\r' && m_contentLength >= 0) {
      m_received = 0;
      m_parseState = 2;
      report(kBeginTransfer, int32_t(std::min<int64_t>(m_expectedLength, INT32_MAX)),
             "begin HTTP file transfer");
      // Whatever remains of the piece after the blank line is body.
      break;
    }
    takeHeaderLine();
    m_headerLength = 0;
    if (m_refusal != Refusal::kNone) return -1;
  }
  if (m_parseState != 2) return 0;
  // The body's first progress step ends where the first kilobyte of the piece
  // ends, as when the socket was read a kilobyte at a time.
  const int kilobyte = NyraHttpHandler::kReadChunk;
  // Example: a 4096-byte piece whose first 300 bytes end the header leaves 3796 body bytes.
  // firstStep is 1024 - 300 % 1024 = 724, so reports fall after 724, 1748, 2772 and 3796 body
  // bytes.
  return takeBody(bytes, count, kilobyte - (pieceSize - count) % kilobyte);
}

void NyraHttpTransfer::takeHeaderLine() {
  std::string_view line(m_headerLine, size_t(m_headerLength));
  // A line of no more than 16 bytes cannot carry a value. The test comes before the "\r" is
  // stripped, so "Content-Length: \r" passes it, parses as empty and is refused as a bad header.
  if (line.size() <= kContentLength.size()) return;
  if (line.back() == '\r') line.remove_suffix(1);
  if (!os::equalNoCase(line.substr(0, kContentLength.size()), kContentLength)) return;
  const int64_t value = parseLength(line.substr(kContentLength.size()));
  if (value < 0) {
    m_refusal = Refusal::kBadHeader;
    return;
  }
  // parseLength never returns more than INT32_MAX, so the value fits in int32_t. A later
  // Content-Length line overwrites an earlier one.
  m_contentLength = int32_t(value);
  // A length of 0 keeps the metamap's size as the measure for progress.
  if (m_contentLength > 0) m_expectedLength = m_contentLength;
  // Nothing larger than the file can be is fetched: the answer is refused
  // before a byte of it is written.
  if (m_contentLength > m_sizeLimit) m_refusal = Refusal::kTooLarge;
}

int NyraHttpTransfer::takeBody(const char* bytes, int count, int firstStep) {
  // Bytes beyond the announced length are never written: the answer is
  // refused as the wrong length.
  const int64_t room = int64_t(m_contentLength) - m_received;
  const bool tooLong = count > room;
  if (tooLong) count = int(room);
  if (count > 0) {
    errno = 0;
    if (m_file.write(bytes, count) < count) {
      // The library's error number is preferred, then errno, then kInvalid.
      m_writeError = nyraErrorNumber() != 0 ? nyraErrorNumber() : systemError(NyraError::kInvalid);
      return -1;
    }
    m_digest.add(bytes, size_t(count));
    // The prefix is filled at offset m_received before the counter advances, so pieces add up to
    // the body's first 512 bytes.
    if (m_received < kBodyPrefixCapacity) {
      const int copied = std::min(count, kBodyPrefixCapacity - m_received);
      std::memcpy(m_bodyPrefix + m_received, bytes, size_t(copied));
    }
    // One write per piece; one progress report per kilobyte of it.
    for (int step = std::min(count, firstStep); count > 0;
         step = std::min(count, NyraHttpHandler::kReadChunk)) {
      count -= step;
      m_received += step;
      const NyraProgressStep progress = nyraProgressStep(m_received, m_expectedLength);
      report(kProgress, progress.remaining, progress.text);
    }
  }
  // The bytes up to the announced length stay written; the rest is dropped and the answer is
  // refused.
  if (tooLong) {
    m_refusal = Refusal::kTooLong;
    return -1;
  }
  return 0;
}

NyraFetchResult NyraHttpTransfer::run(NyraTarget* target) {
  // Clears this thread's refusal text from any earlier run.
  setNyraTransferRefusal({});
  const NyraAddress& address = source();
  const std::string sourcePath = address.path().substr(0, kPathCapacity - 1);
  const size_t room = kPathCapacity - sourcePath.size();
  // A port of 0, an empty host, or control or blank bytes mark the whole source as failed.
  if (address.port() == 0 || address.host().empty() || hasControlOrBlank(sourcePath) ||
      hasControlOrBlank(address.host())) {
    markFailed();
    setNyraErrorNumber(NyraError::kInvalid);
    return kFetchSourceFailed;
  }

  // The lock is held until run() returns, which also blocks close() from other threads for that
  // time.
  std::lock_guard guard(m_lock);
  prepare(target->run(), target);
  if (!m_handler) {
    markFailed();
    setNyraErrorNumber(NyraError::kNoMemory);
    return kFetchSystemError;
  }
  const NyraResource* entry = target->entry();
  const std::string name = entry ? entry->m_name : std::string();
  // The name plus two bytes must fit in the room the path left.
  if (name.size() + 2 >= room) {
    markFailed();
    return kFetchSourceFailed;
  }
  // The name comes from a downloaded metamap: the file it names may not
  // reach outside the transfer folder. Other files of this source stay
  // usable.
  if (name.empty() || !isConfinedName(name)) {
    setNyraErrorNumber(NyraError::kInvalid);
    return kFetchSourceFailed;
  }
  const std::string requestPath = httpRequestPath(sourcePath, name);

  setNyraErrorNumber(NyraError::kNone);
  // A failure to create the local file leaves the source usable.
  if (!target->createTransferFile(m_file)) return kFetchLocalFileError;

  // connectToSource() returns false only when the connector cannot be allocated; a failed connect
  // shows instead as m_connected staying false and is handled below.
  if (!connectToSource()) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return connectFailed();
  }
  if (m_connected) {
    // Sized for the fixed lines plus a request path of up to three times kPathCapacity; snprintf
    // truncates rather than overrunning the buffer.
    char request[NyraHttpTransfer::kHeaderLineCapacity + kPathCapacity * 3];
    std::snprintf(request, sizeof request,
                  "GET %s HTTP/1.0\r\nAccept: */*\r\n"
                  "User-Agent: Mozilla/3.0 (compatible; Vendrak_Nyra 1.0)\r\n\r\n",
                  requestPath.c_str());
    if (send(request, int(std::strlen(request))) == 0) {
      readAnswer();
      // The error number left by reading is kept before the handler is closed, and outcome() uses
      // it for a cut-short answer.
      const int rememberedError = nyraErrorNumber();
      m_handler->close();
      return finishAnswer(rememberedError);
    }
  }
  // The connection error becomes the thread's error number before connectFailed() reads it.
  if (m_connectionError != 0) setNyraErrorNumber(m_connectionError);
  return connectFailed();
}

NyraFetchResult NyraHttpTransfer::takeAnswer(NyraTarget* target, const char* bytes, size_t size,
                                             size_t pieceSize) {
  setNyraTransferRefusal({});
  std::lock_guard guard(m_lock);
  prepare(target->run(), target);
  setNyraErrorNumber(NyraError::kNone);
  if (!target->createTransferFile(m_file)) return kFetchLocalFileError;
  // The lower bound of 1 keeps a pieceSize of 0 from looping forever; the upper bound matches a
  // socket read.
  pieceSize = std::clamp<size_t>(pieceSize, 1, NyraHttpHandler::kReadPiece);
  // Stops at the first refusal, as handle_input does. m_connected stays false afterwards, as after
  // a peer close.
  for (size_t at = 0; at < size; at += pieceSize)
    if (receive(bytes + at, int(std::min(pieceSize, size - at))) != 0) break;
  return finishAnswer(nyraErrorNumber());
}

NyraFetchResult NyraHttpTransfer::finishAnswer(int rememberedError) {
  // The written file is identified before it is closed, while its descriptor is still valid.
  const auto written = NyraKnownDigests::identify(m_file.descriptor());
  // Data the kernel could not store shows only at close.
  if (m_file.close() != 0 && m_writeError == 0)
    m_writeError = nyraErrorNumber() != 0 ? nyraErrorNumber() : NyraError::kInvalid;
  const NyraFetchResult result = outcome(rememberedError);
  // The digest is told whether the run succeeded, together with what was written.
  m_digest.finishTransfer(result == kFetchDone, written);
  return result;
}

bool NyraHttpTransfer::connectToSource() {
  std::unique_ptr<NyraHttpConnector> connector(new (std::nothrow)
                                                   NyraHttpConnector(&m_reactor, this));
  if (!connector) return false;
  const NyraAddress& address = source();
  report(kConnecting, address.port(), address.host().c_str());
  // IPv4 only, as the sources have always been reached.
  ACE_INET_Addr peerAddress;
  errno = 0;
  // Resolution failures are kept in m_connectionError with a result of true, so run() ends in
  // connectFailed() because m_connected is false.
  if (peerAddress.set(address.port(), address.host().c_str(), 1, AF_INET) == -1) {
    m_connectionError = systemError(EINVAL);
    return true;
  }
  NyraHttpHandler* handler = m_handler.get();
  // The connect counts against the idle limit from here on.
  m_watch.start();
  errno = 0;
  const int started = connector->connect(handler, peerAddress, ACE_Synch_Options::asynch);
  const int error = errno;
  // 0 means the connect finished at once; EWOULDBLOCK or EAGAIN means it is pending. Any other
  // error is recorded only when the connector callbacks have not already recorded one.
  if (started == 0)
    m_connected = m_handler->isOpen();
  else if (isWouldBlock(error))
    waitForConnection();
  else if (m_connectionError == 0)
    m_connectionError = nyraErrorFromSystem(error != 0 ? error : ECONNREFUSED);
  // A connect still pending is cancelled with the connector.
  return true;
}

bool NyraHttpTransfer::waitOnce() {
  ACE_Time_Value oneSecond(1);
  errno = 0;
  // handle_events returns after events or after one second, so the limits and the cancel request
  // are looked at about once a second.
  const int handled = m_reactor.handle_events(oneSecond);
  if (handled == -1) {
    // A reactor failure ends the connection and becomes the run's error.
    m_handler->close();
    m_connected = false;
    m_connectionError = systemError(EINVAL);
    setNyraErrorNumber(m_connectionError);
    return false;
  }
  m_stall = m_watch.check();
  if (m_stall != NyraStallWatch::kFine) return false;
  if (cancelRequested()) {
    m_canceled = true;
    return false;
  }
  return true;
}

void NyraHttpTransfer::waitForConnection() {
  ACE_thread_t previousOwner{};
  // The reactor is owned by this thread while events are handled here, and the previous owner is
  // restored afterwards.
  m_reactor.owner(ACE_Thread::self(), &previousOwner);
  while (m_connectionError == 0 && !m_connected && waitOnce()) {}
  m_reactor.owner(previousOwner);
  // A completed connect counts as a sign of life, so the idle time for the answer starts from it.
  if (m_connected) m_watch.note(0);
}

NyraFetchResult NyraHttpTransfer::connectFailed() {
  // The error is read before shutDown() and file.close() get a chance to change it.
  const int error = nyraErrorNumber();
  m_handler->shutDown();
  m_file.close();
  if (m_stall != NyraStallWatch::kFine)
    return refuse(kFetchUnreachable, ETIMEDOUT, nyraTimeLimitText(m_stall, m_watch.limits()));
  // Only ordinary connect failures mark the source unusable; a cancel or a lack of memory removes
  // the file and leaves the source usable.
  if (!m_canceled && error != NyraError::kNoMemory) return refuse(kFetchUnreachable, error);
  m_target->removeTransferFile();
  setNyraErrorNumber(error);
  return m_canceled ? kFetchCanceled : kFetchSystemError;
}

void NyraHttpTransfer::readAnswer() {
  ACE_thread_t previousOwner{};
  m_reactor.owner(ACE_Thread::self(), &previousOwner);
  // Reading stops at a peer close, a cancel, any error or refusal, or when waitOnce says the wait
  // must end.
  while (m_connected && !m_canceled && m_connectionError == 0 && m_writeError == 0 &&
         m_refusal == Refusal::kNone && waitOnce()) {}
  m_reactor.owner(previousOwner);
}

NyraFetchResult NyraHttpTransfer::refuse(NyraFetchResult result, int error, std::string refusal) {
  m_target->removeTransferFile();
  // A local failure says nothing about the source.
  if (result != kFetchLocalFileError) markFailed();
  setNyraTransferRefusal(std::move(refusal));
  setNyraErrorNumber(error);
  return result;
}

NyraFetchResult NyraHttpTransfer::outcome(int rememberedError) {
  const NyraResource* entry = m_target->entry();
  const int64_t resourceSize = entry ? int64_t(entry->m_size) : -1;
  // An answer whose header never ended is cut short, even when a length of 0
  // was announced and so nothing is missing of the body.
  if (m_connectionError == 0 && m_writeError == 0 && !m_canceled && m_refusal == Refusal::kNone &&
      m_stall == NyraStallWatch::kFine && m_parseState == 2 && m_contentLength == m_received) {
    // A body that matches the metamap's size, or that is empty, is never checked for an error
    // page. Example: declared size 1000 and a 300-byte body containing "HTTP Error" is refused
    // with kNoEntry.
    if (m_received > 0 && m_received != resourceSize) {
      const std::string_view prefix(m_bodyPrefix,
                                    size_t(std::min<int32_t>(m_received, kBodyPrefixCapacity)));
      if (prefix.find(kErrorPageMark) != std::string_view::npos)
        return refuse(kFetchSourceFailed, NyraError::kNoEntry, "the server sent an error page");
    }
    report(kEndTransfer, m_received, "end HTTP file transfer");
    return kFetchDone;
  }
  // A cancel removes the file without marking the source unusable.
  if (m_canceled) {
    m_target->removeTransferFile();
    return kFetchCanceled;
  }
  // When several faults are set, the first listed wins: connection, write, time limit, then
  // refusal.
  if (m_connectionError != 0) return refuse(kFetchUnreachable, m_connectionError);
  if (m_writeError != 0) return refuse(kFetchLocalFileError, m_writeError);
  if (m_stall != NyraStallWatch::kFine)
    return refuse(kFetchUnreachable, ETIMEDOUT, nyraTimeLimitText(m_stall, m_watch.limits()));
  switch (m_refusal) {
    case Refusal::kBadHeader: return refuse(kFetchSourceFailed, NyraError::kInvalid);
    case Refusal::kTooLarge:
      return refuse(kFetchSourceFailed, EFBIG,
                    "the server announced " + std::to_string(m_contentLength) +
                        " bytes, more than the " + std::to_string(m_sizeLimit) +
                        " bytes the file may have");
    default: break;
  }
  // With no Content-Length the source failed; with one, the header or body ended short. kTooLong
  // also ends here, as kFetchTruncated.
  return refuse(m_contentLength == -1 ? kFetchSourceFailed : kFetchTruncated, rememberedError);
}
