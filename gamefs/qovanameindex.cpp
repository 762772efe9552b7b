#include "gamefs/qovanameindex.h"

#include "platform/os/text.h"

#include <bit>

namespace {

// FNV-1a over the folded bytes.
uint64_t hashNoCase(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(os::asciiLower(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

// The name's hash combined with its folder, mixed so that the low bits that pick
// a slot depend on every bit of both.
uint64_t slotHash(const QovaFolder& parent, uint64_t nameHash) {
  uint64_t hash = nameHash ^ (reinterpret_cast<uintptr_t>(&parent) * 0x9E3779B97F4A7C15ull);
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  return hash ^ (hash >> 33);
}

// name as stored against a query already folded.
bool equalsFolded(std::string_view name, std::string_view folded) {
  if (name.size() != folded.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (os::asciiLower(name[i]) != folded[i]) return false;
  return true;
}

}  // namespace

QovaName MakeQovaName(std::string_view folded) {
  return QovaName{folded, hashNoCase(folded)};
}

QovaPathKey::QovaPathKey(std::string_view path) {
  if (path.size() > kMaxPathLength) return;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') {
      m_folded[i] = os::asciiLower(path[i]);
      continue;
    }
    // Archive names are never empty, so neither "a\\b" nor a leading or
    // trailing separator can name anything.
    if (i == start) {
      m_count = 0;
      return;
    }
    m_components[m_count++] = MakeQovaName(std::string_view(m_folded + start, i - start));
    start = i + 1;
  }
}

template <typename Node>
void QovaNameIndex::Table<Node>::Reserve(size_t count) {
  // At most half full, so the runs a miss walks stay short.
  m_slots.assign(std::bit_ceil(count * 2 + 2), Slot{});
}

template <typename Node>
void QovaNameIndex::Table<Node>::Insert(const QovaFolder& parent, const Node& node) {
  const uint64_t hash = slotHash(parent, hashNoCase(node.name));
  const size_t mask = m_slots.size() - 1;
  size_t i = size_t(hash) & mask;
  for (; m_slots[i].node; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.hash == hash && slot.parent == &parent && os::equalNoCase(slot.node->name, node.name))
      return;
  }
  m_slots[i] = Slot{&parent, &node, hash};
}

template <typename Node>
const Node* QovaNameIndex::Table<Node>::Find(const QovaFolder& parent, const QovaName& name) const {
  if (m_slots.empty()) return nullptr;
  const uint64_t hash = slotHash(parent, name.hash);
  const size_t mask = m_slots.size() - 1;
  for (size_t i = size_t(hash) & mask; m_slots[i].node; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.hash == hash && slot.parent == &parent && equalsFolded(slot.node->name, name.folded))
      return slot.node;
  }
  return nullptr;
}

void QovaNameIndex::Build(const QovaFolder& root) {
  // Counted first, so neither table ever grows.
  size_t folders = 0, files = 0;
  std::vector<const QovaFolder*> pending{&root};
  while (!pending.empty()) {
    const QovaFolder* folder = pending.back();
    pending.pop_back();
    folders += folder->folders.size();
    files += folder->files.size();
    for (const QovaFolder& sub : folder->folders) pending.push_back(&sub);
  }
  m_folders.Reserve(folders);
  m_files.Reserve(files);
  // In stored order, so the first of several equal names keeps the slot.
  pending.push_back(&root);
  while (!pending.empty()) {
    const QovaFolder* folder = pending.back();
    pending.pop_back();
    for (const QovaEntry& entry : folder->files) m_files.Insert(*folder, entry);
    for (const QovaFolder& sub : folder->folders) {
      m_folders.Insert(*folder, sub);
      pending.push_back(&sub);
    }
  }
}

const QovaFolder* QovaNameIndex::FindFolder(const QovaFolder& parent, const QovaName& name) const {
  return m_folders.Find(parent, name);
}

const QovaEntry* QovaNameIndex::FindFile(const QovaFolder& parent, const QovaName& name) const {
  return m_files.Find(parent, name);
}
