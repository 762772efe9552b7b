#include "gamefs/recursivelock.h"

#include "platform/os/thread.h"

RecursiveLock theFileSystemLock;
RecursiveLock theCodecLock;

namespace {

// Kernel thread ids are positive and below 2^22, so they fit the 32-bit lock word
// and 0 can mean "free".
uint32_t currentThreadId() {
  return uint32_t(os::currentThreadId());
}

}  // namespace

bool RecursiveLock::IsHeldByCurrentThread() const {
  return m_owner.load(std::memory_order_acquire) == currentThreadId();
}

bool RecursiveLock::Acquire() {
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

void RecursiveLock::Release() {
  m_owner.store(0, std::memory_order_release);
  m_lockWord.exchange(0, std::memory_order_acq_rel);
  m_wake.set();
}
