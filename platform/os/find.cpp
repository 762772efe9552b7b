/*
 * Emulates Windows-style directory search: findFirst splits a pattern into folder and name parts,
 * reads the whole folder at once, and keeps the entries matchWildcard accepts as FindRecords. The
 * records are sorted with "." and ".." first, then by byte order of name. findFirst returns the
 * first of them, and findNext hands out the rest in order from m_next. Symbolic links to folders,
 * devices, pipes and sockets never become records.
 */
#include "platform/os/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace os {

namespace {

// `folder` ends with '/' here, so plain concatenation gives the full path.
std::optional<FindRecord> makeRecord(const std::string& folder, const char* name) {
  std::string path = folder + name;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    // Links to folders would let a recursive walk loop or leave the tree.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  }
  FindRecord record;
  record.name = name;
  if (S_ISDIR(st.st_mode)) {
    record.attributes = kAttributeFolder;
  } else if (S_ISREG(st.st_mode)) {
    record.attributes = kAttributeFile;
    record.size = static_cast<uint64_t>(st.st_size);
  } else {
    return std::nullopt;  // devices, pipes and sockets are no files to the system
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) record.attributes |= kAttributeReadOnly;
  // st_ctim is the status-change time, not a creation time, and only whole seconds are kept.
  record.createTime = st.st_ctim.tv_sec;
  record.accessTime = st.st_atim.tv_sec;
  record.writeTime = st.st_mtim.tv_sec;
  return record;
}

bool isDotEntry(const std::string& name) {
  return name == "." || name == "..";
}

}  // namespace

bool matchWildcard(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return false;
  // A pattern ending in ".*" also matches names without a dot: "*.*" matches "readme". A trailing
  // '.' matches only dotless names: "abc." matches "abc".
  if (equalNoCase(pattern, name) || globMatchNoCase(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return globMatchNoCase(pattern.substr(0, pattern.size() - 2), name);
  if (pattern.size() >= 2 && pattern.back() == '.' && name.find('.') == std::string_view::npos)
    return globMatchNoCase(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

bool FileFinder::findFirst(std::string_view pattern, FindRecord& out) {
  close();
  size_t split = pattern.find_last_of("\\/");
  // A bare drive form such as "C:x*" splits after the colon.
  if (split == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') split = 1;
  std::string_view folderPart =
      split == std::string_view::npos ? std::string_view() : pattern.substr(0, split + 1);
  std::string_view namePattern =
      split == std::string_view::npos ? pattern : pattern.substr(split + 1);
  if (namePattern.empty()) return false;
  std::optional<std::string> folder =
      folderPart.empty() ? std::optional<std::string>("./") : nativePath(folderPart);
  if (!folder) return false;
  if (folder->back() != '/') *folder += '/';
  DIR* dir = opendir(folder->c_str());
  if (!dir) return false;
  while (dirent* entry = readdir(dir)) {
    if (!matchWildcard(namePattern, entry->d_name)) continue;
    if (std::optional<FindRecord> record = makeRecord(*folder, entry->d_name))
      m_records.push_back(std::move(*record));
  }
  closedir(dir);
  std::sort(m_records.begin(), m_records.end(), [](const FindRecord& a, const FindRecord& b) {
    bool dotA = isDotEntry(a.name), dotB = isDotEntry(b.name);
    // Dot entries sort before all others; among themselves byte order puts "." before "..".
    if (dotA != dotB) return dotA;
    return a.name < b.name;
  });
  // Returns false when no entry matched.
  return findNext(out);
}

bool FileFinder::findNext(FindRecord& out) {
  if (m_next >= m_records.size()) return false;
  out = m_records[m_next++];
  return true;
}

void FileFinder::close() {
  m_records.clear();
  m_next = 0;
}

}  // namespace os
