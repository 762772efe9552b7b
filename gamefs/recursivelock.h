#pragma once
// A process-wide lock that the thread holding it may take again. There is no depth
// counter: only the outermost holder of a thread releases, so nested holders must
// end before it (scoped holders guarantee that). It is neither fair nor ordered.
#include "platform/os/sync.h"

#include <atomic>
#include <cstdint>

class RecursiveLock {
 public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  // True when the calling thread holds the lock.
  bool IsHeldByCurrentThread() const;

 private:
  friend class RecursiveLockHolder;
  // Takes the lock; false when the caller already held it (a nested acquisition).
  bool acquire();
  void release();

  // Zero while free. Taken by exchanging in the caller's thread id; a waiter whose
  // exchange fails leaves its own id behind, which still reads as "held".
  std::atomic<uint32_t> m_lockWord{0};
  std::atomic<uint32_t> m_owner{0};
  // Wakes one waiter per release; a release nobody waits for leaves it set, so the
  // next contender passes its wait once and tries again.
  os::Event m_wake{os::Event::Reset::Auto};
};

// Holds a RecursiveLock for its scope, also when an exception passes through.
class RecursiveLockHolder {
 public:
  explicit RecursiveLockHolder(RecursiveLock& lock) : m_lock(lock), m_outermost(lock.acquire()) {}
  ~RecursiveLockHolder() {
    if (m_outermost) m_lock.release();
  }
  RecursiveLockHolder(const RecursiveLockHolder&) = delete;
  RecursiveLockHolder& operator=(const RecursiveLockHolder&) = delete;

 private:
  RecursiveLock& m_lock;
  const bool m_outermost;
};

// The library's two locks. The file-system lock may be held while the codec lock is
// taken (archive entries unpack under it), never the other way round.
extern RecursiveLock theFileSystemLock;
extern RecursiveLock theCodecLock;
