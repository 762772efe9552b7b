#pragma once
// The heap lock: one process-wide recursive lock taken by every heap
// operation. The sections it guards are a few dozen instructions long, so a
// waiter spins briefly and then naps instead of queueing in the kernel;
// that keeps release to a plain store, which the uncontended path (nearly
// every allocation) needs to stay close to the runtime allocator's speed.
// While the process has only ever had one thread, taking it is a plain store
// too: a locked instruction alone costs about as much as the runtime's whole
// allocation. The out-of-memory callback runs with the lock held and may take
// it again.

#include <sys/single_threaded.h>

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
    if (__libc_single_threaded) {
      // No other thread can be racing for the lock. The owner is still
      // recorded, so a thread started while the lock is held (by the
      // out-of-memory callback) waits for it: starting a thread publishes
      // what its starter stored before.
      m_owner.store(self, std::memory_order_relaxed);
    } else {
      uintptr_t free = 0;
      if (!m_owner.compare_exchange_strong(free, self, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
        waitForLock(self);
      }
    }
    m_depth = 1;
  }

  void unlock() {
    if (--m_depth > 0) return;
    m_owner.store(0, std::memory_order_release);
  }

 private:
  // Distinct for every live thread and never 0: the address of a
  // thread-local object.
  static uintptr_t threadTag() {
    static thread_local char tag;
    return reinterpret_cast<uintptr_t>(&tag);
  }

  void waitForLock(uintptr_t self);

  std::atomic<uintptr_t> m_owner{0};  // 0 while the lock is free
  uint32_t m_depth = 0;               // only touched by the owner
};
