/*
 * Lists a folder through os::FileFinder. open() searches for "folder\*" and keeps the first match,
 * next() hands that match out first and then asks the finder for one more on each call, and
 * close() ends the search and frees the listing.
 */
#include "update/localfiles/nyrafolders.h"

#include <new>

#include "update/nyraerrors.h"

FolderListing* FolderListing::open(const char* folder) {
  if (folder == nullptr) return nullptr;
  std::unique_ptr<FolderListing> listing(new (std::nothrow) FolderListing);
  if (!listing) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return nullptr;
  }
  // When nothing is found, the unique_ptr frees the listing and no error number is set here.
  if (!listing->m_finder.findFirst(std::string(folder) + "\\*", listing->m_match)) return nullptr;
  return listing.release();
}

const FolderListingEntry* FolderListing::next(FolderListing* listing) {
  if (listing == nullptr) return nullptr;
  // The first call hands out the match that open() found.
  if (listing->m_read > 0 && !listing->m_finder.findNext(listing->m_match)) return nullptr;
  ++listing->m_read;
  // The one m_entry is reused, so the returned pointer holds only until the next call or close().
  listing->m_entry.name = listing->m_match.name;
  return &listing->m_entry;
}

int FolderListing::close(FolderListing* listing) {
  if (listing != nullptr) listing->m_finder.close();
  delete listing;
  return 0;
}
