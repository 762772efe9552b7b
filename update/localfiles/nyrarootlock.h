#pragma once

#include <string>

// One update run per local root at a time: across processes, and across
// library instances in one process. The lock is an flock on the local root
// folder itself, held from before a run's start-up recovery to its end; the
// system drops it when the process ends, however it ends.
//
// The folder is locked rather than a lock file in it: nothing is made that
// could be planted as a link, left behind, or removed with the transfer
// folder while another run opens a fresh one; every spelling of the folder
// (through a link, a different case) locks the same folder; and a run
// clears up its transfer folder while it still holds the lock.
class NyraRootLock {
 public:
  enum class Outcome { kTaken, kBusy, kFailed };

  NyraRootLock() = default;
  NyraRootLock(const NyraRootLock&) = delete;
  NyraRootLock& operator=(const NyraRootLock&) = delete;
  ~NyraRootLock() { release(); }

  // localRoot as the manager keeps it ("" or ".\" for the current folder;
  // links in its own path are the host's choice, as for every file of a
  // run). kFailed with the error number when the folder cannot be opened
  // or locked.
  Outcome take(const std::string& localRoot);
  void release();
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};
