#include "platform/os/confinedfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/find.h"
#include "platform/os/foldernames.h"
#include "platform/os/linktext.h"
#include "platform/os/paths.h"

namespace os {

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// The components of a relative path; false (errno EINVAL) for an absolute
// path, a drive prefix or a "." or ".." component.
bool splitRelative(std::string_view path, std::vector<std::string_view>& out) {
  errno = EINVAL;
  if ((!path.empty() && isSeparator(path[0])) || (path.size() >= 2 && path[1] == ':')) return false;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) ++i;
    const std::string_view name = path.substr(start, i - start);
    if (name.empty()) continue;
    if (name == "." || name == "..") return false;
    if (name.size() > kMaxNameLength) {
      errno = ENAMETOOLONG;
      return false;
    }
    out.push_back(name);
  }
  return true;
}

// Where the last component of a path starts.
size_t lastComponent(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1])) --end;
  return end;
}

// Set by tests that stand in for a disk whose looks fail for a moment.
std::atomic<ConfinedFolder::FailLook> g_failLook{nullptr};
std::atomic<void*> g_failLookContext{nullptr};

// Whether a look the caller asked for is to fail (errno EIO) for a test.
bool lookFailsForTests(std::string_view look, std::string_view path) {
  const ConfinedFolder::FailLook failLook = g_failLook.load(std::memory_order_acquire);
  if (!failLook || !failLook(g_failLookContext.load(), look, path)) return false;
  errno = EIO;
  return true;
}

// The entry in the folder that a name finds: the name as spelled when it
// exists, else the entry that equals it without regard to case; nullopt with
// errno ENOENT when neither does, and with the reason when that cannot be
// told: a sibling found by the listing is never taken for a name whose own
// look failed.
std::optional<std::string> foundName(int folder, std::string_view name) {
  std::string spelled(name);
  struct stat st;
  if (::fstatat(folder, spelled.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return spelled;
  if (errno != ENOENT) return std::nullopt;
  return findNameNoCase(folder, name);
}

// The name in the folder as found, else as spelled (a name to create);
// nullopt (errno set) when the folder cannot tell.
std::optional<std::string> nameOnDisk(int folder, std::string_view name) {
  std::optional<std::string> found = foundName(folder, name);
  if (!found && errno == ENOENT) return std::string(name);
  return found;
}

// One step down; a link in the folder's place gives ENOTDIR or ELOOP.
int openStep(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names with separator between them.
std::string joined(const std::vector<std::string_view>& names, char separator) {
  std::string path;
  for (const std::string_view name : names) {
    if (!path.empty()) path += separator;
    path += name;
  }
  return path;
}

// Cleared once the kernel is found to lack openat2.
std::atomic<bool> g_openExactAvailable{true};

// Opens the path below folder in one call when every one of its names is
// spelled exactly as on the disk: the kernel refuses a link anywhere on the
// way (RESOLVE_NO_SYMLINKS) and never leaves the folder, as the walk one
// name at a time does. -1 for anything else, a name that differs in case
// included; the walk then decides, with its own errors.
int openExact(int folder, const std::vector<std::string_view>& names, uint64_t flags) {
  if (names.empty() || !g_openExactAvailable.load(std::memory_order_relaxed)) return -1;
  const std::string path = joined(names, '/');
  open_how how{};
  how.flags = flags | O_PATH | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = int(::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) g_openExactAvailable.store(false, std::memory_order_relaxed);
  return fd;
}

ConfinedFolder::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return ConfinedFolder::Kind::File;
  if (S_ISDIR(mode)) return ConfinedFolder::Kind::Folder;
  if (S_ISLNK(mode)) return ConfinedFolder::Kind::Link;
  return ConfinedFolder::Kind::Other;
}

// A walked folder is held for paths only (O_PATH); reading or syncing it
// needs a descriptor of its own, opened through it.
int openReadable(int walked) {
  return ::openat(walked, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Closes fd and keeps the errno of what went before.
void closeKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

// Only root may give a file away; anyone else may still give it one of their own
// groups. What the caller may not give stays as it was.
bool giveOwnerAndGroup(int fd, uid_t owner, gid_t group) {
  if (::fchown(fd, owner, group) == 0) return true;
  if (errno != EPERM) return false;
  return ::fchown(fd, uid_t(-1), group) == 0 || errno == EPERM;
}

// Set by tests that stand in for a file system without RENAME_NOREPLACE.
std::atomic<ConfinedFolder::BetweenHalves> g_betweenHalves{nullptr};
std::atomic<void*> g_betweenHalvesContext{nullptr};

}  // namespace

void ConfinedFolder::renameWithoutNoReplaceForTests(BetweenHalves betweenHalves, void* context) {
  g_betweenHalvesContext.store(context, std::memory_order_relaxed);
  g_betweenHalves.store(betweenHalves, std::memory_order_release);
}

void ConfinedFolder::failLooksForTests(FailLook failLook, void* context) {
  g_failLookContext.store(context, std::memory_order_relaxed);
  g_failLook.store(failLook, std::memory_order_release);
}

ConfinedFolder::~ConfinedFolder() {
  unlock();
  forgetWalked();
  if (m_root >= 0) ::close(m_root);
}

void ConfinedFolder::forgetWalked() {
  for (const Walked& folder : m_walked) ::close(folder.fd);
  m_walked.clear();
}

bool ConfinedFolder::open(std::string_view windowsFolder, std::string_view below) {
  unlock();
  forgetWalked();
  if (m_root >= 0) ::close(m_root);
  m_root = -1;
  std::optional<std::string> native =
      windowsFolder.empty() ? std::optional<std::string>(".") : nativePath(windowsFolder);
  if (!native) {
    errno = ENOENT;
    return false;
  }
  m_root = ::open(native->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_root < 0 || below.empty()) return m_root >= 0;
  const int walked = openFolder(below, false);
  const int folder = walked < 0 ? -1 : ::fcntl(walked, F_DUPFD_CLOEXEC, 0);
  const int error = errno;
  forgetWalked();
  ::close(m_root);
  m_root = folder;
  errno = error;
  return m_root >= 0;
}

int ConfinedFolder::openFolder(std::string_view folder, bool create) {
  for (auto walked = m_walked.begin(); walked != m_walked.end(); ++walked) {
    if (walked->path != folder) continue;
    std::rotate(m_walked.begin(), walked, walked + 1);
    return m_walked.front().fd;
  }
  std::vector<std::string_view> names;
  if (m_root < 0) {
    errno = EBADF;
    return -1;
  }
  if (!splitRelative(folder, names)) return -1;
  // The path as spelled is the common case: opened in one call before any
  // walk.
  int current = openExact(m_root, names, O_DIRECTORY);
  if (current >= 0) return remember(current, folder);
  current = ::fcntl(m_root, F_DUPFD_CLOEXEC, 0);
  for (const std::string_view step : names) {
    if (current < 0) return -1;
    // The name as spelled is the common case: tried before any lookup.
    std::string name(step);
    int next = openStep(current, name);
    if (next < 0 && errno == ENOENT) {
      std::optional<std::string> onDisk = nameOnDisk(current, step);
      next = onDisk ? openStep(current, name = std::move(*onDisk)) : -1;
    }
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(current, name.c_str(), 0777) == 0) noteNameAdded(current, name);
      next = openStep(current, name);  // made now, or by someone else meanwhile
    }
    const int error = errno;
    ::close(current);
    current = next;
    errno = error;
  }
  return current < 0 ? -1 : remember(current, folder);
}

int ConfinedFolder::remember(int fd, std::string_view folder) {
  if (m_walked.size() == kWalkedFolders) {
    ::close(m_walked.back().fd);
    m_walked.pop_back();
  }
  m_walked.insert(m_walked.begin(), Walked{fd, std::string(folder)});
  return fd;
}

std::optional<ConfinedFolder::Place> ConfinedFolder::place(std::string_view path,
                                                           bool createFolders) {
  const size_t split = lastComponent(path);
  const std::string_view leaf = path.substr(split);
  std::vector<std::string_view> check;
  if (!splitRelative(leaf, check) || check.size() != 1) {
    if (check.empty()) errno = EINVAL;
    return std::nullopt;
  }
  const int folder = openFolder(path.substr(0, split), createFolders);
  if (folder < 0) return std::nullopt;
  if (m_lastName == LastName::AsSpelled) return Place{folder, std::string(leaf)};
  std::optional<std::string> name = nameOnDisk(folder, leaf);
  if (!name) return std::nullopt;
  return Place{folder, std::move(*name)};
}

std::optional<std::string> ConfinedFolder::spelledOnDisk(std::string_view path, size_t* existing) {
  std::vector<std::string_view> names;
  if (lookFailsForTests("spelledOnDisk", path)) return std::nullopt;
  if (m_root < 0) {
    errno = EBADF;
    return std::nullopt;
  }
  if (!splitRelative(path, names)) return std::nullopt;
  int folder = openExact(m_root, names, 0);
  if (folder >= 0) {
    ::close(folder);
    if (existing) *existing = names.size();
    return joined(names, '\\');
  }
  folder = ::fcntl(m_root, F_DUPFD_CLOEXEC, 0);
  if (folder < 0) return std::nullopt;
  std::string spelled;
  size_t found = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    // Below a folder that does not exist yet, nothing does.
    const std::optional<std::string> onDisk =
        folder < 0 ? std::nullopt : foundName(folder, names[i]);
    if (onDisk) {
      ++found;
    } else if (folder >= 0 && errno != ENOENT) {
      closeKeepingErrno(folder);
      return std::nullopt;
    }
    const std::string name = onDisk.value_or(std::string(names[i]));
    spelled += (i == 0 ? "" : "\\") + name;
    if (folder < 0 || i + 1 == names.size()) continue;
    const int next = openStep(folder, name);
    const int error = errno;
    ::close(folder);
    folder = next;
    if (next < 0 && error != ENOENT) {
      errno = error;
      return std::nullopt;
    }
  }
  if (folder >= 0) ::close(folder);
  if (existing) *existing = found;
  return spelled;
}

bool ConfinedFolder::openFile(std::string_view path, OpenMode mode, File& file) {
  const bool reading = mode == OpenMode::Read || mode == OpenMode::ReadRegular;
  if (reading && lookFailsForTests("openFile", path)) return false;
  const std::optional<Place> at = place(path, false);
  return at && file.openAt(at->folder, at->name, mode);
}

bool ConfinedFolder::createFolder(std::string_view folder) {
  const std::optional<Place> at = place(folder, false);
  if (!at) return false;
  if (::mkdirat(at->folder, at->name.c_str(), 0777) == 0) {
    noteNameAdded(at->folder, at->name);
    return true;
  }
  const int error = errno;
  struct stat st;
  if (::fstatat(at->folder, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return true;
  errno = error;
  return false;
}

bool ConfinedFolder::createFolders(std::string_view folder) {
  return openFolder(folder, true) >= 0;
}

bool ConfinedFolder::createParentFolders(std::string_view filePath) {
  return createFolders(filePath.substr(0, lastComponent(filePath)));
}

bool ConfinedFolder::rename(std::string_view from, std::string_view to, bool replace) {
  const std::optional<Place> source = place(from, false);
  if (!source) return false;
  // The next walk may close the source's folder: keep a descriptor of it.
  const int sourceFolder = ::fcntl(source->folder, F_DUPFD_CLOEXEC, 0);
  if (sourceFolder < 0) return false;
  const std::optional<Place> target = place(to, false);
  bool done = false;
  if (target) {
    const char* fromName = source->name.c_str();
    const char* toName = target->name.c_str();
    const BetweenHalves betweenHalves =
        replace ? nullptr : g_betweenHalves.load(std::memory_order_acquire);
    if (betweenHalves)
      errno = EINVAL;
    else
      done = ::renameat2(sourceFolder, fromName, target->folder, toName,
                         replace ? 0 : RENAME_NOREPLACE) == 0;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing
    // name and never follows a link.
    struct stat st;
    if (!done && !replace && (errno == EINVAL || errno == ENOSYS)) {
      if (::fstatat(sourceFolder, fromName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        done = renameFolderKeepingTarget(sourceFolder, fromName, target->folder, toName);
      } else if (::linkat(sourceFolder, fromName, target->folder, toName, 0) == 0) {
        noteNameAdded(target->folder, target->name);
        if (betweenHalves) betweenHalves(g_betweenHalvesContext.load(), from, to);
        done = ::unlinkat(sourceFolder, fromName, 0) == 0;
        // Not renamed after all: the file keeps only its old name, as
        // before, while that name is still the file's.
        struct stat linked;
        if (!done) {
          const int error = errno;
          if (::fstatat(sourceFolder, fromName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
              ::fstatat(target->folder, toName, &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
              st.st_dev == linked.st_dev && st.st_ino == linked.st_ino &&
              ::unlinkat(target->folder, toName, 0) == 0)
            noteNameRemoved(target->folder, target->name);
          errno = error;
        }
      }
    }
    if (done) {
      noteNameRemoved(sourceFolder, source->name);
      noteNameAdded(target->folder, target->name);
    }
  }
  const int error = errno;
  // A renamed folder may be one of those walked to, or hold one; a renamed
  // file changes none of them.
  struct stat moved;
  if (done && (::fstatat(target->folder, target->name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
               S_ISDIR(moved.st_mode)))
    forgetWalked();
  ::close(sourceFolder);
  errno = error;
  return done;
}

bool ConfinedFolder::renameFolderKeepingTarget(int fromFolder, const char* from, int toFolder,
                                               const char* to) {
  struct stat st;
  if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return errno == ENOENT && ::renameat(fromFolder, from, toFolder, to) == 0;
}

bool ConfinedFolder::link(std::string_view from, std::string_view to) {
  const std::optional<Place> source = place(from, false);
  if (!source) return false;
  // The next walk may close the source's folder: keep a descriptor of it.
  const int sourceFolder = ::fcntl(source->folder, F_DUPFD_CLOEXEC, 0);
  if (sourceFolder < 0) return false;
  const std::optional<Place> target = place(to, false);
  const bool done = target && ::linkat(sourceFolder, source->name.c_str(), target->folder,
                                       target->name.c_str(), 0) == 0;
  if (done) noteNameAdded(target->folder, target->name);
  closeKeepingErrno(sourceFolder);
  return done;
}

bool ConfinedFolder::removeFile(std::string_view path) {
  const std::optional<Place> at = place(path, false);
  if (!at || ::unlinkat(at->folder, at->name.c_str(), 0) != 0) return false;
  noteNameRemoved(at->folder, at->name);
  return true;
}

bool ConfinedFolder::removeFolder(std::string_view path) {
  const std::optional<Place> at = place(path, false);
  if (!at || ::unlinkat(at->folder, at->name.c_str(), AT_REMOVEDIR) != 0) return false;
  noteNameRemoved(at->folder, at->name);
  forgetWalked();
  return true;
}

std::optional<std::string> ConfinedFolder::createUniqueFolder(std::string_view prefix) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // 36^6 names: a clash with a folder of the same prefix is rare, and a few tries
  // make it out of the question.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += kLetters[random() % kLetters.size()];
    if (::mkdirat(m_root, name.c_str(), 0700) == 0) {
      noteNameAdded(m_root, name);
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool ConfinedFolder::lock(uint32_t waitMs) {
  if (m_lock < 0) m_lock = m_root < 0 ? -1 : openReadable(m_root);
  if (m_lock < 0) return false;
  const uint64_t start = monotonicMs();
  for (;;) {
    if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || monotonicMs() - start >= waitMs) break;
    sleepMs(std::min<uint32_t>(5, waitMs));
  }
  closeKeepingErrno(m_lock);
  m_lock = -1;
  return false;
}

void ConfinedFolder::unlock() {
  if (m_lock >= 0) ::close(m_lock);
  m_lock = -1;
}

ConfinedFolder::Presence ConfinedFolder::presence(std::string_view path) {
  if (lookFailsForTests("presence", path)) return Presence::Unknown;
  const std::optional<Place> at = place(path, false);
  struct stat st;
  if (at && ::fstatat(at->folder, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return Presence::There;
  // Only the file system's own "no such name", for the name or a folder on
  // its way, says that nothing is there.
  return errno == ENOENT ? Presence::Missing : Presence::Unknown;
}

bool ConfinedFolder::syncFolder(std::string_view folder) {
  return syncThrough(folder, ::fsync);
}

bool ConfinedFolder::syncFileSystem(std::string_view folder) {
  return syncThrough(folder, ::syncfs);
}

bool ConfinedFolder::syncThrough(std::string_view folder, int (*sync)(int fd)) {
  const int walked = openFolder(folder, false);
  const int fd = walked < 0 ? -1 : openReadable(walked);
  if (fd < 0) return false;
  const bool synced = sync(fd) == 0;
  closeKeepingErrno(fd);
  return synced;
}

std::optional<ConfinedFolder::Status> ConfinedFolder::status(std::string_view path) {
  struct stat st;
  if (lookFailsForTests("status", path)) return std::nullopt;
  if (path.empty()) {
    if (m_root < 0 || ::fstat(m_root, &st) != 0) return std::nullopt;
  } else {
    const std::optional<Place> at = place(path, false);
    if (!at || ::fstatat(at->folder, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return std::nullopt;
  }
  return Status{kindOf(st.st_mode),
                uint64_t(st.st_size),
                uint64_t(st.st_dev),
                uint64_t(st.st_ino),
                int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                uint32_t(st.st_mode & 07777),
                uint32_t(st.st_uid),
                uint32_t(st.st_gid),
                uint64_t(st.st_nlink)};
}

bool ConfinedFolder::setPermissions(std::string_view path, uint32_t mode, uint32_t owner,
                                    uint32_t group) {
  const std::optional<Place> at = place(path, false);
  const int fd =
      at ? ::openat(at->folder, at->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
         : -1;
  if (fd < 0) return false;
  struct stat made;
  struct stat given;
  bool set = ::fstat(fd, &made) == 0 && giveOwnerAndGroup(fd, uid_t(owner), gid_t(group)) &&
             ::fstat(fd, &given) == 0;
  // The caller wrote these bytes: a file it gives to another owner must not run as
  // that owner or with its group, so it keeps no set-id bit, as after the system's own
  // change of owner.
  if (set && given.st_uid != made.st_uid) mode &= ~uint32_t(S_ISUID | S_ISGID);
  set = set && ::fchmod(fd, mode_t(mode & 07777)) == 0;
  closeKeepingErrno(fd);
  return set;
}

std::optional<std::string> ConfinedFolder::linkText(std::string_view path) {
  if (lookFailsForTests("linkText", path)) return std::nullopt;
  const std::optional<Place> at = place(path, false);
  struct stat st;
  if (!at || ::fstatat(at->folder, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return readLinkText(at->folder, at->name.c_str(), st);
}

bool ConfinedFolder::list(std::string_view folder, std::vector<Entry>& entries) {
  if (lookFailsForTests("list", folder)) return false;
  const int walked = openFolder(folder, false);
  const int fd = walked < 0 ? -1 : openReadable(walked);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    closeKeepingErrno(fd);
    return false;
  }
  const int error = forEachEntry(listing, [&](const dirent& entry) {
    Kind kind = Kind::Other;
    switch (entry.d_type) {
      case DT_REG: kind = Kind::File; break;
      case DT_DIR: kind = Kind::Folder; break;
      case DT_LNK: kind = Kind::Link; break;
      case DT_UNKNOWN: {
        // Some file systems leave the kind to a look of its own; one that
        // fails leaves the listing without an answer for that name.
        struct stat st;
        if (::fstatat(::dirfd(listing), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        kind = kindOf(st.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back({entry.d_name, kind});
    return 0;
  });
  ::closedir(listing);
  errno = error;
  return error == 0;
}

std::optional<uint32_t> ConfinedFolder::attributes(std::string_view path) {
  if (lookFailsForTests("attributes", path)) return std::nullopt;
  const std::optional<Place> at = place(path, false);
  struct stat st;
  if (!at || ::fstatat(at->folder, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return std::nullopt;
  }
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttributeFolder : kAttributeFile;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

}  // namespace os
