#include "update/localfiles/nyrafileoperations.h"

#include "update/localfiles/nyralocalfiles.h"

bool NyraFileOperations::rename(NyraLocalFiles& files, const std::string& from,
                                const std::string& to) {
  return files.move(from.c_str(), to.c_str(), false);
}

bool NyraFileOperations::removeFile(NyraLocalFiles& files, const std::string& path) {
  return files.removeFile(path.c_str());
}

bool NyraFileOperations::removeFolderWithContents(NyraLocalFiles& files,
                                                  const std::string& folder) {
  return files.removeFolderWithContents(folder.c_str()) == 0;
}

bool NyraFileOperations::removeEmptyFolder(NyraLocalFiles& files, const std::string& folder) {
  return files.removeEmptyFolder(folder.c_str());
}

bool NyraFileOperations::writeJournal(NyraLocalFiles& files, const std::string& path,
                                      std::string_view text) {
  return files.writeDurably(path.c_str(), text);
}

bool NyraFileOperations::syncData(NyraLocalFiles& files, const std::vector<std::string>& paths) {
  return files.syncFiles(paths);
}

bool NyraFileOperations::syncNames(NyraLocalFiles& files, const std::vector<std::string>& paths) {
  return files.syncFolders(paths);
}
