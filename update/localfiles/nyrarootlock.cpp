#include "update/localfiles/nyrarootlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/os/paths.h"
#include "update/nyraerrors.h"

namespace {

std::atomic<NyraRootLock::LockCall> g_lockCall{nullptr};

// The folders whose kLockFile this process holds locked.
struct HeldFolders {
  std::mutex lock;
  std::set<std::pair<dev_t, ino_t>> folders;
};

HeldFolders& heldFolders() {
  static HeldFolders instance;
  return instance;
}

int lockExclusive(int fd) {
  const NyraRootLock::LockCall call = g_lockCall.load();
  int result;
  while ((result = call ? call(fd) : ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
  return result;
}

}  // namespace

void NyraRootLock::useLockCall(LockCall call) {
  g_lockCall = call;
}

NyraRootLock::Outcome NyraRootLock::take(const std::string& localRoot) {
  release();
  const bool current = localRoot.empty() || localRoot == ".\\";
  const std::optional<std::string> native =
      current ? std::optional<std::string>(".") : os::nativePath(localRoot);
  if (!native) {
    setNyraErrorNumber(NyraError::kNoEntry);
    return Outcome::kFailed;
  }
  // A descriptor of its own, never inherited: a program the host starts
  // must not keep the folder locked after this process ends.
  const int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    setNyraErrorFromSystem();
    return Outcome::kFailed;
  }
  if (lockExclusive(fd) == 0) {
    m_fd = fd;
    return Outcome::kTaken;
  }
  if (errno == EBADF) {
    // Refused only because the descriptor is not open for writing: the
    // lock is emulated by record locks.
    const Outcome outcome = takeLockFile(fd);
    ::close(fd);
    return outcome;
  }
  const bool busy = errno == EWOULDBLOCK;
  setNyraErrorFromSystem();
  ::close(fd);
  return busy ? Outcome::kBusy : Outcome::kFailed;
}

NyraRootLock::Outcome NyraRootLock::takeLockFile(int folder) {
  struct stat status {};
  if (::fstat(folder, &status) != 0) {
    setNyraErrorFromSystem();
    return Outcome::kFailed;
  }
  HeldFolders& held = heldFolders();
  std::lock_guard guard(held.lock);
  // Looked at before the file is opened: closing a descriptor of a file
  // would end every record lock this process holds on it.
  if (held.folders.count({status.st_dev, status.st_ino}) != 0) {
    setNyraErrorNumber(NyraError::kBusy);
    return Outcome::kBusy;
  }
  // Without waiting on a pipe planted in its place.
  const int fd =
      ::openat(folder, kLockFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    const bool linked = errno == ELOOP;
    setNyraErrorFromSystem();
    if (!linked) return Outcome::kFailed;
    setNyraErrorNumber(NyraError::kAccess);
    return Outcome::kLinked;
  }
  if (lockExclusive(fd) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    setNyraErrorFromSystem();
    ::close(fd);
    return busy ? Outcome::kBusy : Outcome::kFailed;
  }
  held.folders.insert({status.st_dev, status.st_ino});
  m_fd = fd;
  m_inTable = true;
  m_device = status.st_dev;
  m_inode = status.st_ino;
  return Outcome::kTaken;
}

void NyraRootLock::release() {
  if (m_fd < 0) return;
  if (m_inTable) {
    // Closed before the folder leaves the table: no other instance of this
    // process opens the file while the lock is still on it.
    HeldFolders& held = heldFolders();
    std::lock_guard guard(held.lock);
    ::close(m_fd);
    held.folders.erase({m_device, m_inode});
    m_inTable = false;
  } else {
    ::close(m_fd);
  }
  m_fd = -1;
}
