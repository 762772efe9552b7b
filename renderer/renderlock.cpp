#include "renderer/renderlock.h"

#include <atomic>
#include <thread>

#include "platform/os/sync.h"

namespace {

std::atomic<uint32_t> g_lockWord{0};
std::atomic<uint32_t> g_owner{0};
// Every software device's cursor thread uses the same token, so the token alone
// cannot tell a nested take from another device's thread: only the owning
// thread itself goes on without owning.
std::atomic<std::thread::id> g_ownerThread{};

os::Event& releasedEvent() {
  static os::Event event(os::Event::Reset::Auto);
  return event;
}

}  // namespace

ZephRenderLock::ZephRenderLock(uint32_t token) {
  for (;;) {
    if (g_lockWord.exchange(token) == 0) {
      g_owner.store(token);
      g_ownerThread.store(std::this_thread::get_id());
      m_owns = true;
      return;
    }
    if (g_owner.load() == token && g_ownerThread.load() == std::this_thread::get_id()) return;
    releasedEvent().wait();
  }
}

ZephRenderLock::~ZephRenderLock() {
  if (!m_owns) return;
  g_ownerThread.store(std::thread::id());
  g_owner.store(0);
  g_lockWord.exchange(0);
  releasedEvent().set();
}
