/*
 * Builds a case-insensitive tree of folders and files from a list of entry names and answers
 * listing queries on it. The constructor passes every name to add. add walks the name's components
 * from the root, creating missing folder nodes, then files the part after the last separator under
 * the last folder. child and lookup share one open-addressing table keyed by parent, kind and
 * folded text, and grow doubles that table when it fills. A listing resolves its folder with
 * findFolder, then walks that folder's newest-first sibling chain in reverse.
 */
#include "update/zipman/zipfolderindex.h"

#include "platform/os/text.h"
#include "update/zipman/zipnames.h"

namespace {

// The table size must stay a power of two because lookup masks with size - 1; grow only ever
// doubles it.
constexpr size_t kFirstSlots = 64;

// The components of a name: the pieces between runs of separators. A name
// that starts with a separator is another name than the one without it, so
// a leading run stands for an empty first component.
template <typename Each>
void forEachComponent(std::string_view name, Each each) {
  // For "/x" this yields an empty component at 0, so "/x" and "x" end up in different folders.
  if (!name.empty() && isZipSeparator(name[0])) each(0, 0);
  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && isZipSeparator(name[i])) ++i;
    const size_t start = i;
    while (i < name.size() && !isZipSeparator(name[i])) ++i;
    // Separator runs produce no component: "a//b\" gives only (0,1) and (3,1).
    if (i > start) each(start, i - start);
  }
}

}  // namespace

ZipFolderIndex::ZipFolderIndex(std::vector<std::string_view> names) : m_names(std::move(names)) {
  // Node 0 is the root, with an empty span and no parent, siblings or children yet.
  m_folders.push_back(Folder{Span{0, 0, 0}, kNone, kNone, kNone, kNone});
  m_slots.assign(kFirstSlots, kNone);
  for (uint32_t name = 0; name < m_names.size(); ++name) add(name);
}

void ZipFolderIndex::add(uint32_t name) {
  const std::string_view text = m_names[name];
  // Where the file name starts: after the last separator. A name ending in a
  // separator is a folder entry and lists no file.
  size_t fileStart = text.size();
  while (fileStart > 0 && !isZipSeparator(text[fileStart - 1])) --fileStart;
  // For "a/b/c.txt" fileStart is 4, so folders a and b are found or made under the root and c.txt
  // is filed under b. For "a/b/" the walk stops at b.
  uint32_t folder = 0;
  forEachComponent(text.substr(0, fileStart), [&](size_t start, size_t length) {
    const Span span{name, uint16_t(start), uint16_t(length)};
    folder = child(folder, text.substr(start, length), false, &span);
  });
  if (fileStart < text.size()) {
    const Span span{name, uint16_t(fileStart), uint16_t(text.size() - fileStart)};
    child(folder, text.substr(fileStart), true, &span);
  }
}

std::string_view ZipFolderIndex::text(const Span& span) const {
  return m_names[span.name].substr(span.start, span.length);
}

uint32_t ZipFolderIndex::parentOf(uint32_t id) const {
  return id & kFileBit ? m_files[id & ~kFileBit].folder : m_folders[id].parent;
}

std::string_view ZipFolderIndex::nameOf(uint32_t id) const {
  return id & kFileBit ? text(m_files[id & ~kFileBit].name) : text(m_folders[id].component);
}

uint64_t ZipFolderIndex::hash(uint32_t parent, bool isFile, std::string_view text) {
  // The parent id and kind seed the hash, so one name in different folders, or a file and a folder
  // of one name, spread apart. Each byte is folded to lower case to agree with equalNoCase.
  uint64_t h = 14695981039346656037ull ^ (uint64_t(parent) << 1 | (isFile ? 1 : 0));
  for (const char c : text) h = (h ^ uint8_t(os::asciiLower(c))) * 1099511628211ull;
  // Mixes the high bits into the low ones, which are all the mask keeps.
  return h ^ (h >> 29);
}

uint32_t ZipFolderIndex::lookup(uint32_t parent, std::string_view text, bool isFile,
                                size_t& slot) const {
  const size_t mask = m_slots.size() - 1;
  // Linear probing. The loop always ends, because grow keeps the table from filling. On a miss,
  // slot is left at the first empty place of the run.
  for (slot = hash(parent, isFile, text) & mask;; slot = (slot + 1) & mask) {
    const uint32_t id = m_slots[slot];
    if (id == kNone) return kNone;
    if (bool(id & kFileBit) == isFile && parentOf(id) == parent &&
        os::equalNoCase(nameOf(id), text))
      return id;
  }
}

void ZipFolderIndex::grow() {
  std::vector<uint32_t> old(m_slots.size() * 2, kNone);
  old.swap(m_slots);
  const size_t mask = m_slots.size() - 1;
  for (const uint32_t id : old) {
    if (id == kNone) continue;
    // Each id is rehashed from its stored span and parent, because the table keeps no hashes.
    size_t slot = hash(parentOf(id), id & kFileBit, nameOf(id)) & mask;
    while (m_slots[slot] != kNone) slot = (slot + 1) & mask;
    m_slots[slot] = id;
  }
}

uint32_t ZipFolderIndex::child(uint32_t parent, std::string_view text, bool isFile,
                               const Span* span) {
  size_t slot;
  const uint32_t found = lookup(parent, text, isFile, slot);
  // A found id loses its file bit; with no span a miss stays kNone. Otherwise the new id goes into
  // the empty slot that lookup left.
  if (found != kNone || !span) return found == kNone ? kNone : found & ~kFileBit;
  uint32_t index;
  if (isFile) {
    index = uint32_t(m_files.size());
    // New children go to the head of the parent's chain, which is why listings walk it in reverse.
    m_files.push_back(File{*span, parent, m_folders[parent].newestFile});
    m_folders[parent].newestFile = index;
    m_slots[slot] = index | kFileBit;
  } else {
    index = uint32_t(m_folders.size());
    m_folders.push_back(Folder{*span, parent, kNone, kNone, m_folders[parent].newestFolder});
    m_folders[parent].newestFolder = index;
    m_slots[slot] = index;
  }
  // Keeps the table at most 70 % full. With 64 slots, the 45th entry gives 450 > 448 and doubles
  // the table to 128.
  if (++m_used * 10 > m_slots.size() * 7) grow();
  return index;
}

uint32_t ZipFolderIndex::findFolder(std::string_view folder) const {
  uint32_t current = 0;
  forEachComponent(folder, [&](size_t start, size_t length) {
    size_t slot;
    // After one missing component current stays kNone. An empty name has no components and yields
    // the root.
    if (current != kNone) current = lookup(current, folder.substr(start, length), false, slot);
  });
  return current;
}

void ZipFolderIndex::visitNewestLast(const std::vector<std::string_view>& newestFirst,
                                     const Visit& visit) {
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) visit(*it);
}

bool ZipFolderIndex::files(std::string_view folder, const Visit& visit) const {
  const uint32_t id = findFolder(folder);
  if (id == kNone) return false;
  std::vector<std::string_view> names;
  // Collected first because the chain runs newest first and must be visited oldest first.
  for (uint32_t f = m_folders[id].newestFile; f != kNone; f = m_files[f].olderSibling)
    names.push_back(text(m_files[f].name));
  visitNewestLast(names, visit);
  return true;
}

bool ZipFolderIndex::folders(std::string_view folder, const Visit& visit) const {
  const uint32_t id = findFolder(folder);
  if (id == kNone) return false;
  std::vector<std::string_view> names;
  for (uint32_t f = m_folders[id].newestFolder; f != kNone; f = m_folders[f].olderSibling)
    names.push_back(text(m_folders[f].component));
  visitNewestLast(names, visit);
  return true;
}
