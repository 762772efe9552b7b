#pragma once

#include <ace/Connector.h>
#include <ace/Reactor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Svc_Handler.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "update/localfiles/nyrafilestream.h"
#include "update/transfer/nyrabackgrounddigest.h"
#include "update/transfer/nyratimelimits.h"
#include "update/transfer/nyratransfertask.h"

class NyraHttpTransfer;
class NyraRun;

// The socket of one HTTP answer. Received bytes go to the owner; the handler
// never deletes itself: the owner keeps it until its next run or its end.
class NyraHttpHandler : public ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH> {
 public:
  // The socket is read in large pieces, each written to the file at once; the
  // progress is still reported per kilobyte, the socket's old read size.
  static constexpr int kReadPiece = 64 * 1024;
  static constexpr int kReadChunk = 1024;

  explicit NyraHttpHandler(NyraHttpTransfer* owner);
  ~NyraHttpHandler() override;

  // Non-blocking mode and registration with the owner's reactor for reading.
  int open(void* connector) override;
  // ACE's close of a service handler; also what the connector calls when a
  // connect fails. Ends in handle_close.
  int close(u_long flags = 0) override;
  int handle_input(ACE_HANDLE handle) override;
  int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;

  bool isOpen() const { return m_opened; }
  // Leaves the reactor and closes the socket; safe to call more than once.
  void shutDown();

 private:
  // ACE's connector can make handlers itself; ours refuses to (see
  // NyraHttpConnector), but its template needs the constructor.
  friend class ACE_Connector<NyraHttpHandler, ACE_SOCK_Connector>;
  NyraHttpHandler() : NyraHttpHandler(nullptr) {}
  // Leaves the reactor without a call back.
  void detach();
  void closeSocket();

  NyraHttpTransfer* m_owner;
  bool m_opened = false;
  char m_input[kReadPiece];
};

// A non-blocking connect of the owner's handler through the owner's reactor.
class NyraHttpConnector : public ACE_Connector<NyraHttpHandler, ACE_SOCK_Connector> {
 public:
  NyraHttpConnector(ACE_Reactor* reactor, NyraHttpTransfer* owner);

  // Called by the reactor when a pending connect ends either way.
  void initialize_svc_handler(ACE_HANDLE handle, NyraHttpHandler* handler) override;

 protected:
  // The handler must be supplied by the owner.
  int make_svc_handler(NyraHttpHandler*& handler) override;

 private:
  NyraHttpTransfer* m_owner;
};

// Fetches one file per connection with an HTTP/1.0 GET from an "http:"
// source. The task's reactor runs in the calling worker thread only.
class NyraHttpTransfer : public NyraTransferTask {
 public:
  static constexpr int kHeaderLineCapacity = 512;
  static constexpr int kBodyPrefixCapacity = 512;
  // More header bytes than this without the end of the header refuse the
  // answer: without it a peer could keep the task reading forever.
  static constexpr int64_t kHeaderByteLimit = 65536;

  NyraHttpTransfer(const NyraLocatorPlatform& link, bool isMapLocatorSource, bool isFallbackSource);
  ~NyraHttpTransfer() override;

  const char* schemeName() const override { return "HTTP"; }
  // Closes the current connection, if there is one.
  int close(u_long flags = 0) override;
  NyraFetchResult run(NyraTarget* target) override;

  // Resets the per-run state and makes a new handler (null when memory runs
  // out).
  void prepare(NyraRun* run, NyraTarget* target);
  // Sends all bytes over the handler's socket; -1 with the error number set
  // when that fails or takes longer than the idle limit.
  int send(const char* buffer, int length);
  // Takes received bytes: 0 to go on, -1 to stop reading.
  int receive(const char* bytes, int count);
  // Takes a whole answer from memory, handed over in pieces of at most
  // pieceSize bytes as the socket would hand it, as if the peer had closed
  // the connection after it, and judges it as run() does. The reading of
  // answers is tested this way without a socket.
  NyraFetchResult takeAnswer(NyraTarget* target, const char* bytes, size_t size, size_t pieceSize);

 private:
  friend class NyraHttpHandler;
  friend class NyraHttpConnector;

  // Why an answer was refused although the connection was fine.
  enum class Refusal {
    kNone,
    kBadHeader,
    kTooLong,   // a body longer than its Content-Length
    kTooLarge,  // a Content-Length above what the metamap declares
  };

  void takeHeaderLine();
  // Writes the body bytes of one received piece; firstStep is how many of them
  // the first progress report covers.
  int takeBody(const char* bytes, int count, int firstStep);
  void report(int code, int value, const char* text);
  bool cancelRequested() const;
  void markFailed();
  // Starts the connect and waits for it; false when memory ran out.
  bool connectToSource();
  void waitForConnection();
  void readAnswer();
  // Closes the file and judges the answer read.
  NyraFetchResult finishAnswer(int rememberedError);
  // Lets the reactor handle events for up to a second, then looks at the
  // time limits and the cancel test; false when the wait must end.
  bool waitOnce();
  NyraFetchResult connectFailed();
  NyraFetchResult outcome(int rememberedError);
  // Ends a failed run: the partial file goes, and so does the source unless
  // only the local side failed; refusal says why for the report.
  NyraFetchResult refuse(NyraFetchResult result, int error, std::string refusal = {});

  // Held for a whole run; recursive so that close() inside a run works.
  std::recursive_mutex m_lock;
  char m_headerLine[kHeaderLineCapacity] = {};
  int32_t m_headerLength = 0;
  int64_t m_headerBytes = 0;
  bool m_canceled = false;
  bool m_connected = false;
  int64_t m_expectedLength = -1;
  int32_t m_contentLength = -1;
  int32_t m_received = 0;
  int64_t m_sizeLimit = 0;
  int32_t m_connectionError = 0;
  NyraFileStream m_file;
  int32_t m_writeError = 0;
  NyraRun* m_run = nullptr;
  NyraTarget* m_target = nullptr;
  std::unique_ptr<NyraHttpHandler> m_handler;
  ACE_Reactor m_reactor;
  int32_t m_parseState = 1;
  char m_bodyPrefix[kBodyPrefixCapacity] = {};
  Refusal m_refusal = Refusal::kNone;
  NyraStallWatch m_watch;
  NyraStallWatch::Verdict m_stall = NyraStallWatch::kFine;
  // The digest of the body as it is written, for the file's check.
  NyraBackgroundDigest m_digest;
};

// The path of a GET for a file of an HTTP source: the source's path ("/" when
// empty), a slash where none separates them, the name with backslashes made
// slashes and every byte a request line cannot carry as it is written as %XX.
std::string httpRequestPath(const std::string& sourcePath, const std::string& name);
