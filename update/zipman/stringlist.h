#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// An ordered list of owned names, as the zip manager's listings hand them out.
// Membership tests go through a folded index, so listing a folder of tens of
// thousands of files stays linear.
class StringList {
 public:
  uint32_t count() const { return static_cast<uint32_t>(m_items.size()); }
  const std::string& at(uint32_t index) const { return m_items[index]; }
  const std::vector<std::string>& items() const { return m_items; }

  void add(std::string_view item);
  // Adds unless an item equal without regard to case is already there.
  bool addUnlessPresent(std::string_view item);
  void clear();

 private:
  std::vector<std::string> m_items;
  std::unordered_set<std::string> m_folded;
};
