#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// The folders of one archive as a tree. Every folder is kept once, as its
// last component (a piece of the first entry name that holds it) under its
// parent, and every file as the last piece of its name under its folder: a
// name of many levels costs one small node per level and never a copy of its
// prefix, so the index stays proportional to the names however they nest.
// Folders and files are found without regard to case or to the kind and
// number of separators, and listed in the order they were first seen.
class ZipFolderIndex {
 public:
  using Visit = std::function<void(std::string_view)>;

  // Indexes the folder of every name, in order. The names must outlive the
  // index.
  explicit ZipFolderIndex(std::vector<std::string_view> names);
  ZipFolderIndex(const ZipFolderIndex&) = delete;
  ZipFolderIndex& operator=(const ZipFolderIndex&) = delete;

  // The files directly in a folder and its sub-folders, each once, spelled as
  // first seen; false when the archive has no such folder. The root is "".
  bool files(std::string_view folder, const Visit& visit) const;
  bool folders(std::string_view folder, const Visit& visit) const;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kFileBit = 0x80000000u;  // tells file ids from folder ids

  // A piece of one of the names.
  struct Span {
    uint32_t name;
    uint16_t start;
    uint16_t length;
  };
  // Children are linked newest first; listings put them back in order.
  struct Folder {
    Span component;
    uint32_t parent;
    uint32_t newestFolder;
    uint32_t newestFile;
    uint32_t olderSibling;
  };
  struct File {
    Span name;
    uint32_t folder;
    uint32_t olderSibling;
  };

  void add(uint32_t name);
  // The folder, or the file when isFile, named by text under parent; with
  // span given, it is added when missing. kNone when missing.
  uint32_t child(uint32_t parent, std::string_view text, bool isFile, const Span* span);
  uint32_t findFolder(std::string_view folder) const;
  std::string_view text(const Span& span) const;
  uint32_t parentOf(uint32_t id) const;
  std::string_view nameOf(uint32_t id) const;
  static uint64_t hash(uint32_t parent, bool isFile, std::string_view text);
  uint32_t lookup(uint32_t parent, std::string_view text, bool isFile, size_t& slot) const;
  void grow();
  static void visitNewestLast(const std::vector<std::string_view>& newestFirst, const Visit& visit);

  std::vector<std::string_view> m_names;
  std::vector<Folder> m_folders;  // [0] is the root
  std::vector<File> m_files;
  // Open addressing over folder and file ids, keyed by parent, kind and the
  // name folded to lower case; at most 70 % full.
  std::vector<uint32_t> m_slots;
  size_t m_used = 0;
};
