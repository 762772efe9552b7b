#pragma once
// The support library's heap. Every block of the programs' own code comes from
// here. Normally it is a locked layer over the runtime allocator that keeps
// statistics and can fill new blocks with a pattern; with "-memfussy" (or
// "-memfrontalign") it becomes the page allocator, which gives every block pages
// of its own against an uncommitted guard so that overruns fault on the spot.
//
// Nothing needs initialising: the lock, the options and the page allocator's
// structures come into being on first use.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "support/heaplock.h"

// Requests above this size fail without reaching the underlying allocator.
inline constexpr size_t VENDRAK_MAX_BLOCK_SIZE = 0x80000000u;
// Pattern written into the slack of page-allocator blocks and checked at free.
inline constexpr uint32_t VENDRAK_SLACK_PATTERN = 0xCCCCCCCCu;
// Fill value of "-memset" when no number is given.
inline constexpr uint32_t VENDRAK_DEFAULT_FILL_VALUE = 0xDEADBEEFu;

using VendrakOutOfMemoryCallback = void (*)();

// Allocation. The tag names the block's use ("TDF file", "Package Data") and does
// not change the result. Sizes above VENDRAK_MAX_BLOCK_SIZE give null.
void* Vendrak_Malloc(size_t size);
void* Vendrak_MallocTagged(const char* tag, size_t size);
void* Vendrak_Calloc(size_t count, size_t size);
// A null block allocates; size 0 frees and gives null; on failure the old block
// stays valid and unchanged.
void* Vendrak_Realloc(void* block, size_t size);
void* Vendrak_ReallocTagged(void* block, const char* tag, size_t size);
char* Vendrak_StrDup(const char* text);
void Vendrak_Free(void* block);
// The size the block was requested with (0 for null; in page mode 0 for an
// address that is not a block start).
size_t Vendrak_MemSize(const void* block);

VendrakOutOfMemoryCallback Vendrak_SetOutOfMemoryCallback(VendrakOutOfMemoryCallback callback);
VendrakHeapLock& Vendrak_GetHeapLock();

// Memory options, each read once from the command-line switches.
bool Vendrak_PresetMemFussy();  // true when the options were already read
bool Vendrak_IsMemFussy();
bool Vendrak_IsMemSet();
uint32_t Vendrak_GetMemSetValue();
bool Vendrak_IsBackAlign();
bool Vendrak_IsBlockProtection();

// Pattern helpers: size/4 copies of the value, then the tail from the value's
// bytes, lowest first. CheckPattern raises a breakpoint trap for every word or
// tail byte that differs.
void Vendrak_FillPattern(void* block, uint32_t value, size_t size);
void Vendrak_CheckPattern(const void* block, uint32_t value, size_t size);
bool Vendrak_IsNearFillPattern(uint32_t value, uint32_t tolerance);

// Statistics. The counters are 32-bit and wrap, as the memory status window
// shows them; they are updated under the heap lock.
struct VendrakMemoryStats {
  uint32_t allocationRequests = 0;
  uint32_t currentBlocks = 0;
  uint32_t maxBlocks = 0;
  uint32_t bytesRequested = 0;          // remainder below 1,000,000,000
  uint32_t bytesRequestedBillions = 0;  // count of billions carried out of it
  uint32_t currentBytes = 0;
  uint32_t maxBytes = 0;
  uint32_t currentPageBytes = 0;  // page-allocator blocks rounded up to 4096
  uint32_t maxPageBytes = 0;
  uint32_t nextLocationWraps = 0;
  uintptr_t nextLocation = 0;  // page allocator's next placement (0 = unset)
};

VendrakMemoryStats Vendrak_GetMemoryStats();
void Vendrak_CountAlloc(size_t size);
void Vendrak_CountFree(size_t size);
void Vendrak_ResetMemoryStats();

// The page allocator itself (used by the entry points above while "-memfussy" is
// on; callable directly all the same).
void* Vendrak_PageAlloc(size_t size);
void Vendrak_PageFree(void* block);
void* Vendrak_PageRealloc(void* block, size_t size);
size_t Vendrak_PageSize(const void* block);

// Page-allocator diagnostics. DescribeBlock writes one "\tBlock info" line for
// the live block holding the address and returns its length, or writes "Address
// is not within an allocated block." and returns 0. DescribeFreedBlocks searches
// the history of freed blocks; it returns whether any record held the address.
int Vendrak_DescribeBlock(const void* address, char* text, size_t textSize);
bool Vendrak_DescribeFreedBlocks(const void* address, char* text, size_t textSize);

// Page protection ("-zanvo" turns it off). Ranges change only the whole pages
// inside them; blocks of the page allocator change all their committed pages.
enum class VendrakProtection { ReadOnly, ReadWrite };
void Vendrak_SetRangeProtection(const void* address, size_t size, VendrakProtection protection);
void Vendrak_ProtectRange(const void* address, size_t size);
void Vendrak_UnprotectRange(const void* address, size_t size);
void Vendrak_SetBlockProtection(const void* block, VendrakProtection protection);
void Vendrak_ProtectBlock(const void* block);
void Vendrak_UnprotectBlock(const void* block);
bool Vendrak_IsProtectedAddress(const void* address);
