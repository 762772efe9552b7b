/*
 * Carries out an update's file operations below one local root through a confined folder. Each
 * public method first cuts the root off with below(), which also opens the folder on first use,
 * then calls the matching ConfinedFolder operation on the relative part and turns a failure into
 * the error number. Folder trees come from a breadth-first list built by listTree and are taken
 * apart from its end, so children go before their parents. syncFiles and syncFolders make changes
 * durable and fall back to syncFileSystems once more than kFewToSync items are involved.
 */
#include "update/localfiles/nyralocalfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/os/find.h"
#include "update/localfiles/nyrafilestream.h"
#include "update/nyraerrors.h"

namespace {

// Up to this many files or names are synced one by one; more, by syncing
// their whole file system once: a flush of the disk's cache costs about as
// much for one file as for all of them.
constexpr size_t kFewToSync = 16;

std::string_view parentOf(std::string_view path) {
  // Either separator splits. Example: "a\b/c" gives "a\b", and a bare "c" gives "", the root
  // itself.
  const size_t split = path.find_last_of("\\/");
  return path.substr(0, split == std::string_view::npos ? 0 : split);
}

}  // namespace

NyraLocalFiles::NyraLocalFiles(std::string localRoot, os::ConfinedFolder::LastName lastName)
    : m_root(std::move(localRoot)) {
  // ".\" is stored as "", so that root() and spelledOnDisk report the current folder as an empty
  // prefix.
  if (m_root == ".\\") m_root.clear();
  m_folder.resolveLastName(lastName);
}

std::optional<std::string_view> NyraLocalFiles::below(const char* path) {
  const std::string_view full = path ? path : "";
  // The prefix is compared byte for byte. Example: root "game\" and path "game\_xfer\a" leave
  // "_xfer\a". A null path is taken as "", which passes only when the root is empty.
  if (full.compare(0, m_root.size(), m_root) != 0) {
    setNyraErrorNumber(NyraError::kInvalid);
    return std::nullopt;
  }
  // The folder opens on the first path and then stays open; a failed open is tried again on the
  // next call.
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
  // The target is resolved only once the source is, so a bad source keeps its own error number.
  const std::optional<std::string_view> target = source ? below(to) : std::nullopt;
  if (!target) return false;
  if (m_folder.rename(*source, *target, replace)) return true;
  setNyraErrorFromSystem();
  return false;
}

bool NyraLocalFiles::link(const char* from, const char* to) {
  const std::optional<std::string_view> source = below(from);
  const std::optional<std::string_view> target = source ? below(to) : std::nullopt;
  if (!target) return false;
  if (m_folder.link(*source, *target)) return true;
  setNyraErrorFromSystem();
  return false;
}

std::optional<uint32_t> NyraLocalFiles::attributes(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return std::nullopt;
  const std::optional<uint32_t> found = m_folder.attributes(*relative);
  if (!found) setNyraErrorFromSystem();
  return found;
}

int NyraLocalFiles::removeEmptyFolderTree(const char* folder) {
  const std::optional<std::string_view> relative = below(folder);
  if (!relative) return -1;
  // A folder that holds files stays, and so does one that cannot be listed;
  // the folder above such a one then cannot go either.
  const std::vector<ListedFolder> tree = listTree(std::string(*relative));
  // i runs from size-1 down to 0 without wrapping. Children always stand after their parents, so
  // each folder's removal is tried before its parent's.
  for (size_t i = tree.size(); i-- > 0;) {
    if (!tree[i].listed || !tree[i].others.empty()) continue;
    // The first removal that fails ends the walk with kFolderNotEmpty, whatever the system's
    // reason was; folders already removed stay removed.
    if (!m_folder.removeFolder(tree[i].path)) {
      setNyraErrorNumber(NyraError::kFolderNotEmpty);
      return -1;
    }
  }
  return 0;
}

std::vector<NyraLocalFiles::ListedFolder> NyraLocalFiles::listTree(const std::string& relative) {
  std::vector<ListedFolder> tree{{relative, 0, false, {}}};
  // The loop indexes by i rather than holding a reference, because push_back may reallocate tree
  // while the loop runs.
  for (size_t i = 0; i < tree.size(); ++i) {
    std::vector<os::ConfinedFolder::Entry> entries;
    // A folder that cannot be listed gets no children, so nothing below a link or an unreadable
    // folder is ever visited.
    tree[i].listed = m_folder.list(tree[i].path, entries);
    for (const os::ConfinedFolder::Entry& entry : entries) {
      // Example: folder "a" and entry "b" give "a\b"; at an empty top the name stands alone.
      std::string child = tree[i].path + (tree[i].path.empty() ? "" : "\\") + entry.name;
      // Only entries reported as folders are descended into; files and links alike go into others.
      if (entry.kind == os::ConfinedFolder::Kind::Folder)
        tree.push_back({std::move(child), i, false, {}});
      else
        tree[i].others.push_back(std::move(child));
    }
  }
  return tree;
}

NyraLocalFiles::Presence NyraLocalFiles::presence(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return Presence::Unknown;
  const Presence found = m_folder.presence(*relative);
  if (found == Presence::Unknown) setNyraErrorFromSystem();
  return found;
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
    // A read of 0 bytes is the end of the source, and the copy ends there.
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

std::optional<bool> NyraLocalFiles::sameContents(const char* a, const char* b) {
  const std::optional<std::string_view> first = below(a);
  const std::optional<std::string_view> second = first ? below(b) : std::nullopt;
  if (!second) return std::nullopt;
  os::File one;
  os::File other;
  int64_t sizes[2] = {-1, -1};
  // sizes are assigned inside the condition, after both opens succeed, so a file that cannot be
  // sized fails the comparison with the system's reason.
  if (!m_folder.openFile(*first, os::OpenMode::Read, one) ||
      !m_folder.openFile(*second, os::OpenMode::Read, other) || (sizes[0] = one.size()) < 0 ||
      (sizes[1] = other.size()) < 0) {
    setNyraErrorFromSystem();
    return std::nullopt;
  }
  if (sizes[0] != sizes[1]) return false;
  char left[16384];
  char right[sizeof left];
  for (;;) {
    const int64_t got = one.read(left, sizeof left);
    // The second file is read for exactly as many bytes as the first gave, which keeps the two in
    // step. A short read of the second counts as an error, not as a difference.
    if (got < 0 || !other.readExact(right, size_t(got))) {
      setNyraErrorFromSystem();
      return std::nullopt;
    }
    if (std::memcmp(left, right, size_t(got)) != 0) return false;
    // This is checked after memcmp: a read of 0 compares nothing, and since the sizes were equal
    // it means both files ended together.
    if (got == 0) return true;
  }
}

bool NyraLocalFiles::createEmptyFile(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return false;
  os::File file;
  if (m_folder.openFile(*relative, os::OpenMode::CreateAlways, file) && file.close()) return true;
  setNyraErrorFromSystem();
  return false;
}

bool NyraLocalFiles::writeFile(const char* path, std::string_view bytes) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return false;
  os::File file;
  // The file is opened ReadWrite rather than CreateAlways, so bytes past the written ones stay as
  // they were.
  if (m_folder.openFile(*relative, os::OpenMode::ReadWrite, file) &&
      file.write(bytes.data(), bytes.size()) && file.close())
    return true;
  setNyraErrorFromSystem();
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
  if (size < 0) {
    setNyraErrorFromSystem();
    return std::nullopt;
  }
  // The size is checked before any allocation, so an oversized file never asks for that much
  // memory; a maxSize of 0 admits only an empty file.
  if (uint64_t(size) > maxSize) {
    setNyraErrorNumber(EFBIG);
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
  if (!relative) return false;
  if (m_folder.removeFolder(*relative)) return true;
  setNyraErrorFromSystem();
  return false;
}

int NyraLocalFiles::removeFolderWithContents(const char* folder) {
  const std::optional<std::string_view> relative = below(folder);
  if (!relative) return -1;
  // A folder already missing counts as removed and returns 0. Unknown fails with -1 rather than
  // being taken for missing.
  const Presence found = m_folder.presence(*relative);
  if (found != Presence::There) {
    if (found == Presence::Missing) return 0;
    setNyraErrorFromSystem();
    return -1;
  }
  std::vector<ListedFolder> tree = listTree(std::string(*relative));
  // A link in a folder's place is not listed, and nothing below it is
  // removed; a folder goes only once everything it held went.
  for (ListedFolder& folder : tree)
    for (const std::string& other : folder.others)
      if (!m_folder.removeFile(other)) folder.listed = false;
  // A file that cannot be removed has already marked its folder unlisted. From the end, a folder
  // kept or failing to go marks its parent, so everything above it stays as well.
  for (size_t i = tree.size(); i-- > 0;) {
    if (tree[i].listed && m_folder.removeFolder(tree[i].path)) continue;
    tree[tree[i].parent].listed = false;
    // Only the top's failure fails the call. Example: if "t\b" holds a file that cannot go, b is
    // kept, t is marked unlisted, and the call returns -1. For the top, parent is 0, so the
    // marking touches itself just before this return.
    if (i == 0) {
      setNyraErrorFromSystem();
      return -1;
    }
  }
  return 0;
}

std::optional<std::string> NyraLocalFiles::linkText(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return std::nullopt;
  std::optional<std::string> text = m_folder.linkText(*relative);
  if (!text) setNyraErrorFromSystem();
  return text;
}

std::optional<std::string> NyraLocalFiles::spelledOnDisk(const char* path, size_t* existing) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return std::nullopt;
  std::optional<std::string> spelled = m_folder.spelledOnDisk(*relative, existing);
  if (!spelled) {
    setNyraErrorFromSystem();
    return std::nullopt;
  }
  // The confined folder spells only the part below the root, so the root is put back in front to
  // give a full path.
  return m_root + *spelled;
}

std::optional<os::ConfinedFolder::Status> NyraLocalFiles::status(const char* path) {
  const std::optional<std::string_view> relative = below(path);
  if (!relative) return std::nullopt;
  errno = 0;
  std::optional<os::ConfinedFolder::Status> found = m_folder.status(*relative);
  if (!found) setNyraErrorFromSystem();
  return found;
}

bool NyraLocalFiles::list(const char* folder, std::vector<os::ConfinedFolder::Entry>& entries) {
  const std::optional<std::string_view> relative = below(folder);
  if (!relative) return false;
  if (m_folder.list(*relative, entries)) return true;
  setNyraErrorFromSystem();
  return false;
}

bool NyraLocalFiles::syncFiles(const std::vector<std::string>& paths) {
  // Example: 17 paths take one sync per file system, while 16 or fewer are each opened and
  // fdatasync'd.
  if (paths.size() > kFewToSync) return syncFileSystems(paths);
  for (const std::string& path : paths) {
    const std::optional<std::string_view> relative = below(path.c_str());
    os::File file;
    if (!relative) return false;
    // fdatasync flushes the file's data and the metadata needed to read it back, which a read-only
    // open allows.
    if (!m_folder.openFile(*relative, os::OpenMode::Read, file) || ::fdatasync(file.fd()) != 0) {
      setNyraErrorFromSystem();
      return false;
    }
  }
  return true;
}

bool NyraLocalFiles::syncFolders(const std::vector<std::string>& paths) {
  std::vector<std::string_view> folders;
  // The keys are views into paths, which outlive this call, so they stay valid.
  std::unordered_set<std::string_view> seen;
  for (const std::string& path : paths) {
    const std::optional<std::string_view> relative = below(path.c_str());
    if (!relative) return false;
    std::string_view folder = parentOf(*relative);
    // Each parent folder is kept once, in the order first seen. Example: "a\x" and "a\y" give the
    // single folder "a".
    if (seen.insert(folder).second) folders.push_back(folder);
  }
  // Distinct folders are counted, not paths, so forty files in one folder make a single folder
  // sync.
  if (folders.size() > kFewToSync) return syncFileSystems(paths);
  for (std::string_view folder : folders) {
    // nearestFolderThere rewrites folder in place, so a folder that is gone is replaced by the
    // nearest folder above it that exists.
    if (!nearestFolderThere(folder) || !m_folder.syncFolder(folder)) {
      setNyraErrorFromSystem();
      return false;
    }
  }
  return true;
}

std::optional<os::ConfinedFolder::Status> NyraLocalFiles::nearestFolderThere(
    std::string_view& folder) {
  for (;;) {
    std::optional<os::ConfinedFolder::Status> found = m_folder.status(folder);
    // Only ENOENT moves one level up; success, any other error, or having looked at the root ""
    // ends the walk. Example: with "a\b\c" and "a\b" missing, the walk tries those two and then
    // returns the status of "a", with folder now "a".
    if (found || errno != ENOENT || folder.empty()) return found;
    folder = parentOf(folder);
  }
}

bool NyraLocalFiles::syncFileSystems(const std::vector<std::string>& paths) {
  std::unordered_set<std::string_view> seen;
  std::unordered_set<uint64_t> synced;
  for (const std::string& path : paths) {
    const std::optional<std::string_view> relative = below(path.c_str());
    if (!relative) return false;
    // A folder that is gone (its removal is what is to last) is on the file
    // system of the nearest one that is not.
    std::string_view folder = parentOf(*relative);
    // Paths that share a folder lead to a single look.
    if (!seen.insert(folder).second) continue;
    const std::optional<os::ConfinedFolder::Status> where = nearestFolderThere(folder);
    if (!where) {
      setNyraErrorFromSystem();
      return false;
    }
    // Folders on the same device share one file-system sync.
    if (!synced.insert(where->device).second) continue;
    if (!m_folder.syncFileSystem(folder)) {
      setNyraErrorFromSystem();
      return false;
    }
  }
  return true;
}
