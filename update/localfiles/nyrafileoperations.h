#pragma once

#include <string>
#include <string_view>
#include <vector>

class NyraLocalFiles;

// The changes of a run whose order on the disk decides what a power cut
// leaves of the game: files moved into place and put aside, the journal
// written and removed, the folders made for new files taken away again,
// what was replaced or staged thrown away, and the syncs that must come
// between them. A run makes them through one object of this class; a test
// puts in one of its own that records their order. Paths are as the
// manager builds them; each failure sets the error number.
class NyraFileOperations {
 public:
  virtual ~NyraFileOperations() = default;

  // Renames a file or folder, never replacing anything (error number 17).
  virtual bool rename(NyraLocalFiles& files, const std::string& from, const std::string& to);
  virtual bool removeFile(NyraLocalFiles& files, const std::string& path);
  // Gone, or missing already.
  virtual bool removeFolderWithContents(NyraLocalFiles& files, const std::string& folder);
  // Only a folder that is empty goes (false otherwise).
  virtual bool removeEmptyFolder(NyraLocalFiles& files, const std::string& folder);
  // The journal, written whole under a temporary name, synced and renamed
  // into place.
  virtual bool writeJournal(NyraLocalFiles& files, const std::string& path, std::string_view text);
  // The bytes of these files reach the disk.
  virtual bool syncData(NyraLocalFiles& files, const std::vector<std::string>& paths);
  // The names made, renamed or removed in the folders of these paths reach
  // the disk.
  virtual bool syncNames(NyraLocalFiles& files, const std::vector<std::string>& paths);
};
