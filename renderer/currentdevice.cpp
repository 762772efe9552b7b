/*
 * Keeps one process-wide device pointer behind two locks. Set takes both, so it waits until every
 * Lock has its Unlock. Lock holds the recursive use lock, so a thread may nest Lock calls but must
 * Unlock each one on that same thread.
 */
#include "renderer/currentdevice.h"

#include <mutex>

namespace {

struct CurrentDeviceRecord {
  std::mutex setLock;
  std::recursive_mutex useLock;
  bool locked = false;
  int lockCount = 0;
  IZephDevice* device = nullptr;
};

CurrentDeviceRecord& record() {
  static CurrentDeviceRecord instance;
  return instance;
}

}  // namespace

void ZephCurrentDevice::Set(IZephDevice* device) {
  CurrentDeviceRecord& r = record();
  std::lock_guard<std::mutex> guard(r.setLock);
  std::lock_guard<std::recursive_mutex> use(r.useLock);
  r.device = device;
}

IZephDevice* ZephCurrentDevice::Lock() {
  CurrentDeviceRecord& r = record();
  r.useLock.lock();
  if (r.lockCount++ == 0) r.locked = true;
  return r.device;
}

void ZephCurrentDevice::Unlock() {
  CurrentDeviceRecord& r = record();
  // locked is true only while the nesting count is above zero.
  if (--r.lockCount == 0) r.locked = false;
  r.useLock.unlock();
}
