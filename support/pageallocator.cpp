// The page allocator behind "-memfussy": every block gets committed pages of its
// own followed by as many reserved, uncommitted guard pages, and freed spans are
// handed out again only after the placement has wrapped around all the reserved
// address space. Its bookkeeping (maps, node pools, the freed-block history)
// lives outside the heap it implements.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>

#include "platform/os/memory.h"
#include "support/heap.h"
#include "support/heapinternal.h"
#include "support/nodepool.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kRegionGranule = 8192;
constexpr size_t kDefaultRegion = 0x10000000;  // 256 MB
constexpr size_t kLargeSpan = 0x40000000;      // 1 GB
constexpr size_t kSmallestRegion = 65536;
constexpr size_t kInitialRegions = 4;
constexpr size_t kHistoryLimit = 8192;
// Map nodes of both maps fit in this size (tree links plus key and record).
constexpr size_t kMapNodeSize = 80;

struct BlockRecord {
  uintptr_t address = 0;
  size_t size = 0;
  uint32_t allocationNumber = 0;
};

template <typename Value>
using PoolMap = std::map<uintptr_t, Value, std::less<uintptr_t>,
                         vendrak::PoolAllocator<std::pair<const uintptr_t, Value>>>;

using BlockAllocator = vendrak::PoolAllocator<std::pair<const uintptr_t, BlockRecord>>;
using RangeAllocator = vendrak::PoolAllocator<std::pair<const uintptr_t, size_t>>;

size_t spanPages(size_t size) {
  return vendrak::roundUpTo(size == 0 ? 1 : size, kPage);
}

class PageAllocator {
 public:
  PageAllocator()
      : m_blocks(BlockAllocator(m_blockPool)), m_freeRanges(RangeAllocator(m_rangePool)) {
    for (size_t i = 0; i < kInitialRegions; ++i) reserveRegion(kDefaultRegion, 0);
  }

  void* allocate(size_t size);
  void release(void* block);
  size_t sizeOf(const void* block) const;
  const BlockRecord* findBlock(uintptr_t address) const;
  bool describeFreed(uintptr_t address, char* text, size_t textSize) const;

 private:
  bool reserveRegion(size_t region, size_t minimum);
  bool grow(size_t span);
  uintptr_t take(size_t length);
  uintptr_t carve(PoolMap<size_t>::iterator range, size_t length);
  bool addFreeRange(uintptr_t start, size_t length);
  void remember(const BlockRecord& record);
  // The statistics show where the next block goes.
  void moveNext(uintptr_t location) {
    m_next = location;
    vendrak::heapStatistics().nextLocation.set(location);
  }

  vendrak::NodePool m_blockPool{kMapNodeSize};
  vendrak::NodePool m_rangePool{kMapNodeSize};
  PoolMap<BlockRecord> m_blocks;
  PoolMap<size_t> m_freeRanges;
  uintptr_t m_next = 0;
  BlockRecord* m_history = nullptr;
  size_t m_historyCapacity = 0;
  size_t m_historyCount = 0;  // frees so far; slot = count mod kHistoryLimit
};

// Reserves a region (plus a granule at its end that is never handed out),
// halving the size until the system agrees or it gets too small.
bool PageAllocator::reserveRegion(size_t region, size_t minimum) {
  for (;;) {
    void* start = os::reserveMemory(region + kRegionGranule);
    if (start != nullptr) {
      const uintptr_t address = reinterpret_cast<uintptr_t>(start);
      if (address + region <= os::userSpaceTop() && addFreeRange(address, region)) {
        return true;
      }
      os::releaseMemory(start, region + kRegionGranule);
    }
    region = region / 2 / kRegionGranule * kRegionGranule;
    if (region < kSmallestRegion || region < minimum) return false;
  }
}

bool PageAllocator::grow(size_t span) {
  size_t region = kDefaultRegion;
  if (span > kDefaultRegion / 2 && span < kLargeSpan) {
    region = vendrak::roundUpTo(2 * span, kRegionGranule);
  }
  if (span > region) region = vendrak::roundUpTo(span, kRegionGranule);
  return reserveRegion(region, span);
}

// Finds room for `length` bytes, walking forward from the next location so that
// freed spans are reused only after a wrap-around. 0 when nothing fits.
uintptr_t PageAllocator::take(size_t length) {
  if (m_freeRanges.empty()) return 0;
  auto range = m_freeRanges.upper_bound(m_next);
  if (m_next != 0 && range != m_freeRanges.begin()) {
    auto before = std::prev(range);
    const uintptr_t end = before->first + before->second;
    if (m_next < end && end - m_next >= length) range = before;
  }
  int passes = 0;
  for (;;) {
    if (range == m_freeRanges.end()) {
      range = m_freeRanges.begin();
      vendrak::heapStatistics().nextLocationWraps.add(1);
      moveNext(0);
      ++passes;
    }
    if (range->second >= length) return carve(range, length);
    ++range;
    if (passes >= 2) return 0;
  }
}

uintptr_t PageAllocator::carve(PoolMap<size_t>::iterator range, size_t length) {
  const uintptr_t start = range->first;
  const uintptr_t end = start + range->second;
  m_freeRanges.erase(range);
  const bool fromNext = m_next != 0 && m_next >= start && m_next <= end && end - m_next >= length;
  const uintptr_t span = fromNext ? m_next : start;
  if (span > start) m_freeRanges.emplace(start, span - start);
  if (span + length < end) m_freeRanges.emplace(span + length, end - (span + length));
  moveNext(span + length);
  return span;
}

// Gives a range back, merged with the ranges it touches. Needs one free node.
bool PageAllocator::addFreeRange(uintptr_t start, size_t length) {
  if (!m_rangePool.reserve(1)) return false;
  uintptr_t end = start + length;
  auto after = m_freeRanges.lower_bound(start);
  if (after != m_freeRanges.end() && after->first == end) {
    end += after->second;
    after = m_freeRanges.erase(after);
  }
  if (after != m_freeRanges.begin()) {
    auto before = std::prev(after);
    if (before->first + before->second == start) {
      before->second = end - before->first;
      return true;
    }
  }
  m_freeRanges.emplace_hint(after, start, end - start);
  return true;
}

void* PageAllocator::allocate(size_t size) {
  const size_t pages = spanPages(size);
  const size_t span = 2 * pages;
  if (span < pages) return nullptr;
  // Carving may split a range in two and the block needs a record: make room
  // before touching the maps, so that no map operation can run dry halfway.
  if (!m_rangePool.reserve(2) || !m_blockPool.reserve(1)) return nullptr;
  uintptr_t start = take(span);
  if (start == 0) {
    if (!grow(span) || !m_rangePool.reserve(2)) return nullptr;
    start = take(span);
    if (start == 0) return nullptr;
  }
  if (!os::commitMemory(reinterpret_cast<void*>(start), pages)) {
    addFreeRange(start, span);
    return nullptr;
  }
  const size_t slack = (kPage - size % kPage) % kPage;
  const bool backAlign = Vendrak_IsBackAlign();
  const uintptr_t block = backAlign ? start + slack : start;
  const uintptr_t slackStart = backAlign ? start : block + size;
  Vendrak_FillPattern(reinterpret_cast<void*>(slackStart), VENDRAK_SLACK_PATTERN, slack);

  BlockRecord record;
  record.address = block;
  record.size = size;
  record.allocationNumber = vendrak::heapStatistics().allocationRequests.get();
  m_blocks.emplace(block, record);
  Vendrak_CountAlloc(size);
  vendrak::countPageBytes(size, true);
  return reinterpret_cast<void*>(block);
}

void PageAllocator::release(void* block) {
  auto found = m_blocks.find(reinterpret_cast<uintptr_t>(block));
  if (found == m_blocks.end()) return;
  const BlockRecord record = found->second;
  const size_t slack = (kPage - record.size % kPage) % kPage;
  const uintptr_t pageStart = record.address / kPage * kPage;
  const uintptr_t slackStart = Vendrak_IsBackAlign() ? pageStart : record.address + record.size;
  Vendrak_CheckPattern(reinterpret_cast<const void*>(slackStart), VENDRAK_SLACK_PATTERN, slack);

  remember(record);
  m_blocks.erase(found);
  Vendrak_CountFree(record.size);
  vendrak::countPageBytes(record.size, false);

  const size_t pages = spanPages(record.size);
  os::decommitMemory(reinterpret_cast<void*>(pageStart), pages);
  // Without a node for the range the span merely stays out of use.
  addFreeRange(pageStart, 2 * pages);
}

// The history is a diagnostic aid: when it cannot grow, the record is dropped
// rather than failing the free.
void PageAllocator::remember(const BlockRecord& record) {
  const size_t slot = m_historyCount % kHistoryLimit;
  if (slot >= m_historyCapacity) {
    const size_t capacity =
        m_historyCapacity == 0 ? 256 : std::min(2 * m_historyCapacity, kHistoryLimit);
    auto* grown = static_cast<BlockRecord*>(std::malloc(capacity * sizeof(BlockRecord)));
    if (grown == nullptr) return;
    if (m_historyCapacity != 0)
      std::memcpy(grown, m_history, m_historyCapacity * sizeof(BlockRecord));
    std::free(m_history);
    m_history = grown;
    m_historyCapacity = capacity;
  }
  m_history[slot] = record;
  ++m_historyCount;
}

size_t PageAllocator::sizeOf(const void* block) const {
  auto found = m_blocks.find(reinterpret_cast<uintptr_t>(block));
  return found == m_blocks.end() ? 0 : found->second.size;
}

// The live block with the greatest address not above the given one.
const BlockRecord* PageAllocator::findBlock(uintptr_t address) const {
  auto after = m_blocks.upper_bound(address);
  if (after == m_blocks.begin()) return nullptr;
  return &std::prev(after)->second;
}

bool contains(const BlockRecord& record, uintptr_t address) {
  return record.address != 0 && record.address <= address && address - record.address < record.size;
}

int formatBlockInfo(const BlockRecord& record, char* text, size_t textSize) {
  const int length =
      std::snprintf(text, textSize, "\tBlock info: %zu bytes at %016" PRIXPTR " - Alloc #%" PRIu32,
                    record.size, record.address, record.allocationNumber);
  if (length < 0) return 0;
  return static_cast<size_t>(length) < textSize ? length : static_cast<int>(textSize - 1);
}

bool PageAllocator::describeFreed(uintptr_t address, char* text, size_t textSize) const {
  bool found = false;
  size_t used = 0;
  const size_t filled = std::min(m_historyCount, m_historyCapacity);
  for (size_t slot = filled; slot-- > 0 && textSize - used > 100;) {
    if (!contains(m_history[slot], address)) continue;
    if (found) text[used++] = '\n';
    used += static_cast<size_t>(formatBlockInfo(m_history[slot], text + used, textSize - used));
    found = true;
  }
  text[used] = '\0';
  return found;
}

PageAllocator* g_allocator = nullptr;

// Made at the first page-allocator operation, never destroyed: blocks are
// freed by static destructors until the very end.
PageAllocator& allocator() {
  if (g_allocator == nullptr) g_allocator = new PageAllocator;
  return *g_allocator;
}

void protectPages(uintptr_t start, uintptr_t end, VendrakProtection protection) {
  if (start >= end || !Vendrak_IsBlockProtection()) return;
  os::protectMemory(reinterpret_cast<void*>(start), end - start,
                    protection == VendrakProtection::ReadOnly ? os::PageAccess::ReadOnly
                                                              : os::PageAccess::ReadWrite);
}

}  // namespace

void* Vendrak_PageAlloc(size_t size) {
  if (size > VENDRAK_MAX_BLOCK_SIZE) return nullptr;
  std::lock_guard guard(Vendrak_GetHeapLock());
  return allocator().allocate(size);
}

void Vendrak_PageFree(void* block) {
  if (block == nullptr) return;
  std::lock_guard guard(Vendrak_GetHeapLock());
  allocator().release(block);
}

void* Vendrak_PageRealloc(void* block, size_t size) {
  std::lock_guard guard(Vendrak_GetHeapLock());
  if (size == 0) {
    Vendrak_PageFree(block);
    return nullptr;
  }
  void* resized = Vendrak_PageAlloc(size);
  if (resized == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(resized, block, std::min(Vendrak_PageSize(block), size));
    Vendrak_PageFree(block);
  }
  return resized;
}

size_t Vendrak_PageSize(const void* block) {
  std::lock_guard guard(Vendrak_GetHeapLock());
  return allocator().sizeOf(block);
}

int Vendrak_DescribeBlock(const void* address, char* text, size_t textSize) {
  if (text == nullptr || textSize == 0) return 0;
  std::lock_guard guard(Vendrak_GetHeapLock());
  const uintptr_t probe = reinterpret_cast<uintptr_t>(address);
  const BlockRecord* record = g_allocator == nullptr ? nullptr : g_allocator->findBlock(probe);
  if (record != nullptr && contains(*record, probe))
    return formatBlockInfo(*record, text, textSize);
  std::snprintf(text, textSize, "Address is not within an allocated block.");
  return 0;
}

bool Vendrak_DescribeFreedBlocks(const void* address, char* text, size_t textSize) {
  if (text == nullptr || textSize == 0) return false;
  text[0] = '\0';
  std::lock_guard guard(Vendrak_GetHeapLock());
  if (!Vendrak_IsMemFussy() || g_allocator == nullptr) return false;
  return g_allocator->describeFreed(reinterpret_cast<uintptr_t>(address), text, textSize);
}

void Vendrak_SetRangeProtection(const void* address, size_t size, VendrakProtection protection) {
  const uintptr_t start = vendrak::roundUpTo(reinterpret_cast<uintptr_t>(address), kPage);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size) / kPage * kPage;
  protectPages(start, end, protection);
}

void Vendrak_ProtectRange(const void* address, size_t size) {
  Vendrak_SetRangeProtection(address, size, VendrakProtection::ReadOnly);
}

void Vendrak_UnprotectRange(const void* address, size_t size) {
  Vendrak_SetRangeProtection(address, size, VendrakProtection::ReadWrite);
}

void Vendrak_SetBlockProtection(const void* block, VendrakProtection protection) {
  if (block == nullptr) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const size_t size = Vendrak_MemSize(block);
  if (!Vendrak_IsMemFussy()) {
    Vendrak_SetRangeProtection(block, size, protection);
    return;
  }
  // Page blocks own all their committed pages, so they change as a whole.
  protectPages(start / kPage * kPage, vendrak::roundUpTo(start + size, kPage), protection);
}

void Vendrak_ProtectBlock(const void* block) {
  Vendrak_SetBlockProtection(block, VendrakProtection::ReadOnly);
}

void Vendrak_UnprotectBlock(const void* block) {
  Vendrak_SetBlockProtection(block, VendrakProtection::ReadWrite);
}

bool Vendrak_IsProtectedAddress(const void*) {
  return false;
}
