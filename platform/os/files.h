#pragma once
// File access with the behaviour its callers expect of the platform: Windows-form
// paths (converted by nativePath), a rename that never replaces, folders that do
// not open as files, and "read-only" meaning that the file has no write bit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Times of a file, nanoseconds since 1970-01-01 UTC.
struct FileTimes {
  int64_t accessTime = 0;
  int64_t writeTime = 0;
};

// Conversions to and from the Windows 64-bit file time (100-ns steps since 1601),
// the form stored in archive directories.
uint64_t toWindowsFileTime(int64_t unixNanoseconds);
int64_t fromWindowsFileTime(uint64_t windowsFileTime);

enum class OpenMode {
  Read,          // existing file, read only
  ReadWrite,     // existing file, read and write
  CreateAlways,  // create or truncate, read and write
  CreateNew,     // create; fails when the name exists
  OpenAlways,    // open or create, read and write, contents kept
  Append,        // open or create, every write goes to the end
  // Existing regular file, read only, as a file from outside is read: opened without
  // waiting, and a pipe, a device or a socket in its place is refused (errno ENXIO)
  // rather than waited on or read.
  ReadRegular,
};

enum class SeekFrom { Begin, Current, End };

// An open file. Movable, closes itself. Failures leave errno set for callers that
// report the system's reason.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens a Windows-form path. A folder never opens (errno EISDIR), as on Windows.
  // Files are created with mode 0666 less the umask.
  bool open(std::string_view windowsPath, OpenMode mode);
  // The same with a path already in Linux form (no conversion).
  bool openNative(const std::string& nativePath, OpenMode mode);
  // A name in an open folder (see ConfinedFolder); a symbolic link in the
  // name's place is never followed (errno ELOOP).
  bool openAt(int folderFd, const std::string& name, OpenMode mode);
  bool isOpen() const { return m_fd >= 0; }
  // False (errno set) when the kernel reports a failure of data written earlier. A
  // successful close leaves errno as it was, so the reason of an earlier failure
  // survives the clean-up.
  bool close();

  // Bytes read (0 at the end), or -1 on failure. Retries interrupted reads.
  int64_t read(void* buffer, size_t count);
  // True when exactly `count` bytes were read.
  bool readExact(void* buffer, size_t count);
  // True when every byte was written.
  bool write(const void* data, size_t count);
  bool write(std::span<const uint8_t> data) { return write(data.data(), data.size()); }
  // The new position, or -1.
  int64_t seek(int64_t offset, SeekFrom from);
  int64_t tell() const;
  int64_t size() const;
  bool truncate(uint64_t size);
  bool sync();
  std::optional<FileTimes> times() const;
  bool setTimes(const FileTimes& times);
  int fd() const { return m_fd; }

 private:
  // Takes a freshly opened descriptor unless it is a folder, or not the file the mode
  // asks for.
  bool adopt(int fd, OpenMode mode);
  int m_fd = -1;
};

// Writes every byte to an open descriptor, going on after short and interrupted
// writes. False on the first failing write.
bool writeFully(int fd, const void* data, size_t count);

// Whole-file helpers. readFile refuses files larger than `maxSize` (outside input
// never causes an unbounded allocation).
std::optional<std::vector<uint8_t>> readFile(std::string_view windowsPath, uint64_t maxSize);
// A file written under a temporary name beside its target and renamed over the
// target once complete: every write is checked, the data synced before the rename,
// and a failed or abandoned write leaves the previous file untouched. The new file
// gets the usual mode, or keeps the mode of the file it replaces.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  bool open(std::string_view windowsPath);
  // False once any write failed; later writes do nothing.
  bool write(const void* data, size_t count);
  bool write(std::span<const uint8_t> data) { return write(data.data(), data.size()); }
  // Syncs, closes and renames over the target. False, with the target untouched and
  // the temporary file gone, when a write or any of these steps failed.
  bool commit();

 private:
  void abandon();

  int m_fd = -1;
  bool m_failed = false;
  std::string m_temporary;
  std::string m_target;
};

// Writes a whole file through a ReplacingFile.
bool writeFileReplacing(std::string_view windowsPath, std::span<const uint8_t> data);

// Renames a file or folder; fails (errno EEXIST) when the target exists, never
// replacing it.
bool renameNoReplace(std::string_view from, std::string_view to);
bool removeFile(std::string_view windowsPath);
bool removeFolder(std::string_view windowsPath);  // empty folders only
bool truncateFile(std::string_view windowsPath, uint64_t size);

// Why a file operation failed, from its error number, in words for a message to the
// user: "there is no space left on the disk", "the folder or the file is
// write-protected". Numbers without words of their own give the system's text.
std::string errorReason(int errorNumber);

// Where a path that is a symbolic link leads: the file at the end of its chain of
// links, in Linux form, split into its folder's own path (links and "." or ".."
// resolved, ending in '/') and its name. Each link's text is read as the kernel reads
// it: only '/' separates, and every name is taken as spelled. A file saved through the
// link is saved there, and the link kept.
struct FollowedLink {
  std::string folder;
  std::string name;
  // 0, or why no file can be at the end: ELOOP for a chain of more than
  // kMaxFollowedLinks links, EISDIR for links that end at a folder, else the error
  // number of the folder that cannot be reached, which is then given as the last link
  // names it.
  int error = 0;
  // With error 0, whether anything has the name at the end: a link to nothing ends at
  // the name it gives.
  bool exists = false;
};
constexpr int kMaxFollowedLinks = 40;
// nullopt when the path is no symbolic link (or cannot be looked at).
std::optional<FollowedLink> followLinks(std::string_view windowsPath);

bool fileExists(std::string_view windowsPath);  // file or folder
bool isFolder(std::string_view windowsPath);
// True when the name itself is a symbolic link (the link is not followed).
bool isSymbolicLink(std::string_view windowsPath);
// kAttribute* bits of find.h, or nullopt when the name does not exist.
std::optional<uint32_t> fileAttributes(std::string_view windowsPath);
std::optional<uint64_t> fileSize(std::string_view windowsPath);
// Read-only is "no write bit at all", independent of who runs the program (root
// may write anything, so access() would not tell).
bool isReadOnly(std::string_view windowsPath);
// Clears every write bit, or gives the owner the write bit back.
bool setReadOnly(std::string_view windowsPath, bool readOnly);
std::optional<FileTimes> fileTimes(std::string_view windowsPath);
bool setFileTimes(std::string_view windowsPath, const FileTimes& times);

}  // namespace os
