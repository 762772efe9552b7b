#pragma once
// Threads with an explicit stack size. Callers ask for small stacks (16 KB and the
// like) sized for 32-bit code; those are too small for 64-bit code and a larger
// stack changes nothing a caller can see, so every thread gets at least
// kMinimumStackSize.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace os {

constexpr size_t kMinimumStackSize = 256 * 1024;

// The kernel's id of a thread (stable, unique among running threads, printable).
using ThreadId = uint64_t;
ThreadId currentThreadId();

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  // A thread still running when its handle goes away keeps running (detached),
  // as a thread does when its Windows handle is closed.
  ~Thread();

  // Starts `body` on a new thread with max(stackSize, kMinimumStackSize) bytes of
  // stack. False when a thread is already attached or the system refuses.
  bool start(std::function<void()> body, size_t stackSize = 0);
  bool joinable() const { return m_started; }
  // Waits for the thread to end. False when there is none or the caller is it.
  bool join();
  void detach();
  // The started thread's id (0 before it has started).
  ThreadId id() const;

 private:
  struct Start;
  static void* run(void* start);
  unsigned long m_handle = 0;  // pthread_t
  bool m_started = false;
  std::shared_ptr<Start> m_start;
};

}  // namespace os
