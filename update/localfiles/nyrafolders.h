#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/find.h"

// Folder listings of the engine's clean-up. Paths are in the system's own
// (Windows) form. What the update writes goes through NyraLocalFiles.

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
