#include "support/heaplock.h"

#include <time.h>

void VendrakHeapLock::waitForLock() {
  // Spin a little (the holder is usually done within a few hundred cycles),
  // then sleep briefly: a busy holder then runs many short sections without
  // the lock's cache line being pulled away on each one, which under heavy
  // contention gives far more throughput than waking waiters one by one.
  constexpr int kSpins = 16;
  int spins = 0;
  for (;;) {
    while (m_locked.load(std::memory_order_relaxed)) {
      if (spins < kSpins) {
        __builtin_ia32_pause();
        ++spins;
      } else {
        const timespec pause{0, 50000};
        nanosleep(&pause, nullptr);
      }
    }
    if (!m_locked.exchange(true, std::memory_order_acquire)) return;
  }
}
