#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

void removeFolder(const std::string& path) {
  std::error_code ignored;
  // Read-only leftovers must not stop the clean-up.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

// Whether name is the number of a process that runs.
bool processRuns(const std::string& name) {
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9)
    return false;
  return ::kill(pid_t(std::stol(name)), 0) == 0 || errno == EPERM;
}

// The folders alive, with the process that made each. A death test ends its
// process with exit() while a folder made inside it is still alive; the folders
// go at exit all the same, but only the exiting process's own: a forked child
// must not take its parent's.
struct LiveFolders {
  std::mutex lock;
  std::map<std::string, pid_t> owners;
};

LiveFolders& liveFolders() {
  // Never destroyed, so that it outlives every folder and the exit handler.
  static LiveFolders* const folders = [] {
    std::atexit([] {
      LiveFolders& live = liveFolders();
      std::lock_guard guard(live.lock);
      for (const auto& [path, owner] : live.owners)
        if (owner == getpid()) removeFolder(path);
    });
    return new LiveFolders;
  }();
  return *folders;
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "vendrak-XXXXXX").string();
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  m_path = pattern + "/";
  LiveFolders& live = liveFolders();
  std::lock_guard guard(live.lock);
  live.owners[m_path] = getpid();
}

TempFolder::~TempFolder() {
  removeFolder(m_path);
  LiveFolders& live = liveFolders();
  std::lock_guard guard(live.lock);
  live.owners.erase(m_path);
}

fs::path TempFolder::folder() const {
  return m_path.substr(0, m_path.size() - 1);
}

std::string TempFolder::write(const std::string& name, const std::string& content) const {
  const fs::path full = m_path + name;
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

ScopedCurrentFolder::ScopedCurrentFolder(const fs::path& folder) : m_previous(fs::current_path()) {
  fs::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ignored;
  fs::current_path(m_previous, ignored);
}

fs::path testOutputFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // A parameterised test's name holds a '/'.
  for (char& c : name)
    if (c == '/') c = '_';
  // Copies of one test may run at once: each writes below a folder named by its
  // process, and the folders of copies that ended go when another starts.
  const fs::path test = fs::read_symlink("/proc/self/exe").parent_path() / "scratch" / name;
  const fs::path folder = test / std::to_string(getpid());
  static fs::path prepared;
  if (prepared != folder) {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(test, ignored))
      if (!processRuns(entry.path().filename().string())) removeFolder(entry.path().string());
    removeFolder(folder.string());
    fs::create_directories(folder);
    prepared = folder;
  }
  return folder;
}

}  // namespace testsupport
