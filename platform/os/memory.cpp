#include "platform/os/memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace os {

namespace {

int protectionBits(PageAccess access) {
  switch (access) {
    case PageAccess::ReadOnly: return PROT_READ;
    case PageAccess::ReadWrite: return PROT_READ | PROT_WRITE;
    case PageAccess::None: break;
  }
  return PROT_NONE;
}

}  // namespace

size_t pageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

uintptr_t userSpaceTop() {
  // x86-64 with 4-level paging: the lower half of a 48-bit address space.
  return uintptr_t{1} << 47;
}

void* reserveMemory(size_t size) {
  if (size == 0) return nullptr;
  // No swap is charged for a reservation; committing charges it page by page.
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool releaseMemory(void* address, size_t size) {
  return address != nullptr && munmap(address, size) == 0;
}

bool commitMemory(void* address, size_t size) {
  return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool decommitMemory(void* address, size_t size) {
  // A fresh inaccessible mapping over the range frees the old pages at once and
  // leaves the range reserved, so the next commit reads zeros again.
  void* p = mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
                 -1, 0);
  return p != MAP_FAILED;
}

bool protectMemory(void* address, size_t size, PageAccess access) {
  return mprotect(address, size, protectionBits(access)) == 0;
}

}  // namespace os
