#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/os/text.h"

// Finds entries by name in constant time, so building and searching a map of
// many resources stays linear. Names compare exactly or, with foldCase,
// without regard to ASCII case.
template <typename Entry>
class NyraNameIndex {
public:
  explicit NyraNameIndex(bool foldCase) : m_foldCase(foldCase) {}

  Entry *find(std::string_view name) const {
    const auto it = m_entries.find(key(name));
    return it == m_entries.end() ? nullptr : it->second;
  }
  // Keeps the first entry of a name.
  void insert(std::string_view name, Entry *entry) { m_entries.emplace(key(name), entry); }
  void erase(std::string_view name) { m_entries.erase(key(name)); }
  void reserve(size_t count) { m_entries.reserve(count); }

private:
  std::string key(std::string_view name) const {
    return m_foldCase ? os::toLowerAscii(name) : std::string(name);
  }

  bool m_foldCase;
  std::unordered_map<std::string, Entry *> m_entries;
};
