#pragma once
// A copy of a test program in a scratch folder of its own, so the reports it
// writes beside itself ("ErrorLog.txt", "assertmessages.txt") land there.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/spawn.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace testsupport {

class ProbeFolder {
 public:
  explicit ProbeFolder(const std::string& program) : m_program(program) {
    std::filesystem::copy_file(std::string(VENDRAK_TEST_BINARY_DIR) + "/" + program, probe());
  }

  std::filesystem::path folder() const { return m_folder.folder(); }
  std::filesystem::path probe() const { return folder() / m_program; }

  // The program's exit code (128 + the signal that ended it), -1 when it did not start.
  int run(const std::vector<std::string>& arguments) const {
    return os::runProcess(probe().string(), arguments).value_or(-1);
  }

  std::string read(const std::string& name) const { return readText(folder() / name); }

 private:
  std::string m_program;
  TempFolder m_folder;
};

// How often the part occurs in the text.
inline int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace testsupport
