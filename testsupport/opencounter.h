#pragma once
// Counts the opens of one file (through inotify), so that a test can tell a file
// was read once and not twice.

#include <string>

namespace testsupport {

class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path);
  ~OpenCounter();
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // The opens since the counter was made or last taken; -1 when the file could
  // not be watched.
  int take();

 private:
  int m_fd = -1;
};

}  // namespace testsupport
