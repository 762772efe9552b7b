#pragma once

#include <ace/Reactor.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/os/sync.h"
#include "update/ftpclient/ftpsession.h"
#include "update/localfiles/nyrafilestream.h"
#include "update/transfer/nyrabackgrounddigest.h"
#include "update/transfer/nyratransfertask.h"

class NyraFtpTransfer;
class NyraRun;

// The FTP client's front object for a transfer task. While bound its hooks
// call the task; while unbound they answer true and do nothing, so events
// arriving between runs touch no task state. Binding waits for a hook in
// progress, so once a run has unbound the session no hook is still inside
// the task.
class NyraFtpSession : public FtpSession {
 public:
  NyraFtpSession(const NyraAddress& address, ACE_Reactor* reactor, NyraFtpTransfer* owner);
  ~NyraFtpSession() override;

  void setBound(bool bound);

  bool onConnecting(const char* host, int port) override;
  bool onReply(int code, const char* line, int length) override;
  bool onBeginTransfer(int size) override;
  bool onData(const void* bytes, int count) override;
  bool onEndTransfer(int result, int replyCode) override;
  bool onIdle(const int* phase, bool expired) override;
  void onError(int code, int value) override;

 private:
  std::mutex m_bindLock;
  bool m_bound = false;
  NyraFtpTransfer* m_owner;
};

// Fetches files from an "ftp:" source, one per run. The FTP control stays
// logged in between runs, so later files of the source need no new login.
// The login is the FTP client's own (its settings), never a text of the task.
class NyraFtpTransfer : public NyraTransferTask {
 public:
  // How far a retrieval got; decides the run's result.
  enum Phase : int32_t {
    kPhaseNone = 0,
    kPhaseStarted = 1,
    kPhaseConnecting = 2,
    kPhaseAccepted = 3,
    kPhaseRefused = 5,
    kPhaseData = 6,
    kPhaseComplete = 7,
    kPhaseIncomplete = 8,
    kPhaseEarlyError = 9,
    kPhaseCanceled = 10,
    kPhaseWriteFailed = 11,
    kPhaseTooLarge = 12,  // stopped at the file's size limit
    kPhaseTimedOut = 13,  // the server broke a time limit (as the run ends)
  };
  static constexpr size_t kPathCapacity = 260;
  // How often a run waiting for the FTP control looks for a stop request
  // that no hook may see (a server that went silent with no event pending).
  static constexpr int kStopPollMilliseconds = 200;

  NyraFtpTransfer(const NyraLocatorPlatform& link, bool isMapLocatorSource, bool isFallbackSource);
  ~NyraFtpTransfer() override;

  const char* schemeName() const override { return "FTP"; }
  // Ends the FTP control (waiting for its threads); the session stays.
  int close(u_long flags = 0) override;
  NyraFetchResult run(NyraTarget* target) override;

  // Resets the state of one run.
  void prepare();

  // The session's hooks; called only while it is bound.
  bool onConnecting(const char* host, int port);
  bool onReplyOrIdle();
  bool onBeginTransfer(int size);
  bool onData(const void* bytes, int count);
  bool onEndTransfer(int result);
  void onError(int code, int value);

 private:
  bool cancelRequested() const;
  // Notes the cancel, wakes the run and answers false.
  bool cancelHook();
  void report(int code, int value, const char* text);
  // Waits for the hooks to end the run; false when the worker asked for a
  // stop first.
  bool waitForEnd();
  NyraFetchResult finish(bool canceled);

  // Held for a whole run; recursive so that close() inside a run works.
  std::recursive_mutex m_lock;
  bool m_canceled = false;
  int64_t m_expected = -1;
  int64_t m_received = 0;
  int64_t m_sizeLimit = 0;
  // The time limit the server broke (a NyraStallWatch verdict), or 0.
  int32_t m_timeLimit = 0;
  NyraFileStream m_file;
  int32_t m_writeError = 0;
  int32_t m_failureError = 0;
  // Not an ACE event: its timed wait can lose a signal that arrives as the
  // wait times out, and the run waits in short steps.
  os::Event m_doneEvent{os::Event::Reset::Auto};
  int32_t m_ftpPhase = kPhaseNone;
  NyraRun* m_run = nullptr;
  NyraTarget* m_target = nullptr;
  ACE_Reactor m_reactor;
  std::unique_ptr<NyraFtpSession> m_session;
  // The digest of the file as it is written, for the file's check.
  NyraBackgroundDigest m_digest;
};
