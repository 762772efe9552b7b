#pragma once
// Address-space reservation and page commitment, the calls the support library's
// page allocator is built on. Reserved ranges are inaccessible until committed;
// decommitting returns the pages to the system but keeps the range reserved, so
// a stray access to it still faults.

#include <cstddef>
#include <cstdint>

namespace os {

enum class PageAccess { None, ReadOnly, ReadWrite };

// Size of a system page (4096 on the targets we support).
size_t pageSize();
// Highest address a user-space mapping can end at.
uintptr_t userSpaceTop();

// Reserves size bytes of address space anywhere, without committing them.
// Returns null on failure.
void* reserveMemory(size_t size);
// Gives a reservation (committed or not) back to the system.
bool releaseMemory(void* address, size_t size);
// Makes page-aligned reserved pages usable read-write; they read as zero.
bool commitMemory(void* address, size_t size);
// Drops the pages' contents and makes them inaccessible, keeping the range
// reserved.
bool decommitMemory(void* address, size_t size);
// Changes the access of page-aligned committed pages.
bool protectMemory(void* address, size_t size, PageAccess access);

}  // namespace os
