/*
 * Loads the notes-box help text: the name is turned into a native path by os::nativePath, read
 * with POSIX calls into a buffer of kRendererHelpMaxBytes, and cut at its first zero byte.
 */
#include "chooser/helptext.h"

#include "platform/os/paths.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

std::string ReadRendererHelp(const char* fileName) {
  const std::optional<std::string> path = os::nativePath(fileName ? fileName : "");
  if (!path) return {};
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<char> buffer(kRendererHelpMaxBytes);
  size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t count = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    // An interrupted read is retried; end of file or an error ends the loop, keeping whatever was
    // read so far.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<size_t>(count);
  }
  ::close(fd);
  // For the bytes "Before\0after", memchr finds the zero at offset 6, so the text is "Before".
  const void* zero = std::memchr(buffer.data(), '\0', filled);
  const size_t length =
      zero ? static_cast<size_t>(static_cast<const char*>(zero) - buffer.data()) : filled;
  return std::string(buffer.data(), length);
}
