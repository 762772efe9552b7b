#include "support/heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/debugoutput.h"
#include "support/heapinternal.h"
#include "support/switches.h"

namespace {

// Blocks of the normal mode carry a header in front of them: the requested size,
// since the runtime's usable size is larger than what was asked for and the
// statistics must count exactly what the caller asked for so that they return to
// their baseline when everything is freed; and the block's size class (below). The
// header keeps the block aligned for any type.
struct BlockHeader {
  size_t size;
  uint32_t sizeClass;
};
constexpr size_t kHeaderSize = alignof(std::max_align_t);
static_assert(kHeaderSize >= sizeof(BlockHeader));

// Small blocks come in size classes of 16 bytes up to 512, each taken from the
// runtime heap at its class's full size. A freed one waits on its class's free list
// (a few dozen at most) for the next request of that class: most blocks the
// programs allocate are small and short-lived, and taking one off a list under the
// lock the heap holds anyway costs a fraction of a trip through the runtime heap.
// Larger blocks, and blocks a resize made, go straight back. Under a sanitizer every
// block is taken and given back at its own size, so that an overrun or a use after
// free is still caught at once.
constexpr size_t kClassBytes = 16;
constexpr uint32_t kSizeClasses = 32;  // up to 512 bytes
constexpr uint32_t kKeptPerClass = 32;
constexpr uint32_t kNoSizeClass = UINT32_MAX;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kKeepsSmallBlocks = false;
#else
constexpr bool kKeepsSmallBlocks = true;
#endif

struct FreeBlock {
  FreeBlock* next;
};

struct FreeList {
  FreeBlock* first = nullptr;
  uint32_t count = 0;
};

// Under the heap lock. Constant-initialised like the lock.
constinit FreeList g_freeLists[kSizeClasses];

[[gnu::always_inline]] inline uint32_t sizeClassOf(size_t size) {
  if (!kKeepsSmallBlocks || size > kSizeClasses * kClassBytes) return kNoSizeClass;
  return static_cast<uint32_t>(size == 0 ? 0 : (size - 1) / kClassBytes);
}

struct HeapOptions {
  bool pageAllocator;
  bool backAlign;
  bool fill;
  uint32_t fillValue;
  bool blockProtection;
};

std::atomic<bool> g_presetFussy{false};
std::atomic<bool> g_optionsRead{false};
std::atomic<VendrakOutOfMemoryCallback> g_outOfMemoryCallback{nullptr};

HeapOptions readOptions() {
  HeapOptions options{};
  options.pageAllocator = Vendrak_GetSwitchFlag("MemFussy", 0, g_presetFussy.load(), "-memfussy",
                                                "-memnofussy", "-memfrontalign");
  options.backAlign = Vendrak_GetSwitchFlag("BackAlign", 0, true, nullptr, "-memfrontalign");
  options.fill = Vendrak_GetSwitchFlag("MemSet", 0, false, "-memset", "-memnoset");
  options.fillValue = static_cast<uint32_t>(Vendrak_GetSwitchValue(
      "MemSetValue", 0, static_cast<int32_t>(VENDRAK_DEFAULT_FILL_VALUE), "-memset"));
  options.blockProtection = Vendrak_GetSwitchFlag("BlockProtection", 0, true, nullptr, "-zanvo");
  g_optionsRead = true;
  return options;
}

// The normal mode's path through the heap is a few dozen instructions around
// the runtime allocator's own, so the helpers it takes on every block are
// inlined: a call each would cost a measurable part of an allocation.
[[gnu::always_inline]] inline const HeapOptions& options() {
  static const HeapOptions value = readOptions();
  return value;
}

vendrak::HeapStatistics g_stats;

// Constant-initialised and trivially destroyed, so it works before any
// constructor and after every destructor of the program has run. This file
// names it directly rather than through Vendrak_GetHeapLock, which as an
// exported function of position-independent code is called, not inlined.
constinit VendrakHeapLock g_heapLock;

[[gnu::always_inline]] inline void countAlloc(size_t size) {
  const uint32_t counted = static_cast<uint32_t>(size);
  g_stats.allocationRequests.add(1);
  g_stats.currentBlocks.add(1);
  g_stats.maxBlocks.raiseTo(g_stats.currentBlocks.get());
  uint64_t remainder = uint64_t{g_stats.bytesRequested.get()} + counted;
  while (remainder >= 1000000000u) {
    remainder -= 1000000000u;
    g_stats.bytesRequestedBillions.add(1);
  }
  g_stats.bytesRequested.set(static_cast<uint32_t>(remainder));
  g_stats.currentBytes.add(counted);
  g_stats.maxBytes.raiseTo(g_stats.currentBytes.get());
}

[[gnu::always_inline]] inline void countFree(size_t size) {
  g_stats.currentBlocks.subtract(1);
  g_stats.currentBytes.subtract(static_cast<uint32_t>(size));
}

BlockHeader& headerOf(void* block) {
  return *reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeaderSize);
}

void* runtimeAlloc(size_t size) {
  const uint32_t sizeClass = sizeClassOf(size);
  char* base;
  if (sizeClass == kNoSizeClass) {
    base = static_cast<char*>(std::malloc(size + kHeaderSize));
  } else if (FreeList& list = g_freeLists[sizeClass]; list.first != nullptr) {
    base = reinterpret_cast<char*>(list.first);
    list.first = list.first->next;
    --list.count;
  } else {
    base = static_cast<char*>(std::malloc((sizeClass + 1) * kClassBytes + kHeaderSize));
  }
  if (base == nullptr) return nullptr;
  void* block = base + kHeaderSize;
  headerOf(block) = {size, sizeClass};
  countAlloc(size);
  return block;
}

void runtimeFree(void* block) {
  const BlockHeader header = headerOf(block);
  countFree(header.size);
  char* base = static_cast<char*>(block) - kHeaderSize;
  if (header.sizeClass != kNoSizeClass) {
    FreeList& list = g_freeLists[header.sizeClass];
    if (list.count < kKeptPerClass) {
      list.first = new (base) FreeBlock{list.first};
      ++list.count;
      return;
    }
  }
  std::free(base);
}

// One attempt of the runtime heap's resize; counts the change when it happened.
void* runtimeRealloc(void* block, size_t size) {
  if (size == 0) {
    runtimeFree(block);
    return nullptr;
  }
  if (block == nullptr) return runtimeAlloc(size);
  BlockHeader& header = headerOf(block);
  const size_t oldSize = header.size;
  // A small block whose class still holds the new size stays where it is.
  if (header.sizeClass != kNoSizeClass && size <= (header.sizeClass + 1) * kClassBytes) {
    header.size = size;
    countFree(oldSize);
    countAlloc(size);
    return block;
  }
  char* base =
      static_cast<char*>(std::realloc(static_cast<char*>(block) - kHeaderSize, size + kHeaderSize));
  if (base == nullptr) return nullptr;
  void* resized = base + kHeaderSize;
  // The runtime sized it for this request alone: it no longer fits its old class.
  headerOf(resized) = {size, kNoSizeClass};
  countFree(oldSize);
  countAlloc(size);
  return resized;
}

}  // namespace

namespace vendrak {

HeapStatistics& heapStatistics() {
  return g_stats;
}

void countPageBytes(size_t size, bool allocated) {
  const uint32_t rounded = static_cast<uint32_t>(roundUpTo(size, 4096));
  if (allocated) {
    g_stats.currentPageBytes.add(rounded);
    g_stats.maxPageBytes.raiseTo(g_stats.currentPageBytes.get());
  } else {
    g_stats.currentPageBytes.subtract(rounded);
  }
}

bool retryAfterOutOfMemory() {
  VendrakOutOfMemoryCallback callback = g_outOfMemoryCallback.load();
  if (callback == nullptr) return false;
  callback();
  return g_outOfMemoryCallback.load() != nullptr;
}

}  // namespace vendrak

VendrakHeapLock& Vendrak_GetHeapLock() {
  return g_heapLock;
}

void* Vendrak_Malloc(size_t size) {
  std::lock_guard guard(g_heapLock);
  const HeapOptions& opts = options();
  for (;;) {
    void* block = nullptr;
    if (size <= VENDRAK_MAX_BLOCK_SIZE) {
      block = opts.pageAllocator ? Vendrak_PageAlloc(size) : runtimeAlloc(size);
    }
    if (block != nullptr) {
      if (opts.fill) Vendrak_FillPattern(block, opts.fillValue, size);
      return block;
    }
    // An oversize request can never succeed, so asking the callback to make
    // room would only repeat for as long as it stays installed.
    if (size > VENDRAK_MAX_BLOCK_SIZE || !vendrak::retryAfterOutOfMemory()) return nullptr;
  }
}

void* Vendrak_MallocTagged(const char*, size_t size) {
  return Vendrak_Malloc(size);
}

void* Vendrak_Calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = Vendrak_Malloc(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void* Vendrak_Realloc(void* block, size_t size) {
  std::lock_guard guard(g_heapLock);
  const HeapOptions& opts = options();
  if (!opts.pageAllocator && block == nullptr && size == 0) return nullptr;
  for (;;) {
    void* result = nullptr;
    if (size <= VENDRAK_MAX_BLOCK_SIZE) {
      result = opts.pageAllocator ? Vendrak_PageRealloc(block, size) : runtimeRealloc(block, size);
    }
    if (result != nullptr || size == 0) return result;
    if (size > VENDRAK_MAX_BLOCK_SIZE || !vendrak::retryAfterOutOfMemory()) return nullptr;
  }
}

void* Vendrak_ReallocTagged(void* block, const char*, size_t size) {
  return Vendrak_Realloc(block, size);
}

char* Vendrak_StrDup(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(Vendrak_Malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

void Vendrak_Free(void* block) {
  if (block == nullptr) return;
  std::lock_guard guard(g_heapLock);
  if (options().pageAllocator) {
    Vendrak_PageFree(block);
  } else {
    runtimeFree(block);
  }
}

size_t Vendrak_MemSize(const void* block) {
  if (block == nullptr) return 0;
  std::lock_guard guard(g_heapLock);
  if (options().pageAllocator) return Vendrak_PageSize(block);
  return headerOf(const_cast<void*>(block)).size;
}

VendrakOutOfMemoryCallback Vendrak_SetOutOfMemoryCallback(VendrakOutOfMemoryCallback callback) {
  return g_outOfMemoryCallback.exchange(callback);
}

bool Vendrak_PresetMemFussy() {
  const bool alreadyRead = g_optionsRead.load();
  if (!alreadyRead) g_presetFussy = true;
  return alreadyRead;
}

bool Vendrak_IsMemFussy() {
  return options().pageAllocator;
}
bool Vendrak_IsMemSet() {
  return options().fill;
}
uint32_t Vendrak_GetMemSetValue() {
  return options().fillValue;
}
bool Vendrak_IsBackAlign() {
  return options().backAlign;
}
bool Vendrak_IsBlockProtection() {
  return options().blockProtection;
}

void Vendrak_FillPattern(void* block, uint32_t value, size_t size) {
  unsigned char* bytes = static_cast<unsigned char*>(block);
  const size_t words = size / 4;
  for (size_t i = 0; i < words; ++i) std::memcpy(bytes + i * 4, &value, 4);
  for (size_t i = 0; i < size % 4; ++i) {
    bytes[words * 4 + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

void Vendrak_CheckPattern(const void* block, uint32_t value, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  const size_t words = size / 4;
  for (size_t i = 0; i < words; ++i) {
    uint32_t word;
    std::memcpy(&word, bytes + i * 4, 4);
    if (word != value) vendrak::debugBreak();
  }
  for (size_t i = 0; i < size % 4; ++i) {
    if (bytes[words * 4 + i] != static_cast<unsigned char>(value >> (8 * i))) vendrak::debugBreak();
  }
}

bool Vendrak_IsNearFillPattern(uint32_t value, uint32_t tolerance) {
  const HeapOptions& opts = options();
  if (!opts.fill || opts.fillValue == 0) return false;
  const int64_t probe = static_cast<int32_t>(value);
  for (unsigned shift = 0; shift < 32; shift += 8) {
    const uint32_t rotated =
        shift == 0 ? opts.fillValue : (opts.fillValue >> shift) | (opts.fillValue << (32 - shift));
    const int64_t distance = probe - static_cast<int32_t>(rotated);
    if (distance <= static_cast<int64_t>(tolerance) &&
        -distance <= static_cast<int64_t>(tolerance)) {
      return true;
    }
  }
  return false;
}

VendrakMemoryStats Vendrak_GetMemoryStats() {
  VendrakMemoryStats copy;
  copy.allocationRequests = g_stats.allocationRequests.get();
  copy.currentBlocks = g_stats.currentBlocks.get();
  copy.maxBlocks = g_stats.maxBlocks.get();
  copy.bytesRequested = g_stats.bytesRequested.get();
  copy.bytesRequestedBillions = g_stats.bytesRequestedBillions.get();
  copy.currentBytes = g_stats.currentBytes.get();
  copy.maxBytes = g_stats.maxBytes.get();
  copy.currentPageBytes = g_stats.currentPageBytes.get();
  copy.maxPageBytes = g_stats.maxPageBytes.get();
  copy.nextLocationWraps = g_stats.nextLocationWraps.get();
  copy.nextLocation = g_stats.nextLocation.get();
  return copy;
}

void Vendrak_CountAlloc(size_t size) {
  std::lock_guard guard(g_heapLock);
  countAlloc(size);
}

void Vendrak_CountFree(size_t size) {
  std::lock_guard guard(g_heapLock);
  countFree(size);
}

void Vendrak_ResetMemoryStats() {
  std::lock_guard guard(g_heapLock);
  // The next location is the allocator's state, not a statistic.
  for (vendrak::RelaxedValue<uint32_t>* figure :
       {&g_stats.allocationRequests, &g_stats.currentBlocks, &g_stats.maxBlocks,
        &g_stats.bytesRequested, &g_stats.bytesRequestedBillions, &g_stats.currentBytes,
        &g_stats.maxBytes, &g_stats.currentPageBytes, &g_stats.maxPageBytes,
        &g_stats.nextLocationWraps}) {
    figure->set(0);
  }
}
