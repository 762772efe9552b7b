/*
 * Wraps the POSIX file calls for Windows-form paths, which nativePath turns into Linux paths; a
 * path it cannot convert fails as ENOENT. File owns one descriptor, and adopt checks each freshly
 * opened one against its OpenMode before keeping it. ReplacingFile writes into a mkstemp file
 * beside its target and renames it over the target only after a checked write and a sync.
 * Creations, renames and removals report the native names involved through the noteNativePath and
 * noteName calls. Times move between timespec, nanosecond and Windows-tick forms.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/os/find.h"
#include "platform/os/foldernames.h"
#include "platform/os/linktext.h"
#include "platform/os/paths.h"

namespace os {

namespace {

// 1601-01-01 to 1970-01-01 in 100-ns steps.
constexpr int64_t kWindowsEpochOffset = 116444736000000000LL;

// Only the access and create flags are chosen here; callers add O_CLOEXEC, and openAt adds
// O_NOFOLLOW.
int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return O_RDONLY;
    case OpenMode::ReadWrite: return O_RDWR;
    case OpenMode::CreateAlways: return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::CreateNew: return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::OpenAlways: return O_RDWR | O_CREAT;
    case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
    // Opening a pipe waits for a writer, and a terminal would become the process's own.
    case OpenMode::ReadRegular: return O_RDONLY | O_NONBLOCK | O_NOCTTY;
  }
  // Reached only for a value outside the listed enumerators, which then opens read-only.
  return O_RDONLY;
}

// Why a freshly opened descriptor is not a file the mode may use; 0 when it is.
int refusalOf(int fd, OpenMode mode) {
  // Folders are refused in every mode, because open(2) accepts a folder with O_RDONLY. ReadRegular
  // also refuses anything other than a regular file, and its regular files then have their status
  // flags reset to 0, which clears O_NONBLOCK.
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (mode != OpenMode::ReadRegular) return 0;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  // A regular file, opened without waiting, then reads as any other.
  return fcntl(fd, F_SETFL, 0) == 0 ? 0 : errno;
}

// For example, 2 s and 5 ns give 2000000005.
int64_t nanoseconds(const timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

timespec timespecOf(int64_t ns) {
  // Division truncates toward zero, so a negative count leaves a negative remainder. The remainder
  // is moved into [0, 1e9) by borrowing a second: -1 ns becomes sec -1, rest 999999999.
  int64_t sec = ns / 1000000000LL, rest = ns % 1000000000LL;
  if (rest < 0) {
    rest += 1000000000LL;
    --sec;
  }
  return {static_cast<time_t>(sec), static_cast<long>(rest)};
}

// Only the access and modification times are carried; the status-change time is dropped.
FileTimes timesOf(const struct stat& st) {
  return {nanoseconds(st.st_atim), nanoseconds(st.st_mtim)};
}

// stat follows symbolic links, so a link reports its target, and a dangling link counts as
// missing.
std::optional<struct stat> statOf(std::string_view windowsPath) {
  std::optional<std::string> path = nativePath(windowsPath);
  struct stat st;
  if (!path || stat(path->c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Read from /proc: asking umask() means setting it, which would race with other
// threads creating files.
mode_t currentUmask() {
  FILE* status = fopen("/proc/self/status", "re");
  // 022 stays when /proc cannot be opened or has no Umask line. "re" opens the stream
  // close-on-exec.
  unsigned mask = 022;
  if (status) {
    char line[256];
    while (fgets(line, sizeof line, status))
      if (sscanf(line, "Umask: %o", &mask) == 1) break;
    fclose(status);
  }
  return static_cast<mode_t>(mask & 0777);
}

// Fails (without touching the target) when the name is taken; link + unlink
// stands in where the file system has no RENAME_NOREPLACE (folders cannot be
// linked, so they get only the renameat2 path).
bool renameNative(const std::string& from, const std::string& to) {
  // EINVAL or ENOSYS means the file system or kernel lacks RENAME_NOREPLACE; any other error,
  // EEXIST included, is returned as it is. link itself fails with EEXIST on a taken name, so the
  // fallback never replaces either.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    noteNativePathAdded(to);
    if (unlink(from.c_str()) != 0) return false;
  }
  // Both the renameat2 path and the link-and-unlink path end here.
  noteNativePathRemoved(from);
  noteNativePathAdded(to);
  return true;
}

}  // namespace

bool writeFully(int fd, const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    // A short write advances and loops: 4096 of 10000 bytes leaves 5904 for the next call.
    ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes while bytes remain ends the loop with false instead of spinning.
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t toWindowsFileTime(int64_t unixNanoseconds) {
  // Truncates to 100-ns ticks and shifts the epoch: 0 ns (1970) gives 116444736000000000. Times
  // before 1601 come out as 0.
  int64_t ticks = unixNanoseconds / 100 + kWindowsEpochOffset;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

int64_t fromWindowsFileTime(uint64_t windowsFileTime) {
  // Clamp so the multiplication below cannot overflow on damaged input: 64-bit
  // nanoseconds reach from 1677 to 2262, and a time of 0 (1601) lies before that.
  constexpr uint64_t kMinTicks = static_cast<uint64_t>(INT64_MIN / 100 + kWindowsEpochOffset);
  constexpr uint64_t kMaxTicks = static_cast<uint64_t>(INT64_MAX / 100 + kWindowsEpochOffset);
  windowsFileTime = std::clamp(windowsFileTime, kMinTicks, kMaxTicks);
  // After the clamp the difference fits in int64 and so does its product with 100. A time of
  // exactly the offset gives 0 ns.
  return (static_cast<int64_t>(windowsFileTime) - kWindowsEpochOffset) * 100;
}

File::File(File&& other) noexcept : m_fd(other.m_fd) {
  // -1 marks the source as empty, so its destructor closes nothing.
  other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
  // The self-move check keeps close() from shutting the descriptor being moved.
  if (this != &other) {
    close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

File::~File() {
  close();
}

bool File::open(std::string_view windowsPath, OpenMode mode) {
  std::optional<std::string> path = nativePath(windowsPath);
  if (!path) {
    // The previous file is closed even though nothing new is opened.
    close();
    errno = ENOENT;
    return false;
  }
  return openNative(*path, mode);
}

bool File::openNative(const std::string& path, OpenMode mode) {
  close();
  const int flags = openFlags(mode) | O_CLOEXEC;
  // 0666 is used only when O_CREAT creates the file, and the umask then reduces it.
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return false;
  // This is decided by the flag alone, so an existing file opened with OpenAlways, Append or
  // CreateAlways is noted too.
  if (flags & O_CREAT) noteNativePathAdded(path);
  return adopt(fd, mode);
}

bool File::openAt(int folderFd, const std::string& name, OpenMode mode) {
  close();
  const int flags = openFlags(mode) | O_CLOEXEC | O_NOFOLLOW;
  const int fd = ::openat(folderFd, name.c_str(), flags, 0666);
  if (fd < 0) return false;
  // The name is noted relative to the folder descriptor rather than as a full path.
  if (flags & O_CREAT) noteNameAdded(folderFd, name);
  return adopt(fd, mode);
}

bool File::adopt(int fd, OpenMode mode) {
  if (const int refusal = refusalOf(fd, mode)) {
    ::close(fd);
    // errno is set after ::close, so the refusal reason is what the caller sees.
    errno = refusal;
    return false;
  }
  m_fd = fd;
  return true;
}

bool File::close() {
  if (m_fd < 0) return true;
  // The descriptor is gone whatever close() says; a failure here is a write the
  // kernel could not complete, so callers that wrote must hear of it.
  const int earlier = errno;
  const int result = ::close(m_fd);
  m_fd = -1;
  // EINTR counts as success because the descriptor is released regardless.
  if (result == 0 || errno == EINTR) {
    errno = earlier;
    return true;
  }
  return false;
}

int64_t File::read(void* buffer, size_t count) {
  for (;;) {
    ssize_t n = ::read(m_fd, buffer, count);
    // Only an interrupted read is retried; end of file (0) and other errors return at once.
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool File::readExact(void* buffer, size_t count) {
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    int64_t n = read(p, count);
    // End of file before `count` bytes gives false, with the part already read left in the buffer.
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool File::write(const void* data, size_t count) {
  // Only write checks for a closed file; the other methods pass -1 to the system call, which then
  // fails.
  return m_fd >= 0 && writeFully(m_fd, data, count);
}

int64_t File::seek(int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  return lseek(m_fd, offset, whence);
}

int64_t File::tell() const {
  return lseek(m_fd, 0, SEEK_CUR);
}

int64_t File::size() const {
  struct stat st;
  return fstat(m_fd, &st) == 0 ? st.st_size : -1;
}

bool File::truncate(uint64_t size) {
  // Sizes above INT64_MAX would turn negative as off_t, so they are refused first.
  return size <= static_cast<uint64_t>(INT64_MAX) && ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

bool File::sync() {
  return fsync(m_fd) == 0;
}

std::optional<FileTimes> File::times() const {
  struct stat st;
  if (fstat(m_fd, &st) != 0) return std::nullopt;
  return timesOf(st);
}

bool File::setTimes(const FileTimes& times) {
  // futimens takes access time first, then modification time.
  timespec ts[2] = {timespecOf(times.accessTime), timespecOf(times.writeTime)};
  return futimens(m_fd, ts) == 0;
}

std::optional<std::vector<uint8_t>> readFile(std::string_view windowsPath, uint64_t maxSize) {
  File file;
  if (!file.open(windowsPath, OpenMode::Read)) return std::nullopt;
  int64_t size = file.size();
  // The size is checked before allocating: with maxSize 1 MiB, a 2 MiB file fails without being
  // read. A file that shrinks after fstat makes readExact fail.
  if (size < 0 || static_cast<uint64_t>(size) > maxSize) return std::nullopt;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (!file.readExact(data.data(), data.size())) return std::nullopt;
  return data;
}

ReplacingFile::~ReplacingFile() {
  abandon();
}

bool ReplacingFile::open(std::string_view windowsPath) {
  abandon();
  std::optional<std::string> path = nativePath(windowsPath);
  if (!path) return false;
  // The temporary file sits in the target's folder, so the final rename stays on one file system;
  // mkstemp replaces the six X's.
  std::string temporary = *path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp makes 0600; a saved file gets the usual mode, or keeps the old one's.
  struct stat st;
  mode_t mode = 0666 & ~currentUmask();
  // stat follows links and keeps the special bits via 07777. With no existing file and umask 022,
  // the mode is 0644.
  if (stat(path->c_str(), &st) == 0) mode = st.st_mode & 07777;
  // The state is set before fchmod so that abandon can delete the temporary file if fchmod fails.
  m_fd = fd;
  m_failed = false;
  m_temporary = std::move(temporary);
  m_target = std::move(*path);
  if (fchmod(fd, mode) == 0) return true;
  abandon();
  return false;
}

bool ReplacingFile::write(const void* data, size_t count) {
  if (m_fd < 0 || m_failed) return false;
  // m_failed is sticky: after one failed write, later writes and commit refuse.
  m_failed = !writeFully(m_fd, data, count);
  return !m_failed;
}

bool ReplacingFile::commit() {
  if (m_fd < 0) return false;
  // fsync runs before the rename, so the target name never points at data that is not yet on disk.
  bool ok = !m_failed && fsync(m_fd) == 0;
  // Close is attempted even when the sync or a write failed, and any failure makes ok false.
  ok = ::close(m_fd) == 0 && ok;
  m_fd = -1;
  // Plain rename replaces the target, unlike renameNoReplace.
  if (ok && rename(m_temporary.c_str(), m_target.c_str()) == 0) {
    noteNativePathAdded(m_target);
    // Clearing the name leaves abandon, and so the destructor, with nothing to unlink.
    m_temporary.clear();
    return true;
  }
  // m_fd is already -1 here, so abandon only removes the temporary file.
  abandon();
  return false;
}

void ReplacingFile::abandon() {
  // Repeat calls do nothing more once m_fd is -1 and the name is empty.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
}

bool writeFileReplacing(std::string_view windowsPath, std::span<const uint8_t> data) {
  ReplacingFile file;
  // Short-circuits, so a failed open or write skips commit and the destructor removes the
  // temporary file.
  return file.open(windowsPath) && file.write(data) && file.commit();
}

bool renameNoReplace(std::string_view from, std::string_view to) {
  std::optional<std::string> source = nativePath(from), target = nativePath(to);
  if (!source || !target) {
    errno = ENOENT;
    return false;
  }
  return renameNative(*source, *target);
}

bool removeFile(std::string_view windowsPath) {
  std::optional<std::string> path = nativePath(windowsPath);
  if (!path || unlink(path->c_str()) != 0) return false;
  noteNativePathRemoved(*path);
  return true;
}

bool removeFolder(std::string_view windowsPath) {
  std::optional<std::string> path = nativePath(windowsPath);
  if (!path || rmdir(path->c_str()) != 0) return false;
  noteNativePathRemoved(*path);
  return true;
}

bool truncateFile(std::string_view windowsPath, uint64_t size) {
  File file;
  return file.open(windowsPath, OpenMode::ReadWrite) && file.truncate(size);
}

std::string errorReason(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC: return "there is no space left on the disk";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file would be larger than allowed";
    case EROFS: return "the disk is read-only";
    case EPERM: return "the folder or the file is write-protected";
    case EACCES: return "permission denied";
    case ENOENT: return "no such file or folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "a folder is in the way";
    // What the system says of a socket or a device it cannot open, and what a file
    // opened as outside input is refused for when it is no regular file.
    case ENXIO: return "a pipe, a device or a socket is in the way";
    case EEXIST: return "a file or folder of that name is in the way";
    case ELOOP: return "a symbolic link is in the way";
    case ENAMETOOLONG: return "the name is too long";
    case EBUSY: return "the file or the folder is in use";
    case EMFILE:
    case ENFILE: return "too many files are open";
    case ENOMEM: return "out of memory";
    case EIO: return "the disk reported a read or write error";
    default: break;
  }
  // The system's own text, in English whatever the locale, first letter lower-cased
  // to go after a colon.
  const char* text = strerrordesc_np(errorNumber);
  // strerrordesc_np can return null for an unknown number; then the number itself is given.
  std::string reason = text ? text : "error " + std::to_string(errorNumber);
  // For example, "Connection timed out" becomes "connection timed out".
  if (!reason.empty()) reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

namespace {

FollowedLink linkEnd(const std::string& path, int error, bool exists) {
  // Splits at the last '/': "/a/b/c" gives folder "/a/b/" and name "c". Without a slash, npos + 1
  // is 0 and the folder is empty.
  const size_t slash = path.rfind('/');
  FollowedLink end{path.substr(0, slash + 1), path.substr(slash + 1), error, exists};
  // An empty name (a trailing slash), "." or ".." names a folder, not a file.
  if (!error && (end.name.empty() || end.name == "." || end.name == "..")) end.error = EISDIR;
  if (end.error) return end;
  // The folder's own path: the file's place no longer depends on the links on the way.
  char* real = realpath(end.folder.empty() ? "." : end.folder.c_str(), nullptr);
  if (!real) {
    end.error = errno;
    return end;
  }
  end.folder = real;
  std::free(real);
  // realpath returns no trailing slash except for "/" itself.
  if (end.folder.back() != '/') end.folder += '/';
  struct stat st;
  // A folder already existing under the final name also ends the chain as EISDIR.
  if (stat((end.folder + end.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) end.error = EISDIR;
  return end;
}

}  // namespace

std::optional<FollowedLink> followLinks(std::string_view windowsPath) {
  std::optional<std::string> path = nativePath(windowsPath);
  struct stat st;
  if (!path || lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  // Where the links lead is told from the root, whatever folder is current when it is.
  if (!path->starts_with('/')) *path = currentFolder() + *path;
  // Each pass reads the text of the link last looked at with lstat, whose stat is reused. Relative
  // text is taken from the link's own folder, and the loop ends when the name is no link.
  for (int links = 0; links < kMaxFollowedLinks; ++links) {
    const std::optional<std::string> text = readLinkText(AT_FDCWD, path->c_str(), st);
    // Link text that cannot be read ends the chain with its errno at the link's own path.
    if (!text) return linkEnd(*path, errno, false);
    *path = text->starts_with('/') ? *text : path->substr(0, path->rfind('/') + 1) + *text;
    // A link to nothing ends at the name it gives.
    if (lstat(path->c_str(), &st) != 0) return linkEnd(*path, 0, false);
    if (!S_ISLNK(st.st_mode)) return linkEnd(*path, 0, true);
  }
  // Still a link after kMaxFollowedLinks steps.
  return linkEnd(*path, ELOOP, false);
}

bool fileExists(std::string_view windowsPath) {
  return statOf(windowsPath).has_value();
}

bool isFolder(std::string_view windowsPath) {
  std::optional<struct stat> st = statOf(windowsPath);
  return st && S_ISDIR(st->st_mode);
}

bool isSymbolicLink(std::string_view windowsPath) {
  std::optional<std::string> path = nativePath(windowsPath);
  struct stat st;
  return path && lstat(path->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<uint32_t> fileAttributes(std::string_view windowsPath) {
  std::optional<struct stat> st = statOf(windowsPath);
  if (!st) return std::nullopt;
  uint32_t attributes = S_ISDIR(st->st_mode) ? kAttributeFolder : kAttributeFile;
  // Read-only means that no write bit is set for anyone: 0444 is read-only, 0644 is not.
  if ((st->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

std::optional<uint64_t> fileSize(std::string_view windowsPath) {
  std::optional<struct stat> st = statOf(windowsPath);
  // Folders have no size here.
  if (!st || S_ISDIR(st->st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st->st_size);
}

bool isReadOnly(std::string_view windowsPath) {
  std::optional<uint32_t> attributes = fileAttributes(windowsPath);
  return attributes && (*attributes & kAttributeReadOnly);
}

bool setReadOnly(std::string_view windowsPath, bool readOnly) {
  std::optional<std::string> path = nativePath(windowsPath);
  struct stat st;
  if (!path || stat(path->c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Clearing removes all three write bits; setting back adds only the owner's. So 0664 becomes
  // 0444 and then 0644.
  mode = readOnly ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  return chmod(path->c_str(), mode) == 0;
}

std::optional<FileTimes> fileTimes(std::string_view windowsPath) {
  std::optional<struct stat> st = statOf(windowsPath);
  if (!st) return std::nullopt;
  return timesOf(*st);
}

bool setFileTimes(std::string_view windowsPath, const FileTimes& times) {
  std::optional<std::string> path = nativePath(windowsPath);
  timespec ts[2] = {timespecOf(times.accessTime), timespecOf(times.writeTime)};
  // Flags 0 follows symbolic links, so a link's target gets the times.
  return path && utimensat(AT_FDCWD, path->c_str(), ts, 0) == 0;
}

}  // namespace os
