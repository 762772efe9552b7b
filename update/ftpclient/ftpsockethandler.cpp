#include "update/ftpclient/ftpsockethandler.h"

#include <ace/Reactor.h>
#include <ace/Synch_Options.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "update/ftpclient/ctlinfo.h"
#include "update/nyraerrors.h"

FtpConnector::FtpConnector(ACE_Reactor* reactor) {
  open(reactor);
}

int FtpConnector::make_svc_handler(FtpSocketHandler*& handler) {
  if (handler == nullptr) {
    errno = EINVAL;
    return -1;
  }
  handler->reactor(reactor());
  return 0;
}

FtpSocketHandler::FtpSocketHandler(FtpControl* control, int slot, ACE_Reactor* reactor)
    : ACE_Svc_Handler(nullptr, nullptr, reactor),
      m_control(control),
      m_slot(slot),
      m_connector(new (std::nothrow) FtpConnector(reactor)) {}

FtpSocketHandler::~FtpSocketHandler() {
  closeConnection();
  m_connector.reset();
}

int FtpSocketHandler::connect(const ACE_INET_Addr& address) {
  if (!m_connector) {
    errno = ENOMEM;
    return -1;
  }
  m_connecting = true;
  FtpSocketHandler* self = this;
  const ACE_Synch_Options options(ACE_Synch_Options::USE_REACTOR, ACE_Time_Value::zero);
  if (m_connector->connect(self, address, options) == 0) return 0;
  if (errno != EWOULDBLOCK) m_connecting = false;
  return -1;
}

int FtpSocketHandler::open(void*) {
  m_connecting = false;
  if (peer().enable(ACE_NONBLOCK) == -1 ||
      reactor()->register_handler(this, ACE_Event_Handler::READ_MASK) == -1)
    return -1;
  m_opened = true;
  m_control->connected(m_slot);
  return 0;
}

// ACE calls this when a connect fails, either at once (the caller of
// connect reports that from its result) or later through the reactor.
int FtpSocketHandler::close(u_long flags) {
  const bool wasConnecting = m_connecting.exchange(false);
  int error = errno;
  int socketError = 0;
  socklen_t length = sizeof socketError;
  if (getsockopt(get_handle(), SOL_SOCKET, SO_ERROR, &socketError, &length) == 0 &&
      socketError != 0)
    error = socketError;
  if (m_closed.exchange(true)) return 0;
  closeSocket();
  if (wasConnecting && flags != CLOSE_DURING_NEW_CONNECTION)
    m_control->connectionFailed(nyraErrorFromSystem(error != 0 ? error : ECONNREFUSED), m_slot);
  return 0;
}

void FtpSocketHandler::closeConnection() {
  if (m_closed.exchange(true)) return;
  if (m_connecting.exchange(false) && m_connector) m_connector->cancel(this);
  if (m_opened.load() && reactor() != nullptr && get_handle() != ACE_INVALID_HANDLE)
    reactor()->remove_handler(this,
                              ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
  closeSocket();
}

// Without a reactor the framework's destructor does not touch it again, so a
// closed handler can be deleted on any thread.
void FtpSocketHandler::closeSocket() {
  peer().close();
  reactor(nullptr);
}

bool FtpSocketHandler::sendAll(const char* bytes, size_t count) {
  if (m_closed.load()) {
    errno = ENOTCONN;
    return false;
  }
  return peer().send_n(bytes, count) == static_cast<ssize_t>(count);
}

void FtpSocketHandler::deliver(const char* bytes, int count) {
  if (m_slot != FtpControl::kControlSlot) {
    m_control->onData(m_slot, bytes, count);
    return;
  }
  // Replies go a kilobyte at a time, as the socket was once read: a reply that
  // stops the control leaves the rest of the piece unread.
  for (int at = 0; at < count && !m_closed.load(); at += kReadChunk)
    m_control->readLine(bytes + at, std::min(count - at, kReadChunk));
}

int FtpSocketHandler::handle_input(ACE_HANDLE) {
  while (!m_closed.load()) {
    const ssize_t received = peer().recv(m_input, kReadPiece);
    if (received > 0) {
      deliver(m_input, static_cast<int>(received));
      continue;
    }
    if (received == 0) {
      m_control->connectionClosed(m_slot);
      return -1;
    }
    if (errno == EWOULDBLOCK || errno == EAGAIN) return 0;
    if (errno == EINTR) continue;
    m_control->receiveFailed(nyraErrorFromSystem(errno), m_slot);
    return -1;
  }
  // A hook stopped the control and that closed this handler already.
  return 0;
}

int FtpSocketHandler::handle_close(ACE_HANDLE, ACE_Reactor_Mask) {
  if (m_closed.exchange(true)) return 0;
  closeSocket();
  // Reported already when the input handler saw the end; otherwise the
  // reactor dropped the handler by itself.
  m_control->connectionClosed(m_slot);
  return 0;
}

FtpControlHandler::FtpControlHandler(FtpControl* control, ACE_Reactor* reactor)
    : FtpSocketHandler(control, FtpControl::kControlSlot, reactor) {}

FtpDataHandler::FtpDataHandler(FtpControl* control, int slot, ACE_Reactor* reactor)
    : FtpSocketHandler(control, slot, reactor) {}
