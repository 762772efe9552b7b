#include "platform/os/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace os {

namespace {

// Waits on `cv` until `ready()` or the timeout; kWaitForever waits without limit.
template <typename Ready>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
             Ready ready) {
  if (timeoutMs == kWaitForever) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

bool RecursiveMutex::lock(uint32_t timeoutMs) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(m_guard);
  if (m_depth > 0 && m_owner == self) {
    ++m_depth;
    return true;
  }
  if (!waitFor(m_released, lock, timeoutMs, [this] { return m_depth == 0; })) return false;
  m_owner = self;
  m_depth = 1;
  return true;
}

bool RecursiveMutex::unlock() {
  std::unique_lock lock(m_guard);
  if (m_depth == 0 || m_owner != std::this_thread::get_id()) return false;
  if (--m_depth == 0) {
    m_owner = std::thread::id();
    lock.unlock();
    m_released.notify_one();
  }
  return true;
}

bool RecursiveMutex::ownedByCaller() const {
  std::lock_guard lock(m_guard);
  return m_depth > 0 && m_owner == std::this_thread::get_id();
}

NamedMutex::NamedMutex(std::string_view name) {
  static std::mutex tableLock;
  // Named mutexes live as long as the process: the names callers use are few
  // and fixed, and a name must keep meaning the same mutex while any code knows it.
  static auto* table = new std::map<std::string, std::shared_ptr<RecursiveMutex>, std::less<>>();
  if (name.empty()) {
    m_mutex = std::make_shared<RecursiveMutex>();
    return;
  }
  std::lock_guard lock(tableLock);
  auto it = table->find(name);
  if (it == table->end())
    it = table->emplace(std::string(name), std::make_shared<RecursiveMutex>()).first;
  m_mutex = it->second;
}

void Event::set() {
  // Notified under the lock: a waiter that owns the event may destroy it as soon
  // as its wait returns, which it cannot do before the lock is released.
  std::lock_guard lock(m_mutex);
  m_set = true;
  if (m_manual)
    m_changed.notify_all();
  else
    m_changed.notify_one();
}

void Event::reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

bool Event::wait(uint32_t timeoutMs) {
  std::unique_lock lock(m_mutex);
  if (!waitFor(m_changed, lock, timeoutMs, [this] { return m_set; })) return false;
  if (!m_manual) m_set = false;
  return true;
}

bool Event::isSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

namespace {

std::string lockFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  const char* home = std::getenv("HOME");
  std::string folder = std::string(home && *home ? home : "/tmp") + "/.cache";
  mkdir(folder.c_str(), 0700);
  return folder;
}

std::string safeLockName(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(std::string_view name) {
  std::string path = lockFolder() + "/vendrak-" + safeLockName(name) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  m_fd = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace os
