#pragma once

#include <ace/Connector.h>
#include <ace/INET_Addr.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Svc_Handler.h>

#include <atomic>
#include <cstddef>
#include <memory>

class FtpControl;
class FtpConnector;

// One TCP connection of the FTP control: the control connection (slot -1) or
// a data connection (slot 0 to 15). Socket events go to the control with the
// slot. The control owns and deletes handlers; ACE never does.
class FtpSocketHandler : public ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH> {
 public:
  // The socket is read in large pieces: file data goes on a piece at a time,
  // replies a kilobyte (the socket's old read size) at a time.
  static constexpr int kReadPiece = 64 * 1024;
  static constexpr int kReadChunk = 1024;

  FtpSocketHandler(FtpControl* control, int slot, ACE_Reactor* reactor);
  ~FtpSocketHandler() override;

  // Starts a non-blocking connect: 0 when already connected, otherwise -1
  // with errno (EWOULDBLOCK while the connect is in progress).
  int connect(const ACE_INET_Addr& address);
  // Closes the connection without reporting it (the control's own close);
  // also cancels a connect in progress. Safe to call more than once.
  void closeConnection();
  // Sends all bytes; false with errno on failure.
  bool sendAll(const char* bytes, size_t count);
  int slot() const { return m_slot; }

  // ACE's hooks.
  int open(void* connector) override;
  int close(u_long flags) override;
  int handle_input(ACE_HANDLE handle) override;
  int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;

 private:
  // The connector's framework can make handlers of its own; ours never asks
  // it to (FtpConnector refuses), but the framework needs the constructor.
  friend class ACE_Connector<FtpSocketHandler, ACE_SOCK_Connector>;
  FtpSocketHandler() : FtpSocketHandler(nullptr, 0, nullptr) {}

  // Received bytes are reply lines on the control connection, file data on
  // a data connection.
  void deliver(const char* bytes, int count);
  void closeSocket();

  FtpControl* m_control;
  int m_slot;
  std::unique_ptr<FtpConnector> m_connector;
  std::atomic<bool> m_connecting{false};
  std::atomic<bool> m_opened{false};
  std::atomic<bool> m_closed{false};
  char m_input[kReadPiece];
};

// The connector of one handler: ACE's non-blocking connect through the
// handler's reactor. It only ever connects the handler it belongs to.
class FtpConnector : public ACE_Connector<FtpSocketHandler, ACE_SOCK_Connector> {
 public:
  explicit FtpConnector(ACE_Reactor* reactor);

 protected:
  int make_svc_handler(FtpSocketHandler*& handler) override;
};

class FtpControlHandler : public FtpSocketHandler {
 public:
  FtpControlHandler(FtpControl* control, ACE_Reactor* reactor);
};

class FtpDataHandler : public FtpSocketHandler {
 public:
  FtpDataHandler(FtpControl* control, int slot, ACE_Reactor* reactor);
};
