#include "gamefs/recursivelock.h"

#include <atomic>

RecursiveLock theFileSystemLock;
RecursiveLock theCodecLock;

namespace {

// A number of the calling thread's own, never 0 (which means "free"). Not the
// kernel's thread id: asking for that is a system call, and every file-system
// operation takes this lock at least once.
uint32_t currentThreadId() {
  static std::atomic<uint32_t> lastTag{0};
  thread_local const uint32_t tag = lastTag.fetch_add(1, std::memory_order_relaxed) + 1;
  return tag;
}

}  // namespace

bool RecursiveLock::IsHeldByCurrentThread() const {
  return m_owner.load(std::memory_order_acquire) == currentThreadId();
}

bool RecursiveLock::acquire() {
  const uint32_t self = currentThreadId();
  for (;;) {
    if (m_lockWord.exchange(self, std::memory_order_acq_rel) == 0) {
      m_owner.store(self, std::memory_order_release);
      return true;
    }
    if (m_owner.load(std::memory_order_acquire) == self)
      return false;  // nested: only the outermost holder releases
    m_wake.wait();
  }
}

void RecursiveLock::release() {
  m_owner.store(0, std::memory_order_release);
  m_lockWord.exchange(0, std::memory_order_acq_rel);
  m_wake.set();
}
