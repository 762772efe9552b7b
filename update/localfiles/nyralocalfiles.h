#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/confinedfolder.h"

class NyraFileStream;

// What an update writes lies below the local root: the package folder, its
// transfer folder and the metamap beside them. Paths arrive as the manager
// builds them (the local root followed by a relative part) and are handled
// through a confined folder on the root, so that no symbolic link planted
// below the root leads a file written, a move, or a folder made or removed
// anywhere else. Failures set the library's error number: 22 for a path
// outside the root, the system's reason otherwise (a link met on the way is
// 40, ELOOP, or 20, ENOTDIR).
class NyraLocalFiles {
 public:
  // "" and ".\" are the current folder. The last name of each path resolves
  // as lastName says (ConfinedFolder::resolveLastName).
  explicit NyraLocalFiles(std::string localRoot, os::ConfinedFolder::LastName lastName =
                                                     os::ConfinedFolder::LastName::AnyCase);
  // The root as paths below it begin ("" for the current folder).
  const std::string& root() const { return m_root; }

  // Opens for reading and writing, created or truncated, after making the
  // missing folders above it.
  bool createFile(const char* path, NyraFileStream& file);
  bool removeFile(const char* path);
  // One folder (its parent must exist); true when it is a folder already.
  bool createFolder(const char* path);
  bool createParentFolders(const char* path);
  // Without replace an existing target is kept (error number 17); with it
  // the target is replaced in one step.
  bool move(const char* from, const char* to, bool replace);
  // A second name for a file (a link as the link); an existing name is kept
  // (error number 17).
  bool link(const char* from, const char* to);
  // kAttribute* bits of find.h; nullopt with the error number for a missing
  // file and for a link.
  std::optional<uint32_t> attributes(const char* path);
  // Whether anything, a link too, has that name (ConfinedFolder::presence);
  // Unknown with the error number when that cannot be told.
  using Presence = os::ConfinedFolder::Presence;
  Presence presence(const char* path);
  // Copies a file (the copy's folders made), replacing what has its name.
  bool copyFile(const char* from, const char* to);
  // Whether both files hold the same bytes; nullopt with the error number
  // when either cannot be read.
  std::optional<bool> sameContents(const char* a, const char* b);
  // Creates an empty file, or empties one (its folders must exist).
  bool createEmptyFile(const char* path);
  // Writes bytes at the start of an existing file.
  bool writeFile(const char* path, std::string_view bytes);
  // The whole file, when it has at most maxSize bytes (else error number 27,
  // EFBIG).
  std::optional<std::string> readFile(const char* path, size_t maxSize);
  // Removes an empty folder; false when it is not one (error number 41 when
  // it holds something).
  bool removeEmptyFolder(const char* path);
  // Removes a folder with everything in it; links are removed, never
  // followed. 0 when it is gone or was missing, -1 with the error number
  // (also when it cannot be told whether it is there).
  int removeFolderWithContents(const char* folder);
  // Removes a folder whose whole tree holds folders only: 0 when it was
  // removed, was missing or holds files (then nothing of it is removed); -1
  // with error number 41 when a folder that should go could not be removed.
  int removeEmptyFolderTree(const char* folder);

  // What has that name, a link itself for a link; nullopt (error number set:
  // 2 when it is missing) when there is nothing or it cannot be reached.
  std::optional<os::ConfinedFolder::Status> status(const char* path);
  // The path with the names that exist spelled as on the disk, and how many
  // of the names below the root exist (ConfinedFolder::spelledOnDisk);
  // nullopt with the error number.
  std::optional<std::string> spelledOnDisk(const char* path, size_t* existing = nullptr);
  // The text of a symbolic link, read, never followed; nullopt with the
  // error number when that is no link.
  std::optional<std::string> linkText(const char* path);
  // The names in a folder with their kinds; false with the error number.
  bool list(const char* folder, std::vector<os::ConfinedFolder::Entry>& entries);
  // Makes the bytes of these files durable: a few one by one, many by
  // syncing the file systems that hold them, since each sync of a file
  // flushes the disk's cache. False with the error number.
  bool syncFiles(const std::vector<std::string>& paths);
  // Makes the names made, renamed or removed in the folders that hold these
  // paths durable, the same way, counted by folder (for a folder that is
  // gone, the nearest one that is not). False with the error number, also
  // when it cannot be told whether a folder is gone.
  bool syncFolders(const std::vector<std::string>& paths);

 private:
  // The part of path below the root; nullopt (error number 22) for a path
  // the root does not hold, or a root that cannot be opened.
  std::optional<std::string_view> below(const char* path);
  // One folder of a tree listed breadth first through the confined root,
  // never through a link: parents stand before their children, so the tree
  // is taken apart from the end without a recursion as deep as the tree,
  // whose depth is up to whatever wrote it.
  struct ListedFolder {
    std::string path;
    size_t parent;                    // index of the folder that holds it (itself for the top)
    bool listed;                      // false: missing, a link, or unreadable
    std::vector<std::string> others;  // what it holds besides folders
  };
  std::vector<ListedFolder> listTree(const std::string& relative);
  // Moves folder up to the nearest folder that is there, the one a removal
  // or a rename in a folder that is gone was last recorded in, and tells
  // what that is; nullopt (errno set) when a look on the way cannot tell.
  std::optional<os::ConfinedFolder::Status> nearestFolderThere(std::string_view& folder);
  // Syncs each file system that holds one of the paths' folders once.
  bool syncFileSystems(const std::vector<std::string>& paths);

  std::string m_root;
  os::ConfinedFolder m_folder;
};
