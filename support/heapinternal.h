#pragma once
// Pieces shared by the heap's normal mode and its page allocator. Everything here
// is used under the heap lock.

#include <atomic>

#include "support/heap.h"

namespace vendrak {

// One figure of the statistics. It changes under the heap lock and is read
// without it: the memory status window must never wait for a heap that another
// thread holds (a thread that waits for an answer from the window's own thread,
// say), so readers see each value whole through a relaxed atomic. The figures
// may come from different moments.
template <typename T>
class RelaxedValue {
 public:
  T get() const { return m_value.load(std::memory_order_relaxed); }
  void set(T value) { m_value.store(value, std::memory_order_relaxed); }
  // Read-modify-write: only under the heap lock.
  void add(T amount) { set(static_cast<T>(get() + amount)); }
  void subtract(T amount) { set(static_cast<T>(get() - amount)); }
  void raiseTo(T value) {
    if (value > get()) set(value);
  }

 private:
  std::atomic<T> m_value{0};
};

struct HeapStatistics {
  RelaxedValue<uint32_t> allocationRequests;
  RelaxedValue<uint32_t> currentBlocks;
  RelaxedValue<uint32_t> maxBlocks;
  RelaxedValue<uint32_t> bytesRequested;
  RelaxedValue<uint32_t> bytesRequestedBillions;
  RelaxedValue<uint32_t> currentBytes;
  RelaxedValue<uint32_t> maxBytes;
  RelaxedValue<uint32_t> currentPageBytes;
  RelaxedValue<uint32_t> maxPageBytes;
  RelaxedValue<uint32_t> nextLocationWraps;
  RelaxedValue<uintptr_t> nextLocation;  // the page allocator's, published as it moves
};

HeapStatistics& heapStatistics();
// Adds or removes a page-allocator block's page-rounded size.
void countPageBytes(size_t size, bool allocated);
// Calls the out-of-memory callback when one is installed; true when a callback
// is still installed afterwards, so the caller should try again.
bool retryAfterOutOfMemory();

inline size_t roundUpTo(size_t value, size_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

}  // namespace vendrak
