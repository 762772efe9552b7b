#pragma once
// Pieces shared by the heap's normal mode and its page allocator. Everything here
// is used under the heap lock.

#include "support/heap.h"

namespace vendrak {

VendrakMemoryStats& heapStatistics();
// Adds or removes a page-allocator block's page-rounded size.
void countPageBytes(size_t size, bool allocated);
// The page allocator's next placement address (0 = unset).
uintptr_t pageNextLocation();
// Calls the out-of-memory callback when one is installed; true when a callback
// is still installed afterwards, so the caller should try again.
bool retryAfterOutOfMemory();

inline size_t roundUpTo(size_t value, size_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

}  // namespace vendrak
