#pragma once
// Folders for tests that write files. Tests run in parallel processes, so each
// gets folders of its own.

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder in Linux form, ending in '/'.
  const std::string& path() const { return m_path; }
  // The folder without its closing '/'.
  std::filesystem::path folder() const;
  std::string operator/(const std::string& name) const { return m_path + name; }

  // Writes a small file (parents created) and returns its full path.
  std::string write(const std::string& name, const std::string& content = "x") const;

 private:
  std::string m_path;
};

// Makes a folder the current one for the life of the object, then goes back.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path m_previous;
};

// A folder of the running test's own beside the test program
// (scratch/<suite>.<test>/<process>), emptied on the test's first call only and
// kept afterwards, so that what the test wrote (a settings file made at set-up,
// a picture of a window) can be looked at.
std::filesystem::path testOutputFolder();

}  // namespace testsupport
