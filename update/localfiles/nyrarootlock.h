#pragma once

#include <sys/types.h>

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
//
// Where flock is emulated by record locks on files (NFS), an exclusive lock
// needs a descriptor open for writing, which a folder never has, and the
// folder's lock is refused (EBADF). There, and only there, the lock is taken
// on kLockFile in the folder, opened for writing relative to the folder
// without following a link. That file stays: a run that removed it could
// not know that no other run had opened it meanwhile, and that run's lock
// would then sit on a file without a name while a third run locks a new one.
// Record locks do not keep two holders in one process apart, so the folders
// locked this way are also held in a table of the process, by device and
// inode, which a second instance looks at before it opens the file.
class NyraRootLock {
 public:
  enum class Outcome {
    kTaken,
    kBusy,
    kLinked,  // the lock file's name is a symbolic link; nothing was followed
    kFailed,
  };

  static constexpr const char* kLockFile = "_xfer.lock";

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

  // How a descriptor is locked: exclusively, without waiting; 0, or -1 with
  // errno (EWOULDBLOCK while another holds it). flock(2) unless a test puts
  // in one that behaves as a file system that emulates it; null gives flock
  // back.
  using LockCall = int (*)(int fd);
  static void useLockCall(LockCall call);

 private:
  Outcome takeLockFile(int folder);

  int m_fd = -1;
  // Set while the lock is on kLockFile: the folder's entry in the table.
  bool m_inTable = false;
  dev_t m_device = 0;
  ino_t m_inode = 0;
};
