#include "support/heaplock.h"

#include <time.h>

void VendrakHeapLock::waitForLock(uintptr_t self) {
  // Spin a little (the holder is usually done within a few hundred cycles),
  // then sleep briefly: a busy holder then runs many short sections without
  // the lock's cache line being pulled away on each one, which under heavy
  // contention gives far more throughput than waking waiters one by one.
  constexpr int kSpins = 16;
  int spins = 0;
  for (;;) {
    while (m_owner.load(std::memory_order_relaxed) != 0) {
      if (spins < kSpins) {
        __builtin_ia32_pause();
        ++spins;
      } else {
        const timespec pause{0, 50000};
        nanosleep(&pause, nullptr);
      }
    }
    uintptr_t free = 0;
    if (m_owner.compare_exchange_weak(free, self, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
      return;
    }
  }
}
