/*
 * Turns Windows-form paths into Linux paths and answers questions about drives. Drive letters map
 * through driveFolder: C is "/", and D is the CD-ROM folder taken from $VENDRAK_CDROM or from the
 * first iso9660 or udf mount in /proc/self/mounts. nativePath keeps the longest prefix that exists
 * as spelled and looks up only the remaining components without regard to case. Folder creation
 * and changing the current folder both go through nativePath, and a newly made folder is reported
 * to noteNativePathAdded.
 */
#include "platform/os/paths.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/os/foldernames.h"
#include "platform/os/text.h"

namespace os {

namespace {

constexpr char kCdRomLetter = 'D';

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool hasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && asciiLower(path[0]) >= 'a' &&
         asciiLower(path[0]) <= 'z';
}

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// /proc/self/mounts writes blanks and a few other characters as "\ooo".
std::string unescapeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // An escape needs three octal digits after the backslash; otherwise the backslash is kept as
    // an ordinary character.
    if (field[i] == '\\' && i + 3 < field.size()) {
      std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        // Each digit gives three bits: "\040" is (0<<6)|(4<<3)|0 = 32, a blank.
        out += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) |
                                 (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::optional<CdRomMount> mountedCdRom() {
  std::ifstream mounts("/proc/self/mounts");
  return os::firstCdRomMount(std::string(std::istreambuf_iterator<char>(mounts), {}));
}

std::string realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// /dev/disk/by-label writes unusual characters as "\xHH".
std::string unescapeLabel(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // A backslash, an 'x' and two hex digits: "\x20" becomes byte 0x20, a blank. Adding 3 and then
    // the loop step skips all four characters.
    if (i + 4 <= name.size() && name.substr(i, 2) == "\\x") {
      if (auto value = parseUInt("0x" + std::string(name.substr(i + 2, 2)))) {
        out += static_cast<char>(*value);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

bool exists(const std::string& path) {
  struct stat st;
  // Uses lstat, so a dangling symlink still counts as existing: its name is taken and is not
  // replaced by a case-insensitive match.
  return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<CdRomMount> firstCdRomMount(std::string_view mountTable) {
  std::istringstream mounts{std::string(mountTable)};
  std::string device, folder, type, rest;
  // Each line gives device, mount point and type; getline throws away the rest. Reading stops at
  // the first line that lacks these fields.
  while (mounts >> device >> folder >> type && std::getline(mounts, rest)) {
    if (type == "iso9660" || type == "udf")
      return CdRomMount{unescapeMountField(device), unescapeMountField(folder)};
  }
  return std::nullopt;
}

std::optional<std::string> driveFolder(char letter) {
  char lower = asciiLower(letter);
  if (lower == 'c') return std::string("/");
  // Only the CD-ROM letter, and only while a CD-ROM folder is known; otherwise it gives nullopt
  // like any other letter.
  if (lower == asciiLower(kCdRomLetter)) {
    std::string folder = cdRomFolder();
    if (!folder.empty()) return withSlash(folder);
  }
  return std::nullopt;
}

std::string cdRomFolder() {
  if (const char* env = std::getenv("VENDRAK_CDROM"); env && *env) return env;
  std::optional<CdRomMount> mount = mountedCdRom();
  return mount ? mount->folder : std::string();
}

char cdRomDrive() {
  return cdRomFolder().empty() ? 0 : kCdRomLetter;
}

bool isCdRomDrive(char letter) {
  return cdRomDrive() != 0 && asciiUpper(letter) == kCdRomLetter;
}

std::string volumeLabel(char letter) {
  if (!isCdRomDrive(letter)) return {};
  std::optional<CdRomMount> mount = mountedCdRom();
  // Looks for a label only when the CD-ROM folder is that mount, not an environment override
  // pointing somewhere else.
  if (!mount || mount->folder != cdRomFolder()) return {};
  std::string device = realPath(mount->device);
  if (device.empty()) return {};
  const std::string labels = "/dev/disk/by-label/";
  DIR* dir = opendir(labels.c_str());
  if (!dir) return {};
  std::string label;
  while (dirent* entry = readdir(dir)) {
    // The by-label entries are symlinks; an entry matches when it resolves to the same device
    // node. Names starting with '.' are skipped.
    if (entry->d_name[0] != '.' && realPath(labels + entry->d_name) == device) {
      label = unescapeLabel(entry->d_name);
      break;
    }
  }
  closedir(dir);
  return label;
}

uint32_t volumeSerial(char letter) {
  std::optional<std::string> folder = driveFolder(letter);
  struct stat st;
  if (!folder || stat(folder->c_str(), &st) != 0) return 0;
  uint64_t device = st.st_dev;
  // Folds the high half into the low half: device 0x100000005 gives 0x100000004, which truncates
  // to 4.
  return static_cast<uint32_t>(device ^ (device >> 32));
}

namespace {

// The components of path joined below out. The first `exact` components are
// known to exist as spelled; from there, each component whose exact name is
// missing is looked up without regard to case, until one cannot be found.
std::optional<std::string> joinComponents(std::string out, std::string_view path, size_t exact) {
  // Cleared after the first failed lookup; every later component is then kept as spelled.
  bool resolving = true;
  size_t pos = 0;
  for (size_t index = 0; pos < path.size(); ++index) {
    while (pos < path.size() && isSeparator(path[pos])) ++pos;
    size_t end = pos;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    // Only trailing separators are left.
    if (end == pos) break;
    std::string_view name = path.substr(pos, end - pos);
    if (name.size() > kMaxNameLength) return std::nullopt;
    // No slash is added after an empty relative start or a root that already ends in '/'.
    if (!out.empty() && out.back() != '/') out += '/';
    std::string folder = out;
    out += name;
    // Components before `exact` are known to exist and need no lookup.
    if (resolving && index >= exact && !exists(out)) {
      std::optional<std::string> found = findNameNoCase(folder, name);
      if (found) {
        out = folder + *found;
      } else {
        resolving = false;
      }
    }
    pos = end;
  }
  // A trailing separator survives: "C:\dir\" gives "/dir/".
  if (!path.empty() && isSeparator(path.back()) && !out.empty() && out.back() != '/') out += '/';
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

std::optional<std::string> nativePath(std::string_view path) {
  if (path.empty() || path.size() > kMaxLongPathLength || path.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string root;
  if (hasDrive(path)) {
    std::optional<std::string> folder = driveFolder(path[0]);
    if (!folder) return std::nullopt;
    root = *folder;
    path.remove_prefix(2);
  } else if (isSeparator(path[0])) {
    root = "/";
  }
  // Where a path exists as spelled, so does every folder on the way, and
  // each resolves to itself: the longest such start is found by looking at
  // whole prefixes from the end, one look each, and only the rest is
  // resolved component by component. The usual path exists, or lacks only
  // its last names.
  std::optional<std::string> spelled = joinComponents(root, path, SIZE_MAX);
  // Passing SIZE_MAX for `exact` means no lookups, so this is the path exactly as spelled. It also
  // gives nullopt when a component is too long.
  if (!spelled || exists(*spelled)) return spelled;
  std::vector<size_t> ends;
  // Records the '/' between components, skipping the root's own. For root "/" and
  // "/Games/Data/x.txt", ends is [6, 11]. If "/Games" exists but "/Games/Data" does not, exact
  // becomes 1.
  for (size_t i = root.size() + 1; i < spelled->size(); ++i)
    if ((*spelled)[i] == '/') ends.push_back(i);
  size_t exact = ends.size();
  while (exact > 0 && !exists(spelled->substr(0, ends[exact - 1]))) --exact;
  return joinComponents(std::move(root), path, exact);
}

std::string programPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  // A result that fills the buffer may be truncated, so it is refused.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string programFolder() {
  std::string path = programPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool createFolder(std::string_view windowsPath) {
  std::optional<std::string> path = nativePath(windowsPath);
  if (!path) return false;
  if (mkdir(path->c_str(), 0777) == 0) {
    noteNativePathAdded(*path);
    return true;
  }
  // An existing folder counts as success; an existing file does not.
  return errno == EEXIST && isDirectory(*path);
}

bool createFolders(std::string_view windowsPath) {
  // The drive is skipped so that "C:" itself is never created.
  size_t start = hasDrive(windowsPath) ? 2 : 0;
  bool any = false;
  for (size_t i = start; i <= windowsPath.size(); ++i) {
    if (i < windowsPath.size() && !isSeparator(windowsPath[i])) continue;
    // Creates one level at each separator and at the end: "C:\a\b" makes "C:\a" and then "C:\a\b".
    // Doubled separators create nothing twice, and "C:\" gives false.
    if (i > start && !isSeparator(windowsPath[i - 1])) {
      if (!createFolder(windowsPath.substr(0, i))) return false;
      any = true;
    }
  }
  return any;
}

std::string currentFolder() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return {};
  return withSlash(buffer);
}

bool setCurrentFolder(std::string_view windowsPath) {
  std::optional<std::string> path = nativePath(windowsPath);
  return path && chdir(path->c_str()) == 0;
}

}  // namespace os
