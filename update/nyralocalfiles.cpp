/*
 * Acts on paths below a local root through one folder handle opened on that root. below checks
 * that a full path starts with the root and returns the rest. Each operation then acts on that
 * rest through the handle and turns a system failure into the library's error number.
 */
#include "update/nyralocalfiles.h"

#include "platform/os/find.h"
#include "update/nyraerrors.h"
#include "update/nyrafilestream.h"
#include "update/nyrafolders.h"

NyraLocalFiles::NyraLocalFiles(std::string localRoot) : m_root(std::move(localRoot)) {
  // Cleared so that every path passes the prefix test and is taken whole as the relative part.
  if (m_root == ".\\") m_root.clear();
}

std::optional<std::string_view> NyraLocalFiles::below(const char* path) {
  const std::string_view full = path ? path : "";
  // A plain prefix compare: root "C:\pkg\" and path "C:\pkg\a\b.txt" give "a\b.txt". A null path
  // counts as empty; any path not starting with the root fails with 22.
  if (full.compare(0, m_root.size(), m_root) != 0) {
    setNyraErrorNumber(NyraError::kInvalid);
    return std::nullopt;
  }
  // The root handle is opened on first use and kept for later calls.
  if (!m_folder.isOpen() && !m_folder.open(m_root)) {
    setNyraErrorFromSystem();
    return std::nullopt;
  }
  return full.substr(m_root.size());
}

bool NyraLocalFiles::createFile(const char* path, NyraFileStream& file) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return false;
  // A failure here shows again, with its reason, in the open.
  m_folder.createParentFolders(*relative);
  return file.openBelow(m_folder, *relative, NyraStream::kReadWriteCreate);
}

bool NyraLocalFiles::removeFile(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return false;
  if (m_folder.removeFile(*relative)) return true;
  setNyraErrorFromSystem();
  return false;
}

bool NyraLocalFiles::createFolder(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return false;
  if (m_folder.createFolder(*relative)) return true;
  setNyraErrorFromSystem();
  return false;
}

bool NyraLocalFiles::createParentFolders(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return false;
  if (m_folder.createParentFolders(*relative)) return true;
  setNyraErrorFromSystem();
  return false;
}

bool NyraLocalFiles::move(const char* from, const char* to, bool replace) {
  const std::optional<std::string_view> source = below(from);
  // to is checked only when from passed, so the error number comes from the first path that fails.
  const std::optional<std::string_view> target = source ? below(to) : std::nullopt;
  if (!target) return false;
  if (m_folder.rename(*source, *target, replace)) return true;
  setNyraErrorFromSystem();
  return false;
}

std::optional<uint32_t> NyraLocalFiles::attributes(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return std::nullopt;
  return m_folder.attributes(*relative);
}

int NyraLocalFiles::removeEmptyFolderTree(const char* folder) {
  const std::optional<std::string_view> relative = below(folder);
  // A path outside the root gives -1 with below's error number, while a folder that cannot be
  // listed gives 0.
  if (!relative) return -1;
  return removeTree(folder, *relative);
}

// The names come from a listing of the folder's path; every step taken on
// them goes through the confined root, so a folder swapped for a link meanwhile
// is neither entered nor removed.
int NyraLocalFiles::removeTree(const std::string& folder, std::string_view relative) {
  FolderListing* listing = FolderListing::open(folder.c_str());
  if (listing == nullptr) return 0;
  const bool endsWithSeparator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  bool empty = true;
  int failure = 0;
  int failureError = 0;
  while (const FolderListingEntry* entry = FolderListing::next(listing)) {
    if (entry->name == "." || entry->name == "..") continue;
    // The same entry relative to the root: relative "a" and entry "b" give "a\b"; at the top, an
    // empty relative gives "b".
    const std::string childRelative =
        std::string(relative) + (relative.empty() ? "" : "\\") + entry->name;
    const std::optional<uint32_t> attributes = m_folder.attributes(childRelative);
    if (attributes && (*attributes & os::kAttributeFolder)) {
      // The child's full path is used for its listing, its relative path for checks and removal.
      failure = removeTree(folder + (endsWithSeparator ? "" : "\\") + entry->name, childRelative);
      if (failure != 0) {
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
  // A file directly in this folder keeps it. Subfolders count only through their own removal.
  if (!empty) return 0;
  if (m_folder.removeFolder(relative)) return 0;
  setNyraErrorNumber(NyraError::kFolderNotEmpty);
  return -1;
}
