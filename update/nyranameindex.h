#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/os/text.h"

// Finds entries by name in constant time, so building and searching a map of
// many resources stays linear. The entries are kept in insertion order; the
// open-addressed table holds 8-byte slots (a 32-bit hash and the entry's
// position) and the name itself is read from the entry through KeyOf. Beside
// the slots runs one tag byte per slot (empty, or seven bits of the hash), and
// a probe reads only the tags until one matches: most lookups are misses (a new
// name being checked), and at a hundred thousand names the tags still fit in
// the processor's cache where the slots no longer do. An insert allocates
// nothing but the occasional larger table. Names compare exactly or, with
// foldCase, without regard to ASCII case.
template <typename Entry, std::string_view (*KeyOf)(const Entry*)>
class NyraNameIndex {
 public:
  explicit NyraNameIndex(bool foldCase) : m_foldCase(foldCase) {}

  Entry* find(std::string_view name) const {
    const size_t slot = findSlot(name, hashOf(name));
    return slot == kNone ? nullptr : m_entries[m_slots[slot].position - 1];
  }

  // Makes room for one more entry, so that the next insert cannot fail.
  void reserveOne() {
    if (m_entries.size() == m_entries.capacity())
      m_entries.reserve(m_entries.empty() ? 16 : m_entries.size() * 2);
    // At most half full: most lookups are misses (a new name being
    // checked), and a miss walks the whole run.
    if ((m_count + 1) * 2 > m_tags.size()) grow();
  }

  // The entry's current name is its key; a name already present keeps its
  // first entry.
  void insert(Entry* entry) {
    reserveOne();
    const std::string_view name = KeyOf(entry);
    const uint32_t hash = hashOf(name);
    if (findSlot(name, hash) != kNone) return;
    m_entries.push_back(entry);
    place(Slot{hash, uint32_t(m_entries.size())});
    ++m_count;
  }

  // Removes entry, found under its current name. Later slots of the run move
  // back so that no lookup stops early at the hole.
  void erase(const Entry* entry) {
    if (m_tags.empty()) return;
    size_t hole = hashOf(KeyOf(entry)) & mask();
    while (m_tags[hole] && m_entries[m_slots[hole].position - 1] != entry)
      hole = (hole + 1) & mask();
    if (!m_tags[hole]) return;
    m_entries[m_slots[hole].position - 1] = nullptr;
    m_tags[hole] = kEmpty;
    --m_count;
    for (size_t i = (hole + 1) & mask(); m_tags[i]; i = (i + 1) & mask()) {
      const size_t home = m_slots[i].hash & mask();
      // The slot may move to the hole unless its home lies cyclically in
      // (hole, i].
      const bool homeBetween = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (!homeBetween) {
        m_tags[hole] = m_tags[i];
        m_slots[hole] = m_slots[i];
        m_tags[i] = kEmpty;
        hole = i;
      }
    }
  }

 private:
  static constexpr size_t kNone = ~size_t(0);
  static constexpr uint8_t kEmpty = 0;

  // Valid only where the slot's tag is not kEmpty.
  struct Slot {
    uint32_t hash;
    uint32_t position;  // 1 + the entry's place in m_entries
  };

  // The slot is picked by the hash's low bits and the tag taken from its top
  // bits, so that names sharing a run rarely share a tag.
  static uint8_t tagOf(uint32_t hash) { return uint8_t(0x80 | (hash >> 25)); }

  size_t mask() const { return m_tags.size() - 1; }

  size_t findSlot(std::string_view name, uint32_t hash) const {
    if (m_tags.empty()) return kNone;
    const uint8_t tag = tagOf(hash);
    for (size_t i = hash & mask();; i = (i + 1) & mask()) {
      if (m_tags[i] == kEmpty) return kNone;
      if (m_tags[i] != tag) continue;
      const Slot& slot = m_slots[i];
      if (slot.hash == hash && equal(KeyOf(m_entries[slot.position - 1]), name)) return i;
    }
  }

  // FNV-1a over the (folded) bytes, with a final mix so that the low bits
  // that pick the slot depend on every byte.
  uint32_t hashOf(std::string_view name) const {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
      hash ^= static_cast<unsigned char>(m_foldCase ? os::asciiLower(c) : c);
      hash *= 1099511628211ull;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    return uint32_t(hash ^ (hash >> 33));
  }

  bool equal(std::string_view a, std::string_view b) const {
    return m_foldCase ? os::equalNoCase(a, b) : a == b;
  }

  void place(const Slot& slot) {
    size_t i = slot.hash & mask();
    while (m_tags[i]) i = (i + 1) & mask();
    m_tags[i] = tagOf(slot.hash);
    m_slots[i] = slot;
  }

  // Both tables are replaced before any slot moves, so a failed allocation
  // leaves the index as it was. The slots are left unset: the tags say which
  // are in use, and filling the larger table would only push it through the
  // cache once more.
  void grow() {
    const size_t size = m_tags.empty() ? 16 : m_tags.size() * 2;
    std::vector<uint8_t> oldTags(size, kEmpty);
    std::unique_ptr<Slot[]> oldSlots(new Slot[size]);
    oldTags.swap(m_tags);
    oldSlots.swap(m_slots);
    for (size_t i = 0; i < oldTags.size(); ++i)
      if (oldTags[i]) place(oldSlots[i]);
  }

  bool m_foldCase;
  size_t m_count = 0;
  std::vector<Entry*> m_entries;
  std::vector<uint8_t> m_tags;      // one per slot: kEmpty or tagOf(the slot's hash)
  std::unique_ptr<Slot[]> m_slots;  // as many as tags
};
