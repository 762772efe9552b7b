#pragma once
// Synchronisation objects: named recursive mutexes with timeouts, events, and the
// per-user single-instance lock.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace os {

// A timeout meaning "wait for ever".
constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// A recursive mutex owned by a thread, with a timed lock. Only the owner can
// unlock; unlocking otherwise fails and changes nothing.
class RecursiveMutex {
 public:
  // True when the calling thread now owns the mutex (again, if it owned it).
  bool lock(uint32_t timeoutMs = kWaitForever);
  bool tryLock() { return lock(0); }
  bool unlock();
  bool ownedByCaller() const;

 private:
  mutable std::mutex m_guard;
  std::condition_variable m_released;
  std::thread::id m_owner;
  uint32_t m_depth = 0;
};

// A handle on a named mutex. Names live in one table for the process (every
// named mutex the programs use is only contended inside one process, and message boxes
// run nested event loops while one is held, so it must be recursive). The same
// name always gives the same mutex; names compare exactly, as kernel names do.
// An empty name gives a mutex of its own, shared with nobody.
class NamedMutex {
 public:
  explicit NamedMutex(std::string_view name);
  bool lock(uint32_t timeoutMs = kWaitForever) { return m_mutex->lock(timeoutMs); }
  bool tryLock() { return m_mutex->tryLock(); }
  bool unlock() { return m_mutex->unlock(); }

 private:
  std::shared_ptr<RecursiveMutex> m_mutex;
};

// Holds a NamedMutex or RecursiveMutex for a scope when the timed lock succeeded.
template <typename Mutex>
class TimedLock {
 public:
  TimedLock(Mutex& mutex, uint32_t timeoutMs) : m_mutex(mutex), m_locked(mutex.lock(timeoutMs)) {}
  ~TimedLock() {
    if (m_locked) m_mutex.unlock();
  }
  TimedLock(const TimedLock&) = delete;
  TimedLock& operator=(const TimedLock&) = delete;
  bool locked() const { return m_locked; }

 private:
  Mutex& m_mutex;
  bool m_locked;
};

// An event over mutex and condition variable. An auto-reset event releases one
// waiter per set and clears itself; a manual-reset event stays set until reset.
class Event {
 public:
  enum class Reset { Auto, Manual };
  explicit Event(Reset reset, bool initiallySet = false)
      : m_manual(reset == Reset::Manual), m_set(initiallySet) {}

  void set();
  void reset();
  // True when the event was set within the timeout (kWaitForever: no limit).
  bool wait(uint32_t timeoutMs = kWaitForever);
  bool isSet() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  const bool m_manual;
  bool m_set;
};

// The per-user lock of a single-instance program: an flock on
// "$XDG_RUNTIME_DIR/vendrak-<name>.lock" (else "$HOME/.cache/..."), held for the
// object's life. The kernel drops it when the process ends, however it ends.
class SingleInstanceLock {
 public:
  // Characters other than letters, digits, '.', '-' and '_' in `name` become '_'.
  explicit SingleInstanceLock(std::string_view name);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // False when another instance holds the lock (or the lock file cannot be made).
  bool acquired() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace os
