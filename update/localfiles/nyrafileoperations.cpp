/*
 * Carries out a run's file changes, each one forwarded to NyraLocalFiles; rename and replace both
 * go through move and differ only in whether the target may be overwritten. createParentFolders
 * and writeDurably call the virtual steps, so an overriding object sees each step and can stop
 * between any two of them. The order in writeDurably (parent folders, empty temporary file, bytes,
 * data sync, replace, name sync) is what leaves either the old file or the new one after a stop.
 */
#include "update/localfiles/nyrafileoperations.h"

#include <algorithm>
#include <optional>

#include "update/localfiles/nyralocalfiles.h"
#include "update/nyraerrors.h"

bool NyraFileOperations::rename(NyraLocalFiles& files, const std::string& from,
                                const std::string& to) {
  return files.move(from.c_str(), to.c_str(), false);
}

bool NyraFileOperations::replace(NyraLocalFiles& files, const std::string& from,
                                 const std::string& to) {
  return files.move(from.c_str(), to.c_str(), true);
}

bool NyraFileOperations::link(NyraLocalFiles& files, const std::string& from,
                              const std::string& to) {
  return files.link(from.c_str(), to.c_str());
}

bool NyraFileOperations::dropSecondName(NyraLocalFiles& files, const std::string& name,
                                        const std::string& kept) {
  const std::optional<os::ConfinedFolder::Status> dropped = files.status(name.c_str());
  // The kept name is looked up only when the dropped one has a status, so if either name has none,
  // the result is false and nothing is removed.
  const std::optional<os::ConfinedFolder::Status> staying =
      dropped ? files.status(kept.c_str()) : std::nullopt;
  if (!staying) return false;
  // The same device and inode means both names are one file, so removing name loses no data.
  if (dropped->device != staying->device || dropped->inode != staying->inode) {
    setNyraErrorNumber(NyraError::kAccess);
    return false;
  }
  return files.removeFile(name.c_str());
}

bool NyraFileOperations::createFolder(NyraLocalFiles& files, const std::string& folder) {
  return files.createFolder(folder.c_str());
}

bool NyraFileOperations::createFile(NyraLocalFiles& files, const std::string& path) {
  return files.createEmptyFile(path.c_str());
}

bool NyraFileOperations::writeFile(NyraLocalFiles& files, const std::string& path,
                                   std::string_view bytes) {
  return files.writeFile(path.c_str(), bytes);
}

bool NyraFileOperations::removeFile(NyraLocalFiles& files, const std::string& path) {
  return files.removeFile(path.c_str());
}

bool NyraFileOperations::removeFolderWithContents(NyraLocalFiles& files,
                                                  const std::string& folder) {
  // The underlying call returns an int, and only 0 counts as success.
  return files.removeFolderWithContents(folder.c_str()) == 0;
}

bool NyraFileOperations::removeEmptyFolder(NyraLocalFiles& files, const std::string& folder) {
  return files.removeEmptyFolder(folder.c_str());
}

bool NyraFileOperations::syncData(NyraLocalFiles& files, const std::vector<std::string>& paths) {
  return files.syncFiles(paths);
}

bool NyraFileOperations::syncNames(NyraLocalFiles& files, const std::vector<std::string>& paths) {
  return files.syncFolders(paths);
}

bool NyraFileOperations::createParentFolders(NyraLocalFiles& files, const std::string& path) {
  // Folders are found without regard to case, as every walk finds them:
  // only those missing are made. The file's own name plays no part.
  const size_t root = files.root().size();
  const size_t split = path.find_last_of("\\/");
  // When the path has no separator, or its last one lies inside the root, the root itself is the
  // parent, so no folder at or above the root is created.
  const std::string parent =
      path.substr(0, split == std::string::npos || split < root ? root : split);
  size_t existing = 0;
  // existing is the number of leading folders below the root that are already present; the loop
  // skips that many components and creates the rest with the spelling returned.
  const std::optional<std::string> spelled = files.spelledOnDisk(parent.c_str(), &existing);
  if (!spelled) return false;
  size_t folders = 0;
  // With root "R", spelled "R\a\b\c" and existing 1: "a" is skipped, then "R\a\b" and "R\a\b\c"
  // are created. Empty components from doubled separators fail end > start and are not counted.
  for (size_t start = root, end; start < spelled->size(); start = end + 1) {
    end = std::min(spelled->find_first_of("\\/", start), spelled->size());
    if (end > start && folders++ >= existing && !createFolder(files, spelled->substr(0, end)))
      return false;
  }
  return true;
}

bool NyraFileOperations::writeDurably(NyraLocalFiles& files, const std::string& path,
                                      std::string_view bytes) {
  const std::string temporary = path + ".new";
  if (createParentFolders(files, temporary) && createFile(files, temporary) &&
      writeFile(files, temporary, bytes) && syncData(files, {temporary}) &&
      replace(files, temporary, path))
    // The new file is in place only once its folder's names are on the disk.
    return syncNames(files, {path});
  // The failing step's error number is saved so that the cleanup below cannot overwrite it.
  const int error = nyraErrorNumber();
  // Left where it cannot be told: a start removes what no journal is yet.
  if (files.presence(temporary.c_str()) == NyraLocalFiles::Presence::There)
    removeFile(files, temporary);
  setNyraErrorNumber(error);
  return false;
}
