#pragma once

#include <ace/Task_T.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "update/transfer/nyraaddress.h"

class NyraLocatorPlatform;
class NyraTarget;

// What one run of a transfer task did with a file, and so what the target's
// fetch does next.
enum NyraFetchResult : int {
  kFetchDone = 0,            // complete in the transfer folder: verify it
  kFetchNotAvailable = 1,    // this source is not there; nothing was written
  kFetchSourceFailed = 2,    // this source failed for this file (error number set)
  kFetchLocalFileError = 3,  // the local file cannot be created or written
  kFetchCanceled = 4,
  kFetchUnreachable = 5,  // the source cannot be reached
  kFetchTruncated = 6,    // shorter than announced
  kFetchSystemError = 7,  // no memory, or the connection library failed
};

// Fetches files from one source into the transfer folder. A task runs in the
// worker thread that calls it: no transfer uses the task's queue or starts
// threads of its own. One task serves every target of a map, possibly on
// several worker threads at once.
class NyraTransferTask : public ACE_Task<ACE_MT_SYNCH> {
 public:
  NyraTransferTask(const NyraLocatorPlatform& link, bool isMapLocatorSource, bool isFallbackSource);
  ~NyraTransferTask() override;

  // The scheme's display name.
  virtual const char* schemeName() const = 0;
  // Whether the source can be used in place without a copy; no kind can.
  virtual bool canMapDirectly() const { return false; }
  // 0 when the source was mapped and buffer holds the path to use; 2 (not
  // mapped) here.
  virtual int mapDirectly(NyraTarget* target, const char* localPath, char* buffer, int size);
  // Drops the source's connection (the task framework's close, which the
  // transfers never reach through threads of their own).
  int close(u_long flags = 0) override = 0;
  // Fetches the target's resource into the target's transfer path. Called
  // without the target's lock held.
  virtual NyraFetchResult run(NyraTarget* target) = 0;

  bool isFallbackSource() const { return m_isFallbackSource; }
  bool isMapLocatorSource() const { return m_isMapLocatorSource; }
  bool usable() const { return m_usable.load(); }
  // Only ever goes from usable to unusable.
  void markUnusable() { m_usable = false; }
  // Written by the engine when it orders the sources; -1 means none.
  std::atomic<int32_t> m_priority{-1};
  const NyraAddress& source() const { return m_source; }

 private:
  bool m_isFallbackSource;
  bool m_isMapLocatorSource;
  std::atomic<bool> m_usable{true};
  NyraAddress m_source;
};

// The most a transfer writes of a file whose size the metamap does not give:
// the metamap archive, which holds at most the largest metamap text the
// builder reads, with room to spare for the archive's own records.
inline constexpr int64_t kUndeclaredSizeLimit = int64_t(32) << 20;

// The most a transfer may write for the resource: its declared size, or the
// limit above when it has none.
int64_t transferSizeLimit(uint32_t declaredSize);

// Why the calling thread's last transfer run gave up on what its source sent,
// where the result and error number alone would not tell a user (a time
// limit, more bytes than the metamap declares); empty otherwise. Every run
// sets it.
const std::string& nyraTransferRefusal();
void setNyraTransferRefusal(std::string text);

// The text that names a source in a fetch's failure report: its address,
// then ": " and the refusal of the calling thread's last run when there is
// one.
std::string describeFailedSource(const NyraTransferTask& task);

// The value and text of a progress report (code 4): the bytes still to come
// and "N% transferred". For a file of unknown size nothing is known to
// remain: 0 and "N bytes transferred". The value is never negative.
struct NyraProgressStep {
  int32_t remaining;
  char text[40];
};
NyraProgressStep nyraProgressStep(int64_t received, int64_t expected);

// A task for the link's address: a file copy for "file:" sources, an HTTP
// transfer for "http:" ones, an FTP transfer for "ftp:" ones. Null when the
// link has no address, the address is not valid, its kind has no transfer,
// or memory runs out.
NyraTransferTask* createTransferTask(const NyraLocatorPlatform* link, bool isMapLocatorSource,
                                     bool isFallbackSource);
