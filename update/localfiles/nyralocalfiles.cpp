#include "update/localfiles/nyralocalfiles.h"

#include "platform/os/find.h"
#include "update/localfiles/nyrafilestream.h"
#include "update/localfiles/nyrafolders.h"
#include "update/nyraerrors.h"

NyraLocalFiles::NyraLocalFiles(std::string localRoot) : m_root(std::move(localRoot)) {
  if (m_root == ".\\") m_root.clear();
}

std::optional<std::string_view> NyraLocalFiles::below(const char* path) {
  const std::string_view full = path ? path : "";
  if (full.compare(0, m_root.size(), m_root) != 0) {
    setNyraErrorNumber(NyraError::kInvalid);
    return std::nullopt;
  }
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
    const std::string childRelative =
        std::string(relative) + (relative.empty() ? "" : "\\") + entry->name;
    const std::optional<uint32_t> attributes = m_folder.attributes(childRelative);
    if (attributes && (*attributes & os::kAttributeFolder)) {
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
  if (!empty) return 0;
  if (m_folder.removeFolder(relative)) return 0;
  setNyraErrorNumber(NyraError::kFolderNotEmpty);
  return -1;
}

bool NyraLocalFiles::exists(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  return relative && m_folder.exists(*relative);
}

bool NyraLocalFiles::copyFile(const char* from, const char* to) {
  const std::optional<std::string_view> source = below(from);
  const std::optional<std::string_view> target = source ? below(to) : std::nullopt;
  if (!target) return false;
  os::File in;
  os::File out;
  if (!m_folder.openFile(*source, os::OpenMode::Read, in) ||
      !m_folder.createParentFolders(*target) ||
      !m_folder.openFile(*target, os::OpenMode::CreateAlways, out)) {
    setNyraErrorFromSystem();
    return false;
  }
  char buffer[16384];
  for (;;) {
    const int64_t got = in.read(buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 || !out.write(buffer, size_t(got))) {
      setNyraErrorFromSystem();
      return false;
    }
  }
  if (out.close()) return true;
  setNyraErrorFromSystem();
  return false;
}

bool NyraLocalFiles::writeDurably(const char* path, std::string_view bytes) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return false;
  const std::string temporary = std::string(*relative) + ".new";
  os::File file;
  const bool written = m_folder.createParentFolders(temporary) &&
                       m_folder.openFile(temporary, os::OpenMode::CreateAlways, file) &&
                       file.write(bytes.data(), bytes.size()) && file.sync() && file.close() &&
                       m_folder.rename(temporary, *relative, true);
  if (written) {
    const size_t split = relative->find_last_of("\\/");
    m_folder.syncFolder(split == std::string_view::npos ? std::string_view()
                                                        : relative->substr(0, split));
    return true;
  }
  setNyraErrorFromSystem();
  m_folder.removeFile(temporary);
  return false;
}

std::optional<std::string> NyraLocalFiles::readFile(const char* path, size_t maxSize) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return std::nullopt;
  os::File file;
  if (!m_folder.openFile(*relative, os::OpenMode::Read, file)) {
    setNyraErrorFromSystem();
    return std::nullopt;
  }
  const int64_t size = file.size();
  if (size < 0 || uint64_t(size) > maxSize) {
    setNyraErrorNumber(NyraError::kInvalid);
    return std::nullopt;
  }
  std::string text(size_t(size), '\0');
  if (!file.readExact(text.data(), text.size())) {
    setNyraErrorFromSystem();
    return std::nullopt;
  }
  return text;
}

bool NyraLocalFiles::removeEmptyFolder(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  return relative && m_folder.removeFolder(*relative);
}

int NyraLocalFiles::removeFolderWithContents(const char* folder) {
  const std::optional<std::string_view> relative = below(folder);
  if (!relative) return -1;
  if (!m_folder.exists(*relative)) return 0;
  return removeAll(folder, *relative);
}

int NyraLocalFiles::removeAll(const std::string& folder, std::string_view relative) {
  FolderListing* listing = FolderListing::open(folder.c_str());
  if (listing == nullptr) return 0;
  const bool endsWithSeparator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  int failure = 0;
  while (const FolderListingEntry* entry = FolderListing::next(listing)) {
    if (entry->name == "." || entry->name == "..") continue;
    const std::string childRelative = std::string(relative) + "\\" + entry->name;
    const std::optional<uint32_t> attributes = m_folder.attributes(childRelative);
    if (attributes && (*attributes & os::kAttributeFolder)) {
      if (removeAll(folder + (endsWithSeparator ? "" : "\\") + entry->name, childRelative) != 0)
        failure = -1;
    } else if (!m_folder.removeFile(childRelative)) {
      failure = -1;
    }
  }
  FolderListing::close(listing);
  if (failure == 0 && m_folder.removeFolder(relative)) return 0;
  setNyraErrorFromSystem();
  return -1;
}
