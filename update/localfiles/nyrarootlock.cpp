#include "update/localfiles/nyrarootlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/os/paths.h"
#include "update/nyraerrors.h"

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
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
  if (result != 0) {
    const bool busy = errno == EWOULDBLOCK;
    setNyraErrorFromSystem();
    ::close(fd);
    return busy ? Outcome::kBusy : Outcome::kFailed;
  }
  m_fd = fd;
  return Outcome::kTaken;
}

void NyraRootLock::release() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}
