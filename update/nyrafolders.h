#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/find.h"

// Folder helpers shared by the transfers, the engine and the zip manager. Paths
// are in the system's own (Windows) form.

// Creates the missing folders above a file (at most 259 characters of the path
// are looked at). Failures are not reported: the caller's next open decides.
void createParentFolders(const char* filePath);
// The same cutting at backslashes only, for paths built by the zip manager
// (at most 499 characters).
void createParentFoldersBackslash(const char* filePath);

// One entry of a folder listing.
struct FolderListingEntry {
  int16_t number = -1;  // always -1
  std::string name;
};

// An open enumeration of a folder's entries ("." and ".." included).
class FolderListing {
 public:
  // Null when the folder cannot be listed (or, with error number 12, when
  // memory runs out).
  static FolderListing* open(const char* folder);
  // The next entry; null at the end and for a null listing.
  static const FolderListingEntry* next(FolderListing* listing);
  // Ends the enumeration and frees the listing; 0.
  static int close(FolderListing* listing);

 private:
  FolderListing() = default;
  uint32_t m_read = 0;
  os::FileFinder m_finder;
  os::FindRecord m_match;
  FolderListingEntry m_entry;
};

// Removes a folder whose whole tree holds folders only. 0 when it was removed,
// was missing or holds files (then nothing of it is removed); -1 with error
// number 41 when a folder that should go could not be removed.
int removeEmptyFolderTree(const char* folder);
