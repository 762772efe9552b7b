#pragma once

#include <ace/INET_Addr.h>
#include <ace/Manual_Event.h>
#include <ace/Task_T.h>
#include <ace/Thread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "update/transfer/nyratimelimits.h"

class FtpSession;
class FtpSocketHandler;

// What the control knows of one connection.
struct FtpLinkStatus {
  uint8_t connected = 0;
  uint8_t connecting = 0;
  uint8_t awaitingReply = 0;  // control connection only
  uint32_t reserved = 0;
  uint32_t idleSeconds = 0;
  bool active() const { return connected != 0 || connecting != 0; }
};

// The FTP control object: one control connection and up to 16 passive data
// connections over the owner's reactor, driven by two threads of its own.
// One thread runs the reactor (every socket event and the reply state
// machine run there); the other takes queued messages and can wait for the
// end of a data connection without blocking the reactor.
class FtpControl : public ACE_Task<ACE_MT_SYNCH> {
 public:
  static constexpr int kSlotCount = 16;
  static constexpr int kControlSlot = -1;
  static constexpr int kLineCapacity = 1024;
  static constexpr size_t kPathCapacity = 259;  // longer paths are refused
  // A multi-line reply longer than this is not a reply any more.
  static constexpr int kMaxReplyLines = 500;
  enum MessageCode : int32_t {
    kConnectControl = 1,
    kNothing = 2,
    kRunEventLoop = 3,
    kCompleteTransfer = 4,
  };

  explicit FtpControl(FtpSession* owner);
  ~FtpControl() override;

  // 0 when the retrieval of path was started, -1 on failure, FtpError::kBusy
  // when a command is outstanding or no data slot is free. Called by the
  // owner, never by the control's threads.
  int start(const char* path);
  // Stops once: notifies the owner's onError(code, value) when notify is
  // set, closes the connections and ends the threads; unless keepThreads,
  // waits for them (not allowed on the control's own threads).
  void stop(int code, int value = 0, bool notify = true, bool keepThreads = true);
  // Queues a message; -1 with error number 12 when no block can be had.
  int post(int code, const char* text = nullptr);
  int svc() override;

  // Events of the connections, slot kControlSlot for the control connection.
  void connected(int slot);
  void readLine(const char* bytes, int count);
  void onData(int slot, const void* bytes, int count);
  void connectionFailed(int error, int slot);
  void receiveFailed(int error, int slot);
  void connectionClosed(int slot);

 private:
  enum class ReplyState {
    kIdle,
    kGreeting,
    kUser,
    kPassword,
    kType,
    kPassive,
    kRetrieve,
    kTransfer
  };
  using Lock = std::unique_lock<std::recursive_mutex>;

  int startThreads();
  void shutdown(Lock& lock, bool keepThreads);
  void closeAllConnections();
  void waitForThreads(Lock& lock);
  bool isStopped() const { return m_stopped.load() != 0; }
  FtpLinkStatus& statusOf(int slot);
  bool isStaleSlot(int slot) const { return slot != kControlSlot && slot != m_currentSlot; }
  void failConnection(int error, int slot, int controlCode, int dataCode);

  // Message handlers.
  void connectControl();
  void runEventLoop();
  void completeTransfer();
  bool idleTick();
  // Stops the control when the server broke a time limit; false then.
  bool checkTimeLimits();

  // The reply state machine (ftpcontrolreplies.cpp).
  void dispatchReply(const char* line, int length);
  bool isContinuation(const char* line, int length);
  void onReplyInState(int code);
  void onPassiveReply(const char* line, int length);
  void connectData(const ACE_INET_Addr& address);
  bool sendCommand(const std::string& command, ReplyState next);
  void sendUser();
  void sendType() { sendCommand("TYPE I\r\n", ReplyState::kType); }
  void sendPassive() { sendCommand("PASV\r\n", ReplyState::kPassive); }
  void endRetrieval(int result, int code);

  std::recursive_mutex m_lock;
  FtpSession* m_owner;
  std::atomic<int32_t> m_stopped{0};
  FtpSocketHandler* m_ctlConn = nullptr;
  FtpLinkStatus m_ctlStatus;
  FtpSocketHandler* m_dataConn[kSlotCount] = {};
  FtpLinkStatus m_dataStatus[kSlotCount];
  int m_currentSlot = 0;
  ACE_Manual_Event m_dataDone;
  char m_line[kLineCapacity + 1] = {};
  int m_lineLength = 0;
  ReplyState m_replyState = ReplyState::kIdle;
  // The first three characters of an open multi-line reply, and its length.
  char m_multilineCode[3] = {};
  int m_multilineLines = 0;
  std::string m_path;
  // Runs from a command (or a connect) to its reply, and through a retrieval
  // until both its data and its completion reply are in.
  NyraStallWatch m_watch;
  // The thread running the reactor, while one does.
  bool m_loopRunning = false;
  ACE_thread_t m_loopThread{};
};
