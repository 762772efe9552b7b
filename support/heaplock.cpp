#include "support/heaplock.h"

#include <sched.h>
#include <time.h>

void VendrakHeapLock::waitForLock() {
  // Spin a little (the holder is usually done within a few hundred cycles),
  // then yield, then sleep briefly so that a busy holder can run many short
  // sections without the cache line being pulled away on each one.
  for (int attempt = 0;; ++attempt) {
    while (locked_.load(std::memory_order_relaxed)) {
      if (attempt < 64) {
        __builtin_ia32_pause();
      } else if (attempt < 80) {
        sched_yield();
      } else {
        const timespec pause{0, 20000};
        nanosleep(&pause, nullptr);
      }
      ++attempt;
    }
    if (!locked_.exchange(true, std::memory_order_acquire)) return;
  }
}
