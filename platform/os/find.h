#pragma once
// Directory listings in the manner of the C runtime's find-first/find-next: a
// folder plus a wildcard pattern in Windows form, records with Windows attribute
// bits and 64-bit times.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeFolder = 0x10;
constexpr uint32_t kAttributeFile = 0x20;  // "archive": set on every plain file

struct FindRecord {
  std::string name;         // as on disk
  uint32_t attributes = 0;  // kAttribute* bits
  uint64_t size = 0;        // 0 for folders
  int64_t createTime = 0;   // seconds since 1970 (the status-change time on Linux)
  int64_t accessTime = 0;
  int64_t writeTime = 0;
};

// Windows wildcard rules, without regard to case: '*' any run of characters, '?'
// one character, "*.*" matches every name (also names without a dot), a pattern
// ending in ".*" also matches the name without that extension, a pattern ending
// in '.' matches only names without a dot. An empty pattern matches nothing.
// Linear in time: no pattern makes it backtrack without bound.
bool matchWildcard(std::string_view pattern, std::string_view name);

// A listing of the folder of `pattern` (its part before the last separator,
// resolved like nativePath) filtered by the last component. The whole listing is
// taken at findFirst and handed out sorted by name in byte order, "." and ".."
// first. Symbolic links to folders are left out, so a caller walking the tree
// recursively never follows a link (no loops, no leaving the tree); links to files
// are listed with the file's data; dangling links are left out.
class FileFinder {
 public:
  // False (and nothing to hand out) when the folder cannot be read or nothing
  // matches.
  bool findFirst(std::string_view pattern, FindRecord& out);
  bool findNext(FindRecord& out);
  void close();

 private:
  std::vector<FindRecord> m_records;
  size_t m_next = 0;
};

}  // namespace os
