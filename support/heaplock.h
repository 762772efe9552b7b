#pragma once
// The heap lock: one process-wide recursive lock taken by every heap
// operation. The sections it guards are a few dozen instructions long, so a
// waiter spins briefly and then naps instead of queueing in the kernel;
// that keeps release to a plain store, which the uncontended path (nearly
// every allocation) needs to stay close to the runtime allocator's speed.
// The out-of-memory callback runs with the lock held and may take it again.

#include <atomic>
#include <cstdint>

class VendrakHeapLock {
 public:
  void lock() {
    const uintptr_t self = threadTag();
    if (m_owner.load(std::memory_order_relaxed) == self) {
      ++m_depth;
      return;
    }
    if (m_locked.exchange(true, std::memory_order_acquire)) waitForLock();
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
  }

  void unlock() {
    if (--m_depth > 0) return;
    m_owner.store(0, std::memory_order_relaxed);
    m_locked.store(false, std::memory_order_release);
  }

 private:
  // Distinct for every live thread and never 0: the address of a
  // thread-local object.
  static uintptr_t threadTag() {
    static thread_local char tag;
    return reinterpret_cast<uintptr_t>(&tag);
  }

  void waitForLock();

  std::atomic<bool> m_locked{false};
  std::atomic<uintptr_t> m_owner{0};
  uint32_t m_depth = 0;  // only touched by the owner
};
