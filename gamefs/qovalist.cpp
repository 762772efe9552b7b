// Counting, listing and sorting conveniences over FindFirst.
#include "gamefs/qovafilesystem.h"

#include "engine/gameapp.h"
#include "gamefs/qovabundle.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using FindFunction = QovaFindHandle* (*)(const char*, QovaFindRecord&);

// Disk listings include the "." and ".." entries, which the counts and lists skip.
bool isDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool isFolder(const QovaFindRecord& record) {
  return record.attrib & QovaFindRecord::kAttributeFolder;
}

// Calls visit for every record of the listing.
template <typename Visit>
void forEachRecord(FindFunction find, const char* pattern, Visit visit) {
  QovaFindRecord record;
  // On a null handle nothing is visited; otherwise the first record is already filled, and
  // FindNext gives the rest until it returns -1.
  QovaFindHandle* handle = find(pattern, record);
  if (!handle) return;
  do visit(record);
  while (QovaFileSystem::FindNext(handle, record) == 0);
  QovaFileSystem::FindClose(handle);
}

// With foldersOnly set, only folders count; otherwise files and folders both do.
int32_t countFiles(FindFunction find, const char* pattern, bool foldersOnly) {
  int32_t count = 0;
  forEachRecord(find, pattern, [&](const QovaFindRecord& record) {
    if (!isDotName(record.name) && (!foldersOnly || isFolder(record))) ++count;
  });
  return count;
}

void listFiles(FindFunction find, const char* pattern, std::vector<RefString>& names) {
  forEachRecord(find, pattern, [&](const QovaFindRecord& record) {
    if (!isDotName(record.name) && !isFolder(record)) names.emplace_back(record.name);
  });
}

// The pattern's folder part, up to and including its last backslash.
std::string folderOf(const char* pattern) {
  // "maps\\*.map" gives "maps\\"; a pattern without a backslash gives an empty string.
  const char* slash = std::strrchr(pattern, '\\');
  return slash ? std::string(pattern, size_t(slash - pattern + 1)) : std::string();
}

// A NUL-terminated entry list with room for the final NUL kept free.
class EntryWriter {
 public:
  EntryWriter(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
  // Two bytes beyond the text: the entry's own NUL and the list's final NUL. With capacity 10, an
  // 8-character name fits when nothing is used yet, leaving byte 9 for finish. A null buffer takes
  // everything and stores nothing, so the sizes list is optional.
  bool fits(size_t length) const { return !m_buffer || m_used + length + 2 <= m_capacity; }
  void add(const std::string& text) {
    if (!m_buffer) return;
    std::memcpy(m_buffer + m_used, text.c_str(), text.size() + 1);
    m_used += text.size() + 1;
  }
  void finish() {
    if (m_buffer && m_used < m_capacity) m_buffer[m_used] = '\0';
  }

 private:
  char* m_buffer;
  size_t m_capacity;
  size_t m_used = 0;
};

int32_t listDirectory(FindFunction find, const char* pattern, char* names, size_t capacity,
                      char* sizes, size_t sizesCapacity, bool withFolders, bool stripExtensions,
                      int32_t sortMode) {
  if (!names || capacity == 0 || !pattern) return 0;
  EntryWriter nameWriter(names, capacity);
  EntryWriter sizeWriter(sizes, sizesCapacity);
  std::vector<int64_t> keys;  // write times of files, 0 for folders
  bool full = false;
  const auto add = [&](const std::string& name, const std::string& size, int64_t key) {
    // Once one entry does not fit, full stays set, so a later, shorter entry cannot be stored
    // after a gap. Names, sizes and keys stay in step.
    full = full || !nameWriter.fits(name.size()) || !sizeWriter.fits(size.size());
    if (full) return;  // the buffers are full: the rest is left out
    nameWriter.add(name);
    sizeWriter.add(size);
    keys.push_back(key);
  };
  const std::string folder = folderOf(pattern);
  // Folders of the pattern's own folder, named without a dot as "*." selects them
  // on disk; listing "*" and filtering lets archive folders, which the archive
  // matcher never gives for "*.", show as well.
  if (withFolders)
    forEachRecord(find, (folder + "*").c_str(), [&](const QovaFindRecord& record) {
      // Folders are stored as "\\name" with size "<DIR>" and key 0, the form SortNameList uses to
      // put them first.
      if (isFolder(record) && !std::strchr(record.name, '.'))
        add(std::string("\\") + record.name, "<DIR>", 0);
    });
  forEachRecord(find, pattern, [&](const QovaFindRecord& record) {
    // Names beginning with a dot are skipped along with folders.
    if (isFolder(record) || record.name[0] == '.') return;
    std::string name = record.name;
    // The length of the file listed, inside the pattern's folder.
    const int32_t length = QovaFileSystem::GetFileLengthPackaged((folder + name).c_str());
    // rfind gives npos when there is no dot, and min then keeps the whole name; "a.b.txt" becomes
    // "a.b".
    if (stripExtensions) name = name.substr(0, std::min(name.size(), name.rfind('.')));
    add(name, std::to_string(length), record.timeWrite);
  });
  nameWriter.finish();
  sizeWriter.finish();
  const int32_t count = int32_t(keys.size());
  // Mode 1 sorts by write time, mode 2 by name; any other mode keeps the listing's own order.
  if (sortMode == 1 || sortMode == 2)
    QovaFileSystem::SortNameList(names, sizes, sortMode == 1 ? keys.data() : nullptr, count);
  return count;
}

// The count strings of a buffer, each ended by a NUL or a line feed.
std::vector<std::string> splitEntries(const char* buffer, int32_t count) {
  std::vector<std::string> entries;
  entries.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const char* at = GameApp::GetNthString(buffer, i);
    // An entry ends at a line feed as well as at its NUL.
    entries.emplace_back(at, std::strcspn(at, "\n"));
  }
  return entries;
}

void writeEntries(char* buffer, const std::vector<std::string>& entries,
                  const std::vector<size_t>& order) {
  // Rewrites the same entries in a new order, so the total length, and therefore the buffer's
  // capacity, is unchanged.
  for (size_t index : order) {
    std::memcpy(buffer, entries[index].c_str(), entries[index].size() + 1);
    buffer += entries[index].size() + 1;
  }
}

}  // namespace

int32_t QovaFileSystem::CountFiles(const char* pattern, bool foldersOnly) {
  // FindFirst lists only verified archives while a key file is set; the All variants always
  // include the disk and override folder.
  return countFiles(FindFirst, pattern, foldersOnly);
}

int32_t QovaFileSystem::CountFilesAll(const char* pattern, bool foldersOnly) {
  return countFiles(FindFirstAll, pattern, foldersOnly);
}

void QovaFileSystem::ListFiles(const char* pattern, std::vector<RefString>& names) {
  listFiles(FindFirst, pattern, names);
}

void QovaFileSystem::ListFilesAll(const char* pattern, std::vector<RefString>& names) {
  listFiles(FindFirstAll, pattern, names);
}

void QovaFileSystem::ListFilesRecursive(const char* folder, const char* pattern,
                                        std::vector<RefString>& paths) {
  if (!folder || !pattern) return;
  const std::string base = std::string(folder) + "\\";
  // Every subfolder is entered whatever its name; the pattern filters only file names, and paths
  // are built as folder\\sub\\name.
  forEachRecord(FindFirst, (base + "*").c_str(), [&](const QovaFindRecord& record) {
    if (isDotName(record.name)) return;
    const std::string path = base + record.name;
    if (isFolder(record))
      ListFilesRecursive(path.c_str(), pattern, paths);
    else if (MatchWildcard(record.name, pattern))
      paths.emplace_back(path.c_str());
  });
}

int32_t QovaFileSystem::ListDirectory(const char* pattern, char* names, size_t capacity,
                                      char* sizes, size_t sizesCapacity, bool withFolders,
                                      bool stripExtensions, int32_t sortMode) {
  return listDirectory(FindFirst, pattern, names, capacity, sizes, sizesCapacity, withFolders,
                       stripExtensions, sortMode);
}

int32_t QovaFileSystem::ListDirectoryAll(const char* pattern, char* names, size_t capacity,
                                         char* sizes, size_t sizesCapacity, bool withFolders,
                                         bool stripExtensions, int32_t sortMode) {
  return listDirectory(FindFirstAll, pattern, names, capacity, sizes, sizesCapacity, withFolders,
                       stripExtensions, sortMode);
}

void QovaFileSystem::SortNameList(char* names, char* second, int64_t* keys, int32_t count) {
  if (!names || count <= 1) return;
  const std::vector<std::string> entries = splitEntries(names, count);
  const std::vector<std::string> seconds =
      second ? splitEntries(second, count) : std::vector<std::string>();
  std::vector<size_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // Folders ("\name") first; within each group a stable sort, which gives the
  // order that repeated neighbour swaps of a greater first entry give.
  const auto isFolderEntry = [&](size_t i) { return entries[i][0] == '\\'; };
  // Entries that start with a backslash are folders and come before every file, keeping their
  // relative order.
  const auto middle = std::stable_partition(order.begin(), order.end(), isFolderEntry);
  const auto less = [&](size_t a, size_t b) {
    // With keys, entries sort by ascending write time; without them, by name compared without
    // regard to case.
    if (keys) return keys[a] < keys[b];
    return os::compareNoCase(entries[a], entries[b]) < 0;
  };
  std::stable_sort(order.begin(), middle, less);
  std::stable_sort(middle, order.end(), less);

  writeEntries(names, entries, order);
  if (second) writeEntries(second, seconds, order);
  if (keys) {
    // The keys are reordered to follow their entries, so keys[i] stays the key of the i-th entry.
    const std::vector<int64_t> oldKeys(keys, keys + count);
    for (size_t i = 0; i < order.size(); ++i) keys[i] = oldKeys[order[i]];
  }
}
