#pragma once
// The bytes a test process holds on its heap, and its resident memory, for
// tests that bound what outside input may cost in memory. Under the
// sanitizers their own allocator counts the heap.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's allocator statistics (its header comes with clang
// only).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

inline size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The process's resident memory now and at its peak since the last reset,
// as the kernel counts it (VmRSS and VmHWM), in bytes; 0 when unknown.
inline size_t residentBytes(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  size_t kib = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0 && line[length] == ':')
      kib = std::strtoull(line + length + 1, nullptr, 10);
  std::fclose(status);
  return kib * 1024;
}

// Hands the memory the heap keeps free back to the system and starts a new
// peak of resident memory; the resident bytes at the start, or 0 where the
// kernel refuses to reset the peak.
inline size_t startPeakResident() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  malloc_trim(0);
#endif
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return 0;
  const bool written = std::fputs("5", refs) >= 0;
  if (std::fclose(refs) != 0 || !written) return 0;
  return residentBytes("VmRSS");
}
