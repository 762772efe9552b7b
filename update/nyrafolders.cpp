/*
 * Folder helpers over the platform's file calls. Missing parents are created by trying the deepest
 * folder first and climbing only when that fails. A listing wraps a find handle whose first match
 * is taken at open. removeEmptyFolderTree walks a tree depth first with that listing and removes
 * folders bottom-up.
 */
#include "update/nyrafolders.h"

#include <new>
#include <string_view>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "update/nyraerrors.h"

namespace {

bool isAnySeparator(char c) {
  return c == '\\' || c == '/';
}
bool isBackslash(char c) {
  return c == '\\';
}

// Looks at most maxLength characters, then the last separator after index 0: "a\b\c.txt" gives the
// folder "a\b". When that fails, its own parents are made first and the creation is tried once
// more.
void createParents(std::string_view path, size_t maxLength, bool (*isSeparator)(char)) {
  path = path.substr(0, maxLength);
  if (path.empty()) return;
  size_t cut = path.size() - 1;
  while (cut > 0 && !isSeparator(path[cut])) --cut;
  // No separator past index 0 means there is no parent folder to create.
  if (cut == 0) return;
  const std::string_view folder = path.substr(0, cut);
  if (os::createFolder(folder)) return;
  createParents(folder, maxLength, isSeparator);
  os::createFolder(folder);
}

}  // namespace

void createParentFolders(const char* filePath) {
  if (filePath != nullptr) createParents(filePath, os::kMaxPathLength, isAnySeparator);
}

void createParentFoldersBackslash(const char* filePath) {
  if (filePath != nullptr) createParents(filePath, os::kMaxLongPathLength, isBackslash);
}

FolderListing* FolderListing::open(const char* folder) {
  if (folder == nullptr) return nullptr;
  std::unique_ptr<FolderListing> listing(new (std::nothrow) FolderListing);
  if (!listing) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return nullptr;
  }
  // The "\*" pattern matches every entry. On failure the unique_ptr frees the listing.
  if (!listing->m_finder.findFirst(std::string(folder) + "\\*", listing->m_match)) return nullptr;
  return listing.release();
}

const FolderListingEntry* FolderListing::next(FolderListing* listing) {
  if (listing == nullptr) return nullptr;
  // The first call hands out the match that open() found.
  if (listing->m_read > 0 && !listing->m_finder.findNext(listing->m_match)) return nullptr;
  // m_read counts the entries handed out, so only the first call skips findNext.
  ++listing->m_read;
  listing->m_entry.name = listing->m_match.name;
  return &listing->m_entry;
}

int FolderListing::close(FolderListing* listing) {
  if (listing != nullptr) listing->m_finder.close();
  delete listing;
  return 0;
}

int removeEmptyFolderTree(const char* folder) {
  FolderListing* listing = FolderListing::open(folder);
  if (listing == nullptr) return 0;
  const std::string base(folder);
  const bool endsWithSeparator = !base.empty() && isAnySeparator(base.back());
  bool empty = true;
  int failure = 0;
  int failureError = 0;
  while (const FolderListingEntry* entry = FolderListing::next(listing)) {
    if (entry->name == "." || entry->name == "..") continue;
    const std::string path = base + (endsWithSeparator ? "" : "\\") + entry->name;
    const std::optional<uint32_t> attributes = os::fileAttributes(path);
    // An entry whose attributes cannot be read is counted as a file.
    if (attributes && (*attributes & os::kAttributeFolder)) {
      failure = removeEmptyFolderTree(path.c_str());
      if (failure != 0) {
        // Saved before close and set again after it, so the caller sees the subfolder's error
        // number.
        failureError = nyraErrorNumber();
        break;
      }
    } else {
      empty = false;
    }
  }
  FolderListing::close(listing);
  if (failure != 0) {
    setNyraErrorNumber(failureError);
    return failure;
  }
  // empty tracks only non-folder entries directly in this folder; subfolders count through their
  // own removal.
  if (!empty) return 0;
  if (os::removeFolder(base)) return 0;
  setNyraErrorNumber(NyraError::kFolderNotEmpty);
  return -1;
}
