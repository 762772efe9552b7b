#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/os/text.h"

// Finds entries by name in constant time, so building and searching a map of
// many resources stays linear. The table is open-addressed and holds only a
// hash and the entry pointer; the name itself is read from the entry through
// KeyOf, so an insert allocates nothing but the occasional larger table and
// a lookup touches one slot run and the matching entry. Names compare
// exactly or, with foldCase, without regard to ASCII case.
template <typename Entry, std::string_view (*KeyOf)(const Entry *)>
class NyraNameIndex {
public:
  explicit NyraNameIndex(bool foldCase) : m_foldCase(foldCase) {}

  Entry *find(std::string_view name) const {
    if (m_slots.empty())
      return nullptr;
    const uint64_t hash = hashOf(name);
    for (size_t i = hash & mask();; i = (i + 1) & mask()) {
      const Slot &slot = m_slots[i];
      if (!slot.entry)
        return nullptr;
      if (slot.hash == hash && equal(KeyOf(slot.entry), name))
        return slot.entry;
    }
  }

  // Makes room for one more entry, so that the next insert cannot fail.
  void reserveOne() {
    // At most half full: most lookups are misses (a new name being
    // checked), and a miss walks the whole run.
    if ((m_count + 1) * 2 > m_slots.size())
      grow();
  }

  // The entry's current name is its key; a name already present keeps its
  // first entry.
  void insert(Entry *entry) {
    reserveOne();
    const std::string_view name = KeyOf(entry);
    if (find(name))
      return;
    place(Slot{hashOf(name), entry});
    ++m_count;
  }

  // Removes entry, found under its current name. Later slots of the run move
  // back so that no lookup stops early at the hole.
  void erase(const Entry *entry) {
    if (m_slots.empty())
      return;
    size_t hole = hashOf(KeyOf(entry)) & mask();
    while (m_slots[hole].entry && m_slots[hole].entry != entry)
      hole = (hole + 1) & mask();
    if (!m_slots[hole].entry)
      return;
    m_slots[hole] = Slot{};
    --m_count;
    for (size_t i = (hole + 1) & mask(); m_slots[i].entry; i = (i + 1) & mask()) {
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
  struct Slot {
    uint64_t hash = 0;
    Entry *entry = nullptr;
  };

  size_t mask() const { return m_slots.size() - 1; }

  // FNV-1a over the (folded) bytes, with a final mix so that the low bits
  // that pick the slot depend on every byte.
  uint64_t hashOf(std::string_view name) const {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
      hash ^= static_cast<unsigned char>(m_foldCase ? os::asciiLower(c) : c);
      hash *= 1099511628211ull;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    return hash ^ (hash >> 33);
  }

  bool equal(std::string_view a, std::string_view b) const {
    return m_foldCase ? os::equalNoCase(a, b) : a == b;
  }

  void place(const Slot &slot) {
    size_t i = slot.hash & mask();
    while (m_slots[i].entry)
      i = (i + 1) & mask();
    m_slots[i] = slot;
  }

  void grow() {
    std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
    old.swap(m_slots);
    for (const Slot &slot : old)
      if (slot.entry)
        place(slot);
  }

  bool m_foldCase;
  size_t m_count = 0;
  std::vector<Slot> m_slots;
};
