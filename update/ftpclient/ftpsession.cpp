/*
 * Error texts, a process-wide default login taken from the environment, and the session's start
 * and cancel paths, which make the control on the first transfer and delete it on cancel. Both
 * paths hold the session lock; the login has its own lock so the control's threads read it without
 * the session lock.
 */
#include "update/ftpclient/ftpsession.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "update/ftpclient/ctlinfo.h"
#include "update/nyraerrors.h"

const char* ftpErrorText(int code) {
  switch (code) {
    case FtpError::kSystem: return "FTP system or socket error";
    case FtpError::kNoServer: return "FTP server address has no host or no port";
    case FtpError::kControlFailed: return "FTP control connection failed or was closed";
    case FtpError::kUnexpectedReply: return "unexpected FTP server reply";
    case FtpError::kLoginRefused: return "FTP server refused the login";
    case FtpError::kRetrieveRefused: return "FTP server refused the retrieval";
    case FtpError::kDataFailed: return "FTP data connection failed";
    case FtpError::kBusy: return "FTP client is busy";
    case FtpError::kCanceled: return "FTP transfer canceled";
    case FtpError::kIncomplete: return "FTP transfer ended without completion";
    default: return "unknown FTP error";
  }
}

namespace {
std::string settingOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string(fallback);
}
}  // namespace

// Built on the first call, so later changes to the environment are not seen; each new session
// copies it, cut to the capacities.
const FtpLogin& ftpDefaultLogin() {
  static const FtpLogin login{settingOr("QXNYRA_FTP_USER", "anonymous"),
                              settingOr("QXNYRA_FTP_PASSWORD", "anonymous@example.invalid")};
  return login;
}

FtpSession::FtpSession(const NyraAddress& address, ACE_Reactor* reactor, bool ownEventLoop)
    : m_ownEventLoop(ownEventLoop), m_reactor(reactor), m_address(address) {
  const FtpLogin& login = ftpDefaultLogin();
  setUser(login.user.c_str());
  setPassword(login.password.c_str());
}

FtpSession::~FtpSession() {
  std::lock_guard guard(m_lock);
  m_control.reset();
}

void FtpSession::cancel() {
  std::lock_guard guard(m_lock);
  if (!m_control) return;
  // With keepThreads false the stop waits for the control's threads, so none of them is still
  // inside the control when it is deleted on the next line.
  m_control->stop(FtpError::kCanceled, 0, true, false);
  m_control.reset();
}

// The optional hooks accept by default, so they cancel nothing unless overridden.
bool FtpSession::onConnecting(const char*, int) {
  return true;
}
bool FtpSession::onReply(int, const char*, int) {
  return true;
}
bool FtpSession::onIdle(const int*, bool) {
  return true;
}

int FtpSession::startTransfer(const char* path) {
  std::lock_guard guard(m_lock);
  // A line break would end the RETR command early and smuggle the rest in
  // as a command of its own; a cut name would retrieve another file.
  if (path == nullptr || std::strpbrk(path, "\r\n") != nullptr ||
      std::strlen(path) > FtpControl::kPathCapacity) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  // One control serves later transfers too; its start answers kBusy while a command is
  // outstanding.
  if (!m_control) {
    m_control.reset(new (std::nothrow) FtpControl(this));
    if (!m_control) {
      setNyraErrorNumber(NyraError::kNoMemory);
      return -1;
    }
  }
  return m_control->start(path);
}

void FtpSession::setUser(const char* text) {
  std::lock_guard guard(m_loginLock);
  // A null text gives an empty user, and longer text is cut: 200 characters keep the first 119.
  m_user = std::string_view(text ? text : "").substr(0, kUserCapacity);
}

void FtpSession::setPassword(const char* text) {
  std::lock_guard guard(m_loginLock);
  m_password = std::string_view(text ? text : "").substr(0, kPasswordCapacity);
}

std::string FtpSession::user() const {
  std::lock_guard guard(m_loginLock);
  return m_user;
}

std::string FtpSession::password() const {
  std::lock_guard guard(m_loginLock);
  return m_password;
}
