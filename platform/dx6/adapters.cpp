/*
 * Keeps one process-wide adapter set behind a mutex. Tests replace it through configureAdapters or
 * resetAdapters, and readers either take a copy with adapterSet or look up one adapter with
 * findAdapter. DirectDrawEnumerateEx works on such a copy, so its callback runs without the lock
 * held and may call these functions again.
 */
#include "platform/dx6/adapters.h"

#include <mutex>

namespace dx6 {

const Guid IID_IDirect3DHALDevice = {0x56, 0x44, 0x33, 0x44, 0x48, 0x41, 0x4C, 0x00,
                                     0x8E, 0x21, 0x4A, 0x07, 0x31, 0x5C, 0x90, 0x01};
const Guid IID_IDirect3DRGBDevice = {0x56, 0x44, 0x33, 0x44, 0x52, 0x47, 0x42, 0x00,
                                     0x8E, 0x21, 0x4A, 0x07, 0x31, 0x5C, 0x90, 0x02};

namespace {

std::mutex g_mutex;

// A function-local static, so the default set is built on first use.
AdapterSet& current() {
  static AdapterSet set;
  return set;
}

bool isZero(const Guid& guid) {
  for (uint8_t b : guid)
    if (b != 0) return false;
  return true;
}

}  // namespace

void configureAdapters(const AdapterSet& set) {
  std::lock_guard<std::mutex> guard(g_mutex);
  current() = set;
}

void resetAdapters() {
  configureAdapters(AdapterSet{});
}

AdapterSet adapterSet() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return current();
}

bool findAdapter(const Guid* guid, AdapterConfig* out) {
  std::lock_guard<std::mutex> guard(g_mutex);
  // A null or all-zero GUID picks the first Primary adapter, otherwise the first exact GUID match;
  // out stays untouched when nothing matches.
  const bool primary = guid == nullptr || isZero(*guid);
  for (const AdapterConfig& adapter : current().adapters) {
    if (primary ? adapter.kind == AdapterKind::Primary : adapter.guid == *guid) {
      *out = adapter;
      return true;
    }
  }
  return false;
}

HResultCode DirectDrawEnumerateEx(EnumDriversCallback callback, void* context, uint32_t flags) {
  const AdapterSet set = adapterSet();
  if (set.enumerationFails) return 0x80004005;
  for (const AdapterConfig& adapter : set.adapters) {
    bool listed = false;
    switch (adapter.kind) {
      case AdapterKind::Primary: listed = true; break;
      // Example: flags 3 lists the primary and both kinds of secondary, but not non-display
      // adapters.
      case AdapterKind::AttachedSecondary: listed = (flags & 1) != 0; break;
      case AdapterKind::DetachedSecondary: listed = (flags & 2) != 0; break;
      case AdapterKind::NonDisplay: listed = (flags & 4) != 0; break;
    }
    if (!listed) continue;
    const bool primary = adapter.kind == AdapterKind::Primary;
    // The primary is always reported with a null GUID, whatever its guid field holds.
    if (!callback(primary ? nullptr : &adapter.guid, adapter.description.c_str(),
                  adapter.name.c_str(), context))
      break;
  }
  return 0;
}

}  // namespace dx6
