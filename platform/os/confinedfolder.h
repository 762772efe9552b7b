#pragma once
// A folder that writes stay below. Paths under it are walked from the
// folder's open descriptor: in one call that refuses every link on the way
// (openat2) when each name is spelled as on the disk, else one component at
// a time, each opened with O_NOFOLLOW. A symbolic link anywhere below the
// folder, planted before or during the walk, is refused (errno ELOOP or
// ENOTDIR) and never followed, and a file or folder is only ever made or
// removed inside a folder that was reached this way. Names resolve as
// nativePath resolves them: the exact spelling, else the first name in byte
// order that equals it without regard to case; new names are made as
// spelled; a name whose own look fails, or whose folder cannot be listed,
// resolves to nothing (errno set), never to a sibling or a name to create.
// A caller that found its entries once may have the last name of each path
// taken only as spelled.
//
// Paths below the folder are relative and in Windows form ('\' or '/');
// absolute paths, drive prefixes and "." or ".." components are refused
// (errno EINVAL). One object serves one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files.h"

namespace os {

class ConfinedFolder {
 public:
  ConfinedFolder() = default;
  ConfinedFolder(const ConfinedFolder&) = delete;
  ConfinedFolder& operator=(const ConfinedFolder&) = delete;
  ~ConfinedFolder();

  // Opens the folder itself; links in its own path are the caller's choice
  // and are followed. "" is the current folder. With a path below it, the
  // folder that path names is opened instead, reached as every path below
  // the folder is: without following a link.
  bool open(std::string_view windowsFolder, std::string_view below = {});
  bool isOpen() const { return m_root >= 0; }

  // Opens a file below the folder; its folders must exist. A link in the
  // file's place is refused, also for the create modes.
  bool openFile(std::string_view path, OpenMode mode, File& file);
  // Creates one folder; its parent must exist. True when it was made or is a
  // folder already.
  bool createFolder(std::string_view folder);
  // Creates every missing folder of the path, and of the folder holding a
  // file.
  bool createFolders(std::string_view folder);
  bool createParentFolders(std::string_view filePath);
  // Renames within the folder. Without replace, an existing target is kept
  // (errno EEXIST); with it, the target is replaced in one step. A link in
  // either place is moved or replaced as the link, never followed. Where
  // the file system cannot rename without replacing (NFS), a file is linked
  // under the new name and then unlinked under the old one: a process ended
  // between the two leaves one file under both names.
  bool rename(std::string_view from, std::string_view to, bool replace);
  // For tests, which stand in for such a file system with it: while set,
  // every rename that must not replace takes the link + unlink way, and
  // betweenHalves runs between the two with the rename's paths as given. Set
  // and cleared while no rename runs; null clears it.
  using BetweenHalves = void (*)(void* context, std::string_view from, std::string_view to);
  static void renameWithoutNoReplaceForTests(BetweenHalves betweenHalves, void* context);
  // For tests, which stand in for a disk or a file server whose looks fail
  // for a moment with it: while set, every look (presence, status,
  // attributes, list, linkText, spelledOnDisk and an open for reading) asks
  // failLook first, with its own name and its path as given, and fails
  // with errno EIO where the answer is yes. Set and cleared while no look
  // runs; null clears it.
  using FailLook = bool (*)(void* context, std::string_view look, std::string_view path);
  static void failLooksForTests(FailLook failLook, void* context);
  // Gives what has the name from (a link as the link, never followed) the
  // second name to; an existing name is kept (errno EEXIST).
  bool link(std::string_view from, std::string_view to);
  bool removeFile(std::string_view path);
  // Gives a file below the folder (never through a link in its place) the permission
  // bits `mode` (07777) and, where the caller may, the owner and the group: those
  // first, since a change of either clears set-id bits. An owner or a group the caller
  // may not give (EPERM) stays as it was. A file given to another owner than it had
  // gets no set-user or set-group bit back.
  bool setPermissions(std::string_view path, uint32_t mode, uint32_t owner, uint32_t group);
  // Whether anything, a symbolic link too, has that name: only the file
  // system's own "no such name", for it or a folder on its way, is Missing.
  // Unknown (errno set) when the look cannot tell: it failed, or a folder on
  // the way cannot be reached or read, or is a link. A caller that chooses
  // what is kept, moved or removed by the answer decides nothing on Unknown.
  enum class Presence { There, Missing, Unknown };
  Presence presence(std::string_view path);
  // How the last name of a path resolves: as every name does, or only as
  // spelled, for a caller that acts on an entry it found before and never
  // on a sibling whose name differs from it in case.
  enum class LastName { AnyCase, AsSpelled };
  void resolveLastName(LastName rule) { m_lastName = rule; }
  // The path with each name that exists spelled as on the disk (resolved as
  // every name is) and the others as given, '\\' between them; nullopt
  // (errno set) when a folder on the way cannot be reached or read, or is a
  // link, or a name's look fails.
  // existing, when given, is set to how many of its names, from the first,
  // exist.
  std::optional<std::string> spelledOnDisk(std::string_view path, size_t* existing = nullptr);
  // Makes what was made, renamed or removed in the folder ("" for the folder
  // itself) durable.
  bool syncFolder(std::string_view folder);
  bool removeFolder(std::string_view path);  // empty folders only
  // Makes a folder in the folder itself that nothing had the name of before: `prefix`
  // followed by six lower-case letters or digits chosen at random, mode 0700 (its
  // maker's alone). Its name, or nullopt (errno set) when none could be made.
  std::optional<std::string> createUniqueFolder(std::string_view prefix);
  // Locks the folder itself until unlock or until the object closes it: an flock
  // that excludes every other holder, in this process too, and that the kernel
  // drops when the process ends, however it ends. Waits at most waitMs for another
  // holder to let go; false (errno EWOULDBLOCK) when it does not, or (errno set)
  // when the folder cannot be locked.
  bool lock(uint32_t waitMs);
  void unlock();
  // kAttribute* bits of find.h for a file or folder; nullopt when it is
  // missing, cannot be reached, or is a symbolic link.
  std::optional<uint32_t> attributes(std::string_view path);

  enum class Kind { File, Folder, Link, Other };
  // What a name below the folder ("" for the folder itself) is, the link
  // itself for a link; nullopt (errno set) when it is missing or cannot be
  // reached.
  struct Status {
    Kind kind;
    uint64_t size;
    uint64_t device;
    uint64_t inode;
    int64_t changeTime;  // nanoseconds; any write or rename changes it
    uint32_t mode;       // the permission bits (07777)
    uint32_t owner;
    uint32_t group;
    uint64_t links;  // the names the file has
  };
  std::optional<Status> status(std::string_view path);
  // The text of the symbolic link that has that name, read, never followed;
  // nullopt (errno set: EINVAL when it is no link) otherwise.
  std::optional<std::string> linkText(std::string_view path);
  // The names in a folder (without "." and ".."), each with its kind; false
  // (errno set) when the folder, or the kind of a name in it, cannot be read.
  struct Entry {
    std::string name;
    Kind kind;
  };
  bool list(std::string_view folder, std::vector<Entry>& entries);
  // Makes everything written, made, renamed or removed on the file system
  // that holds the folder durable (syncfs).
  bool syncFileSystem(std::string_view folder);

 private:
  // The open folder that holds the last component of path, and that
  // component's name on disk. Folders are created on the way when asked.
  struct Place {
    int folder = -1;  // borrowed from m_walked
    std::string name;
  };
  // A folder reached by a walk, and its relative path as asked.
  struct Walked {
    int fd = -1;
    std::string path;
  };
  std::optional<Place> place(std::string_view path, bool createFolders);
  int openFolder(std::string_view folder, bool create);
  // Keeps fd as the walked folder of that path, the latest first.
  int remember(int fd, std::string_view folder);
  // Calls sync (fsync, syncfs) on a readable descriptor of a walked folder.
  bool syncThrough(std::string_view folder, int (*sync)(int fd));
  // Forgets the folders walked to: one of them may have moved or gone.
  void forgetWalked();

  // Renames a folder where renameat2 cannot refuse to replace: a folder
  // cannot be linked, and a plain rename could only replace an empty one.
  static bool renameFolderKeepingTarget(int fromFolder, const char* from, int toFolder,
                                        const char* to);

  int m_root = -1;
  LastName m_lastName = LastName::AnyCase;
  int m_lock = -1;  // a readable descriptor of the folder, holding its lock
  // The folders reached last, the latest first: the few folders one task
  // goes back and forth between (a transfer folder, the place of a file, an
  // aside folder) are walked once each.
  static constexpr size_t kWalkedFolders = 4;
  std::vector<Walked> m_walked;
};

}  // namespace os
