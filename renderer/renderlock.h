#pragma once
// The process-wide render lock the software devices share with their cursor
// thread. A taker identifies itself by a token; a taker on the thread that owns
// the lock under the same token goes on without owning it (and so does not
// release it), which lets a device operation call another that takes the lock too.

#include <cstdint>

constexpr uint32_t ZEPH_LOCK_CALLER = 0x1234;
constexpr uint32_t ZEPH_LOCK_CURSOR_THREAD = 0x4321;

class ZephRenderLock {
 public:
  explicit ZephRenderLock(uint32_t token);
  ~ZephRenderLock();
  ZephRenderLock(const ZephRenderLock&) = delete;
  ZephRenderLock& operator=(const ZephRenderLock&) = delete;

  // True when this taker owns the lock (false when it nested inside its own token).
  bool owns() const { return m_owns; }

 private:
  bool m_owns = false;
};
