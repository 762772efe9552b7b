#pragma once
// The names of one mounted archive in hash tables keyed by folder and name, built
// once at mount time, so finding a path costs one probe per component however
// many entries a folder holds. A name's hash depends only on its text, so a search
// of every mounted archive folds and hashes the path once.
#include "gamefs/qovadirectory.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// One path component, folded to lower case, with its hash.
struct QovaName {
  std::string_view folded;
  uint64_t hash = 0;
};

// A backslash-separated relative path split into folded components. A path that
// no archive can hold (longer than 259 characters, or with an empty component)
// has no components and IsValid() false.
class QovaPathKey {
 public:
  static constexpr size_t kMaxPathLength = 259;

  explicit QovaPathKey(std::string_view path);
  QovaPathKey(const QovaPathKey&) = delete;
  QovaPathKey& operator=(const QovaPathKey&) = delete;

  bool IsValid() const { return m_count > 0; }
  // All components but the last name folders; the last names a file.
  std::span<const QovaName> Folders() const { return {m_components, m_count - 1}; }
  const QovaName& Last() const { return m_components[m_count - 1]; }

 private:
  char m_folded[kMaxPathLength + 1];
  // Every component holds at least one character and a separator follows all
  // but the last, so 130 of them fill 259 characters.
  QovaName m_components[(kMaxPathLength + 1) / 2];
  size_t m_count = 0;
};

QovaName MakeQovaName(std::string_view folded);

class QovaNameIndex {
 public:
  // Indexes every folder of the tree, which must not change or move afterwards.
  // Among names that are equal without regard to case, the first in stored order
  // is found, as a walk through the folders would find it.
  void Build(const QovaFolder& root);

  const QovaFolder* FindFolder(const QovaFolder& parent, const QovaName& name) const;
  const QovaEntry* FindFile(const QovaFolder& parent, const QovaName& name) const;

 private:
  template <typename Node>
  class Table {
   public:
    void Reserve(size_t count);
    // Keeps the node unless the parent already holds one of that name.
    void Insert(const QovaFolder& parent, const Node& node);
    const Node* Find(const QovaFolder& parent, const QovaName& name) const;

   private:
    struct Slot {
      const QovaFolder* parent = nullptr;
      const Node* node = nullptr;  // null: empty
      uint64_t hash = 0;
    };
    std::vector<Slot> m_slots;
  };

  Table<QovaFolder> m_folders;
  Table<QovaEntry> m_files;
};
