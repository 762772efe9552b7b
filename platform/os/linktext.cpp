#include "platform/os/linktext.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace os {

std::optional<std::string> readLinkText(int folderFd, const char* name, const struct stat& st) {
  // One byte more than the link's size tells a link that grew meanwhile; links of
  // the kernel's own file systems report no size.
  std::string text(st.st_size > 0 ? size_t(st.st_size) + 1 : size_t(PATH_MAX), '\0');
  const ssize_t length = ::readlinkat(folderFd, name, text.data(), text.size());
  if (length < 0) return std::nullopt;
  if (size_t(length) == text.size()) {
    errno = st.st_size > 0 ? EAGAIN : ENAMETOOLONG;
    return std::nullopt;
  }
  text.resize(size_t(length));
  return text;
}

}  // namespace os
