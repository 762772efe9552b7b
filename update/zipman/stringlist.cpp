/*
 * Keeps names in insertion order in m_items and their lowercase forms in m_folded, which
 * addUnlessPresent checks before appending.
 */
#include "update/zipman/stringlist.h"

#include "platform/os/text.h"

void StringList::add(std::string_view item) {
  m_items.emplace_back(item);
  m_folded.insert(os::toLowerAscii(item));
}

bool StringList::addUnlessPresent(std::string_view item) {
  if (!m_folded.insert(os::toLowerAscii(item)).second) return false;
  m_items.emplace_back(item);
  return true;
}

void StringList::clear() {
  m_items.clear();
  m_folded.clear();
}
