#include "testsupport/opencounter.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

OpenCounter::OpenCounter(const std::string& path) {
  m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Closes are watched too: the kernel merges equal events that follow each
  // other unread, and an open, close, open, close sequence has none.
  if (m_fd >= 0 && inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

OpenCounter::~OpenCounter() {
  if (m_fd >= 0) ::close(m_fd);
}

int OpenCounter::take() {
  if (m_fd < 0) return -1;
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    if (got <= 0) return opens;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & IN_OPEN) ++opens;
      at += ssize_t(sizeof event + event.len);
    }
  }
}

}  // namespace testsupport
