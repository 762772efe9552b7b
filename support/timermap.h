#pragma once
// Named timer reports for the performance window: one process-wide map from a
// timer's name (compared without regard to case) to its latest report. Its
// nodes come from a pool outside the support heap.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "support/nodepool.h"

inline constexpr size_t VENDRAK_TIMER_REPORT_SIZE = 500;

struct VendrakTimerNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class CVendrakTimerMap {
 public:
  using Entries = std::map<std::string, std::string, VendrakTimerNameLess,
                           vendrak::PoolAllocator<std::pair<const std::string, std::string>>>;

  CVendrakTimerMap();
  CVendrakTimerMap(const CVendrakTimerMap&) = delete;
  CVendrakTimerMap& operator=(const CVendrakTimerMap&) = delete;

  // Replaces the entry of the same name or adds one (a new name marks the
  // map changed). The report is cut to VENDRAK_TIMER_REPORT_SIZE - 1 characters.
  // False when no node could be had, even after the out-of-memory callback.
  bool Set(const char* name, const char* report);
  void Clear();

  // Reading the entries and the flag wants the map's lock held.
  const Entries& entries() const { return m_entries; }
  bool changed() const { return m_changed; }
  void setChanged(bool changed) { m_changed = changed; }

 private:
  vendrak::NodePool m_pool;
  Entries m_entries;
  bool m_changed = false;
};

CVendrakTimerMap& Vendrak_GetTimerMap();
std::recursive_mutex& Vendrak_GetTimerMapLock();
