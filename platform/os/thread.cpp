#include "platform/os/thread.h"

#include "platform/os/faults.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace os {

ThreadId currentThreadId() {
  return static_cast<ThreadId>(syscall(SYS_gettid));
}

// Shared between the handle and the new thread, so the id can be published by the
// thread itself and read by the handle after either has gone.
struct Thread::Start {
  std::function<void()> body;
  std::atomic<ThreadId> id{0};
};

void* Thread::run(void* arg) {
  auto* holder = static_cast<std::shared_ptr<Thread::Start>*>(arg);
  std::shared_ptr<Thread::Start> start = std::move(*holder);
  delete holder;
  start->id.store(currentThreadId(), std::memory_order_release);
  // Every thread of ours gets its own fault stack, so a crash report still runs
  // after this thread overflows its stack.
  installThreadFaultStack();
  std::function<void()> body = std::move(start->body);
  body();
  return nullptr;
}

namespace {

size_t roundedStackSize(size_t requested) {
  size_t size = requested < kMinimumStackSize ? kMinimumStackSize : requested;
  long page = sysconf(_SC_PAGESIZE);
  size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
  return (size + pageSize - 1) / pageSize * pageSize;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept
    : m_handle(other.m_handle), m_started(other.m_started), m_start(std::move(other.m_start)) {
  other.m_started = false;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    detach();
    m_handle = other.m_handle;
    m_started = other.m_started;
    m_start = std::move(other.m_start);
    other.m_started = false;
  }
  return *this;
}

Thread::~Thread() {
  detach();
}

bool Thread::start(std::function<void()> body, size_t stackSize) {
  if (m_started || !body) return false;
  auto start = std::make_shared<Start>();
  start->body = std::move(body);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, roundedStackSize(stackSize));
  auto* holder = new std::shared_ptr<Start>(start);
  pthread_t handle;
  int rc = pthread_create(&handle, &attr, run, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete holder;
    errno = rc;
    return false;
  }
  static_assert(sizeof(pthread_t) <= sizeof(m_handle));
  m_handle = static_cast<unsigned long>(handle);
  m_started = true;
  m_start = std::move(start);
  return true;
}

bool Thread::join() {
  if (!m_started || pthread_equal(static_cast<pthread_t>(m_handle), pthread_self())) return false;
  if (pthread_join(static_cast<pthread_t>(m_handle), nullptr) != 0) return false;
  m_started = false;
  return true;
}

void Thread::detach() {
  if (!m_started) return;
  pthread_detach(static_cast<pthread_t>(m_handle));
  m_started = false;
}

ThreadId Thread::id() const {
  if (!m_start) return 0;
  // The thread publishes its own id as its first act; wait briefly for it so the
  // caller can use the id right after start.
  ThreadId id = m_start->id.load(std::memory_order_acquire);
  while (id == 0) {
    sched_yield();
    id = m_start->id.load(std::memory_order_acquire);
  }
  return id;
}

}  // namespace os
