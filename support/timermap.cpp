#include "support/timermap.h"

#include "support/heapinternal.h"

namespace {

char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

using Node = std::pair<const std::string, std::string>;
// A tree node holds its links besides the entry; this leaves room for them.
constexpr size_t kNodeSize = sizeof(Node) + 64;

}  // namespace

bool VendrakTimerNameLess::operator()(const std::string& a, const std::string& b) const {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(foldAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(foldAscii(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

CVendrakTimerMap::CVendrakTimerMap()
    : m_pool(kNodeSize), m_entries(Entries::allocator_type(m_pool)) {}

bool CVendrakTimerMap::Set(const char* name, const char* report) {
  std::lock_guard guard(Vendrak_GetTimerMapLock());
  std::string key = name != nullptr ? name : "";
  std::string text = report != nullptr ? report : "";
  if (text.size() >= VENDRAK_TIMER_REPORT_SIZE) text.resize(VENDRAK_TIMER_REPORT_SIZE - 1);
  while (!m_pool.reserve(1)) {
    if (!vendrak::retryAfterOutOfMemory()) return false;
  }
  // Replacing takes the new spelling of the name as well as the new report;
  // only a new name changes the list the window shows.
  const bool replaced = m_entries.erase(key) != 0;
  m_entries.emplace(std::move(key), std::move(text));
  if (!replaced) m_changed = true;
  return true;
}

void CVendrakTimerMap::Clear() {
  std::lock_guard guard(Vendrak_GetTimerMapLock());
  m_entries.clear();
  m_changed = true;
}

CVendrakTimerMap& Vendrak_GetTimerMap() {
  static CVendrakTimerMap* map = new CVendrakTimerMap;
  return *map;
}

std::recursive_mutex& Vendrak_GetTimerMapLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}
