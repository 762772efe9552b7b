#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/os/text.h"

// Finds entries by name in constant time, so building and searching a map of
// many resources stays linear. The entries are kept in insertion order; the
// open-addressed table holds 8-byte slots (a 32-bit hash and the entry's
// position), so it stays small enough to sit in cache for large maps, and
// the name itself is read from the entry through KeyOf. An insert allocates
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
    if ((m_count + 1) * 2 > m_slots.size()) grow();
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
    if (m_slots.empty()) return;
    size_t hole = hashOf(KeyOf(entry)) & mask();
    while (m_slots[hole].position && m_entries[m_slots[hole].position - 1] != entry)
      hole = (hole + 1) & mask();
    if (!m_slots[hole].position) return;
    m_entries[m_slots[hole].position - 1] = nullptr;
    m_slots[hole] = Slot{};
    --m_count;
    for (size_t i = (hole + 1) & mask(); m_slots[i].position; i = (i + 1) & mask()) {
      const size_t home = m_slots[i].hash & mask();
      // The slot may move to the hole unless its home lies cyclically in
      // (hole, i].
      const bool homeBetween = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (!homeBetween) {
        m_slots[hole] = m_slots[i];
        m_slots[i] = Slot{};
        hole = i;
      }
    }
  }

 private:
  static constexpr size_t kNone = ~size_t(0);

  struct Slot {
    uint32_t hash = 0;
    uint32_t position = 0;  // 1 + the entry's place in m_entries; 0 is empty
  };

  size_t mask() const { return m_slots.size() - 1; }

  size_t findSlot(std::string_view name, uint32_t hash) const {
    if (m_slots.empty()) return kNone;
    for (size_t i = hash & mask();; i = (i + 1) & mask()) {
      const Slot& slot = m_slots[i];
      if (!slot.position) return kNone;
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
    while (m_slots[i].position) i = (i + 1) & mask();
    m_slots[i] = slot;
  }

  void grow() {
    std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
    old.swap(m_slots);
    for (const Slot& slot : old)
      if (slot.position) place(slot);
  }

  bool m_foldCase;
  size_t m_count = 0;
  std::vector<Entry*> m_entries;
  std::vector<Slot> m_slots;
};
