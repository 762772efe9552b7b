#include "support/remoteassert.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "support/assertreport.h"
#include "support/registrykey.h"

namespace vendrak {
namespace {

constexpr const char* kSettingsKey = "RemoteAssert";
constexpr size_t kFolderSize = 1000;      // the folder's name: at most 999 characters
constexpr size_t kOwnersSize = 1000;      // the owner list, likewise
constexpr size_t kComputerNameSize = 16;  // the longest computer name taken
constexpr size_t kResponseBytes = 199;
constexpr std::string_view kResponsePrefix = " Assert Result is ";
// Where a network share for remote asserts is mounted unless configured.
constexpr const char* kDefaultShare = "/srv/vendrak/asserts";

// Results an answer may give: exactly those that end the dialog. Anything else
// (copy, save, mail, help, the settings check box) stays with the person at
// this machine.
constexpr int kAnswers[] = {
    VENDRAK_ASSERT_IGNORE_ONCE,   VENDRAK_ASSERT_ABORT,       VENDRAK_ASSERT_DEBUG,
    VENDRAK_ASSERT_IGNORE_ALWAYS, VENDRAK_ASSERT_DISABLE_ALL, VENDRAK_ASSERT_EXIT,
    VENDRAK_ASSERT_TERMINATE,     VENDRAK_ASSERT_FATAL_EXIT,  VENDRAK_ASSERT_FATAL_APP_EXIT};

std::string defaultShare() {
  const char* setting = std::getenv("VENDRAK_ASSERT_SHARE");
  return setting != nullptr && setting[0] != '\0' ? setting : kDefaultShare;
}

std::string sharedDirectory() {
  {
    CVendrakRegistryKey key(true, kSettingsKey, VENDRAK_LIBRARY_GROUP);
    char folder[kFolderSize];
    if (key.ReadString("SharedDirectory", folder, sizeof(folder), "")) return folder;
  }
  const std::string folder = defaultShare();
  CVendrakRegistryKey key(false, kSettingsKey, VENDRAK_LIBRARY_GROUP);
  key.WriteString("SharedDirectory", folder.c_str());
  return folder;
}

// The machine's short name: the host name up to its first dot.
std::optional<std::string> computerName() {
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0) return std::nullopt;
  std::string name(host);
  name = name.substr(0, name.find('.'));
  if (name.empty() || name.size() > kComputerNameSize) return std::nullopt;
  return name;
}

std::vector<uid_t> allowedOwners() {
  char list[kOwnersSize] = "";
  {
    CVendrakRegistryKey key(true, kSettingsKey, VENDRAK_LIBRARY_GROUP);
    key.ReadString("ResponseOwners", list, sizeof(list), "");
  }
  std::vector<uid_t> owners;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::string name(rest.substr(0, rest.find(';')));
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (!name.empty() && getpwnam_r(name.c_str(), &entry, buffer, sizeof(buffer), &found) == 0 &&
        found != nullptr) {
      owners.push_back(found->pw_uid);
    }
  }
  if (list[0] == '\0') owners.push_back(getuid());
  return owners;
}

std::optional<std::string> fileInShare(const std::string& folder, const std::string& name) {
  return os::nativePath(folder + "\\" + name);
}

}  // namespace

std::optional<RemoteAssertFiles> remoteAssertFiles() {
  const std::optional<std::string> computer = computerName();
  if (!computer) return std::nullopt;
  const std::string folder = sharedDirectory();
  if (folder.empty()) return std::nullopt;
  const std::optional<std::string> text = fileInShare(folder, *computer + "_asserttext.txt");
  const std::optional<std::string> response =
      fileInShare(folder, *computer + "_assertresponse.txt");
  if (!text || !response) return std::nullopt;
  return RemoteAssertFiles{*text, *response};
}

bool writeFreshFile(const std::string& path, std::string_view text) {
  // Another user of the shared folder may have left a link or file under this
  // name: remove it and create ours, or give up.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = os::writeFully(fd, text.data(), text.size());
  return close(fd) == 0 && written;
}

std::optional<int> parseRemoteAssertResponse(std::string_view response) {
  if (response.size() <= kResponsePrefix.size() || !response.starts_with(kResponsePrefix)) {
    return std::nullopt;
  }
  response.remove_prefix(kResponsePrefix.size());
  int result = 0;
  const auto [end, error] =
      std::from_chars(response.data(), response.data() + response.size(), result);
  if (error != std::errc{} || end == response.data()) return std::nullopt;
  if (std::find(std::begin(kAnswers), std::end(kAnswers), result) == std::end(kAnswers)) {
    return std::nullopt;
  }
  return result;
}

std::optional<int> readRemoteAssertResponse(const std::string& path) {
  // Never blocks on a pipe someone put in the file's place.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status;
  char response[kResponseBytes];
  ssize_t length = -1;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const std::vector<uid_t> owners = allowedOwners();
    if (std::find(owners.begin(), owners.end(), status.st_uid) != owners.end()) {
      length = read(fd, response, sizeof(response));
    }
  }
  close(fd);
  if (length <= 0) return std::nullopt;
  return parseRemoteAssertResponse(std::string_view(response, static_cast<size_t>(length)));
}

bool isReadable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace vendrak
