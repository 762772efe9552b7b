#pragma once

#include <string>
#include <string_view>
#include <vector>

class NyraLocalFiles;

// The changes of a run whose order on the disk decides what a power cut
// leaves of the game: files moved into place and put aside, the journal
// written and removed, the folders made for new files and taken away again,
// what was replaced or staged thrown away, and the syncs that must come
// between them. A run makes them through one object of this class; a test
// puts in one of its own that records their order, and can end the process
// right before any of them. Paths are as the manager builds them; each
// failure sets the error number.
class NyraFileOperations {
 public:
  virtual ~NyraFileOperations() = default;

  // Renames a file or folder, never replacing anything (error number 17).
  virtual bool rename(NyraLocalFiles& files, const std::string& from, const std::string& to);
  // Renames a file over what has the name `to`, in one step.
  virtual bool replace(NyraLocalFiles& files, const std::string& from, const std::string& to);
  // Gives a file a second name, never replacing anything (error number 17).
  virtual bool link(NyraLocalFiles& files, const std::string& from, const std::string& to);
  // Takes away one of two names of a file: the one a rename by link and
  // unlink was stopped with, or a link made on purpose. Refused (error number 13) unless both names
  // are one file, so no file is ever lost by it.
  virtual bool dropSecondName(NyraLocalFiles& files, const std::string& name,
                              const std::string& kept);
  // One folder, whose parent exists; true when it is a folder already.
  virtual bool createFolder(NyraLocalFiles& files, const std::string& folder);
  // An empty file (its folder exists), or one emptied.
  virtual bool createFile(NyraLocalFiles& files, const std::string& path);
  // Bytes written into a file that createFile made.
  virtual bool writeFile(NyraLocalFiles& files, const std::string& path, std::string_view bytes);
  virtual bool removeFile(NyraLocalFiles& files, const std::string& path);
  // Gone, or missing already.
  virtual bool removeFolderWithContents(NyraLocalFiles& files, const std::string& folder);
  // Only a folder that is empty goes (false otherwise).
  virtual bool removeEmptyFolder(NyraLocalFiles& files, const std::string& folder);
  // The bytes of these files reach the disk.
  virtual bool syncData(NyraLocalFiles& files, const std::vector<std::string>& paths);
  // The names made, renamed or removed in the folders of these paths reach
  // the disk.
  virtual bool syncNames(NyraLocalFiles& files, const std::vector<std::string>& paths);

  // Made of the steps above, so that a stop can come between any two.
  //
  // Every missing folder above path, one by one from the outermost.
  bool createParentFolders(NyraLocalFiles& files, const std::string& path);
  // A whole file written under the temporary name path + ".new", synced,
  // renamed over path and its folder's names synced: a stop leaves the old
  // file or the new one, and at most the temporary one beside it. False with
  // the error number when any step, the folder's sync too, fails.
  bool writeDurably(NyraLocalFiles& files, const std::string& path, std::string_view bytes);
};
