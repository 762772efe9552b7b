// The reply state machine of the FTP control: reply lines in, commands out.

#include <ace/Reactor.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "update/ftpclient/ctlinfo.h"
#include "update/ftpclient/ftpreply.h"
#include "update/ftpclient/ftpsession.h"
#include "update/ftpclient/ftpsockethandler.h"
#include "update/nyraerrors.h"

// Collects control-connection bytes in m_line until a line feed, then hands the finished line to
// dispatchReply; m_lineLength survives between calls, so a line split across two reads is joined,
// and the stop test on each byte leaves the rest of the piece unread once a reply stops the
// control.
void FtpControl::readLine(const char* bytes, int count) {
  Lock lock(m_lock);
  m_watch.note(count);
  for (int i = 0; i < count && !isStopped(); ++i) {
    const char c = bytes[i];
    if (c != '\n') {
      // A longer line is cut: the rest is dropped up to its line feed.
      if (m_lineLength < kLineCapacity) m_line[m_lineLength++] = c;
      continue;
    }
    int length = m_lineLength;
    // Only one trailing carriage return is removed: "220 ready\r" of 10 bytes becomes 9, and a
    // bare line feed gives length 0.
    if (length > 0 && m_line[length - 1] == '\r') --length;
    m_line[length] = '\0';
    m_lineLength = 0;
    // The line is handed over in m_line itself, which the kPassive case reads again before any
    // later byte overwrites it.
    dispatchReply(m_line, length);
  }
}

void FtpControl::dispatchReply(const char* line, int length) {
  if (length == 0) {
    // A server that greets with an empty line is answered all the same.
    if (m_replyState == ReplyState::kGreeting && m_multilineLines == 0) sendUser();
    return;
  }
  const int code = ftpReplyCode(line, length);
  const bool continuation = isContinuation(line, length);
  // isContinuation can stop the control when a reply runs past kMaxReplyLines, so the stop test
  // comes after it and before the owner sees the line.
  if (isStopped()) return;
  // Stays 1 while a multi-line reply is open and drops to 0 only on its closing line.
  m_ctlStatus.awaitingReply = continuation ? 1 : 0;
  if (!m_owner->onReply(code, line, length)) {
    stop(FtpError::kCanceled);
    return;
  }
  // Only a single-line reply or the closing line of a multi-line one moves the state machine, with
  // that line's code.
  if (!continuation) onReplyInState(code);
}

// A multi-line reply opens with "ddd-" and runs to a line that starts with
// the same three characters and a blank; lines between may hold anything,
// even text that starts with digits.
bool FtpControl::isContinuation(const char* line, int length) {
  if (m_multilineLines == 0) {
    if (length <= 3 || line[3] != '-') return false;
    std::memcpy(m_multilineCode, line, 3);
    m_multilineLines = 1;
    return true;
  }
  // With "230" open, "230 Done" and a bare "230" close the reply, while "2300 rows" matches the
  // three digits but has no blank after them and stays a continuation.
  const bool last =
      length >= 3 && std::memcmp(line, m_multilineCode, 3) == 0 && (length == 3 || line[3] == ' ');
  if (last) {
    m_multilineLines = 0;
    return false;
  }
  // The 501st line after the opening one stops the control with the reply's code; returning true
  // keeps the state machine out, and dispatchReply then returns at its stop test.
  if (++m_multilineLines > kMaxReplyLines)
    stop(FtpError::kUnexpectedReply, ftpReplyCode(m_multilineCode, 3));
  return true;
}

// A code a state does not expect stops the control, except in kRetrieve and kTransfer, where the
// owner hears it through endRetrieval and the control stays up; 230 to USER skips the password
// step.
void FtpControl::onReplyInState(int code) {
  switch (m_replyState) {
    case ReplyState::kGreeting:
      if (code == 220)
        sendUser();
      else
        stop(FtpError::kUnexpectedReply, code);
      break;
    case ReplyState::kUser:
      if (code == 230)
        sendType();
      else if (code == 331)
        sendCommand("PASS " + m_owner->password() + "\r\n", ReplyState::kPassword);
      else
        stop(FtpError::kLoginRefused, code);
      break;
    case ReplyState::kPassword:
      if (code == 230)
        sendType();
      else
        stop(FtpError::kLoginRefused, code);
      break;
    case ReplyState::kType:
      if (code == 200)
        sendPassive();
      else
        stop(FtpError::kUnexpectedReply, code);
      break;
    case ReplyState::kPassive:
      // m_line still holds the closing line, carriage return removed.
      if (code == 227)
        onPassiveReply(m_line, static_cast<int>(std::strlen(m_line)));
      else
        stop(FtpError::kUnexpectedReply, code);
      break;
    case ReplyState::kRetrieve:
      if (code == 125 || code == 150) {
        if (!m_owner->onBeginTransfer(-1))
          stop(FtpError::kCanceled);
        else
          m_replyState = ReplyState::kTransfer;
      } else {
        endRetrieval(FtpError::kRetrieveRefused, code);
      }
      break;
    case ReplyState::kTransfer:
      if (code == 226) {
        m_replyState = ReplyState::kIdle;
        // The 226 reply does not finish the retrieval here: a queued message hands it to the
        // message thread, which can wait for the data connection's end without blocking the
        // reactor; failing to queue stops the control with kSystem.
        if (post(kCompleteTransfer) != 0) stop(FtpError::kSystem);
      } else {
        endRetrieval(FtpError::kIncomplete, code);
      }
      break;
    case ReplyState::kIdle: break;
  }
}

// If the owner accepts the result, the control goes back to idle and the stall watch stops, since
// no reply or data is awaited any more; false from the owner cancels instead.
void FtpControl::endRetrieval(int result, int code) {
  if (!m_owner->onEndTransfer(result, code)) {
    stop(FtpError::kCanceled);
  } else {
    m_replyState = ReplyState::kIdle;
    m_watch.stop();
  }
}

// The data connection goes to the control connection's peer whatever host
// the reply names: following it would let a server aim this client at any
// other machine.
void FtpControl::onPassiveReply(const char* line, int length) {
  FtpPassiveReply reply{};
  ACE_INET_Addr peer;
  if (!parsePassiveReply(line, length, reply) || reply.port == 0) {
    stop(FtpError::kUnexpectedReply, 227);
    return;
  }
  if (m_ctlConn == nullptr || m_ctlConn->peer().get_remote_addr(peer) == -1) {
    setNyraErrorFromSystem();
    stop(FtpError::kControlFailed);
    return;
  }
  // Only the port is taken from the reply: "(10,0,0,5,19,137)" gives 19 * 256 + 137 = 5001 on the
  // control connection's peer; a port of 0 was refused above.
  peer.set_port_number(reply.port);
  connectData(peer);
}

void FtpControl::connectData(const ACE_INET_Addr& address) {
  const int slot = m_currentSlot;
  delete m_dataConn[slot];
  m_dataConn[slot] = nullptr;
  // The done event is cleared before the new connection exists, so a wait for the end of a
  // transfer waits for this connection and not an earlier one.
  m_dataDone.reset();
  m_dataStatus[slot] = FtpLinkStatus();
  FtpSocketHandler* handler = new (std::nothrow) FtpDataHandler(this, slot, m_owner->reactor());
  if (handler == nullptr) {
    setNyraErrorNumber(NyraError::kNoMemory);
    stop(FtpError::kSystem);
    return;
  }
  m_dataConn[slot] = handler;
  m_dataStatus[slot].connecting = 1;
  m_watch.start();
  char host[64] = {};
  address.get_host_addr(host, sizeof host);
  if (!m_owner->onConnecting(host, address.get_port_number())) {
    stop(FtpError::kCanceled);
    return;
  }
  // A stop made while the owner's hook ran leaves the connect unstarted.
  if (isStopped()) return;
  // EWOULDBLOCK means the connect goes on through the reactor and ends in connected or
  // connectionFailed; any other failure clears the slot's status and stops with kDataFailed.
  if (handler->connect(address) == -1 && errno != EWOULDBLOCK) {
    m_dataStatus[slot] = FtpLinkStatus();
    setNyraErrorFromSystem();
    stop(FtpError::kDataFailed);
  }
}

// State, awaitingReply and the stall watch are set before sending, so a reply that comes at once
// finds the new state; a missing control connection or a short send stops with kControlFailed and
// returns false.
bool FtpControl::sendCommand(const std::string& command, ReplyState next) {
  m_replyState = next;
  m_ctlStatus.awaitingReply = 1;
  m_watch.start();
  if (m_ctlConn != nullptr && m_ctlConn->sendAll(command.data(), command.size())) return true;
  setNyraErrorFromSystem();
  stop(FtpError::kControlFailed);
  return false;
}

void FtpControl::sendUser() {
  sendCommand("USER " + m_owner->user() + "\r\n", ReplyState::kUser);
}
