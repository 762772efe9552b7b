#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "update/transfer/nyraaddress.h"

class ACE_Reactor;
class FtpControl;

// Failure codes the FTP client hands to FtpSession::onError and
// FtpSession::onEndTransfer.
namespace FtpError {
inline constexpr int kSystem = -1;    // socket, reactor, thread or memory failure
inline constexpr int kNoServer = -2;  // the address has no host or no port
// The two connection failures come with value 0, or with a NyraStallWatch
// verdict (and error number ETIMEDOUT) when the server broke a time limit.
inline constexpr int kControlFailed = -3;    // the control connection failed or was closed
inline constexpr int kUnexpectedReply = -4;  // a reply the exchange cannot go on from
inline constexpr int kLoginRefused = -5;
inline constexpr int kRetrieveRefused = -6;  // RETR was refused
inline constexpr int kDataFailed = -7;       // the data connection failed
inline constexpr int kBusy = -9;             // a command is outstanding or no data slot is free
inline constexpr int kCanceled = -10;        // a hook answered false, or the owner canceled
inline constexpr int kIncomplete = -11;      // the transfer ended without a 226 reply
}  // namespace FtpError

// A readable text for an FTP client failure code.
const char* ftpErrorText(int code);

// The login used when the owner sets none: QXNYRA_FTP_USER and
// QXNYRA_FTP_PASSWORD, read once per process.
struct FtpLogin {
  std::string user;
  std::string password;
};
const FtpLogin& ftpDefaultLogin();

// The front object of the FTP client. An owner derives from it, gives it the
// server's address, a reactor and a login, and calls startTransfer with a
// path; the client logs in, opens a passive data connection, retrieves the
// file and reports every step through the hooks below, whose answers decide
// whether it goes on (false stops the control with FtpError::kCanceled).
// The hooks run on the control's threads. A derived class must call cancel()
// in its destructor, so no hook runs on a half-destroyed object.
class FtpSession {
 public:
  static constexpr size_t kUserCapacity = 119;
  static constexpr size_t kPasswordCapacity = 259;

  FtpSession(const NyraAddress& address, ACE_Reactor* reactor, bool ownEventLoop = true);
  virtual ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Stops the control (notifying onError with kCanceled), waits for its
  // threads and deletes it. Never call it from a hook.
  virtual void cancel();
  // A control or data connection is about to be made.
  virtual bool onConnecting(const char* host, int port);
  // A reply line arrived on the control connection.
  virtual bool onReply(int code, const char* line, int length);
  // The server accepted RETR; size is -1 (not known).
  virtual bool onBeginTransfer(int size) = 0;
  virtual bool onData(const void* bytes, int count) = 0;
  // 0 with 226 when complete, kRetrieveRefused or kIncomplete with the reply.
  virtual bool onEndTransfer(int result, int replyCode) = 0;
  // A second passed without socket events; phase 0 control connecting,
  // 1 awaiting a reply, 3 data connection; expired once the phase's limit
  // is reached. The client takes no action on that expiry; its own time
  // limits (NyraTimeLimits) stop it with kControlFailed or kDataFailed.
  virtual bool onIdle(const int* phase, bool expired);
  // The control stopped; exactly once per stop.
  virtual void onError(int code, int value) = 0;

  // 0 when started, -1 on failure (error number set), kBusy when a command
  // is outstanding or no data slot is free.
  int startTransfer(const char* path);
  void setUser(const char* text);
  void setPassword(const char* text);

  const NyraAddress& address() const { return m_address; }
  ACE_Reactor* reactor() const { return m_reactor; }
  bool ownEventLoop() const { return m_ownEventLoop; }
  std::string user() const;
  std::string password() const;

 private:
  std::recursive_mutex m_lock;
  // The login has a lock of its own: the control reads it while holding its
  // own lock, which a cancel holding m_lock may be waiting for.
  mutable std::mutex m_loginLock;
  bool m_ownEventLoop;
  std::unique_ptr<FtpControl> m_control;
  std::string m_password;
  ACE_Reactor* m_reactor;
  NyraAddress m_address;
  std::string m_user;
};
