/*
 * Keeps texture memory on the Glide device's TMUs as free lists, one for each piece of each TMU's
 * address range, plus a doubly linked recency list of resident textures running from m_oldest to
 * m_newest. select calls makeResident, which places a texture with tryPlace and, when nothing
 * fits, evicts the oldest textures until it does. The placed texture is then downloaded through
 * the memory interface. A texture's freeList holds the index of the list it sits in, or -1 when it
 * is not resident. The constructor runs reset so the lists exist before any placement.
 */
#include "renderer/glidetexturecache.h"

#include <algorithm>

#include "renderer/glidedevice.h"

ZephGlideFreeList::ZephGlideFreeList(int32_t tmu, uint32_t start, uint32_t size)
    : m_tmu(tmu), m_pieceSize(size) {
  if (size > 0) m_ranges.push_back(Range{start, size});
}

// Space is taken from the end of a range so the range's start stays put: range {0x100000,
// 0x200000} with size 0x1000 gives 0x2FF000 and leaves {0x100000, 0x1FF000}. A range used up
// exactly is erased, so no empty ranges remain.
int64_t ZephGlideFreeList::allocate(uint32_t size) {
  for (size_t i = 0; i < m_ranges.size(); ++i) {
    Range& range = m_ranges[i];
    if (range.size < size) continue;
    const uint32_t address = range.start + range.size - size;
    range.size -= size;
    if (range.size == 0) m_ranges.erase(m_ranges.begin() + static_cast<ptrdiff_t>(i));
    return address;
  }
  return -1;
}

void ZephGlideFreeList::release(uint32_t address, uint32_t size) {
  // Inserting before the first range that does not start below the address keeps the list in
  // address order. For example, freeing {0x100, 0x100} between {0, 0x100} and {0x200, 0x100} joins
  // all three into {0, 0x300}.
  auto next = std::lower_bound(m_ranges.begin(), m_ranges.end(), address,
                               [](const Range& r, uint32_t a) { return r.start < a; });
  auto at = m_ranges.insert(next, Range{address, size});
  // Merge with the range after, then with the one before.
  if (at + 1 != m_ranges.end() && at->start + at->size == (at + 1)->start) {
    at->size += (at + 1)->size;
    m_ranges.erase(at + 1);
  }
  if (at != m_ranges.begin() && (at - 1)->start + (at - 1)->size == at->start) {
    (at - 1)->size += at->size;
    m_ranges.erase(at);
  }
}

uint32_t ZephGlideFreeList::largest() const {
  uint32_t best = 0;
  for (const Range& r : m_ranges) best = std::max(best, r.size);
  return best;
}

ZephGlideTextureCache::ZephGlideTextureCache(ZephGlideTextureMemory* memory) : m_memory(memory) {
  reset();
}

void ZephGlideTextureCache::reset() {
  while (m_newest != nullptr) {
    ZephGlideTexture* texture = m_newest;
    unlink(texture);
    texture->freeList = -1;
  }
  m_lists.clear();
  m_largestPiece = 0;
  // Each TMU's [min, max) range is cut into kPieceSize pieces, with a shorter last one: 0 to
  // 0x500000 gives 0x200000, 0x200000 and 0x100000. The 64-bit start keeps the step from wrapping.
  for (int32_t tmu = 0; tmu < m_memory->tmuCount(); ++tmu) {
    const uint64_t end = m_memory->maxAddress(tmu);
    for (uint64_t start = m_memory->minAddress(tmu); start < end; start += kPieceSize) {
      const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(kPieceSize, end - start));
      m_lists.emplace_back(tmu, static_cast<uint32_t>(start), size);
      m_largestPiece = std::max(m_largestPiece, size);
    }
  }
}

// A texture not on the list has null links and is neither end, so unlinking it changes nothing.
void ZephGlideTextureCache::unlink(ZephGlideTexture* t) {
  if (t->older != nullptr) t->older->newer = t->newer;
  if (t->newer != nullptr) t->newer->older = t->older;
  if (m_newest == t) m_newest = t->older;
  if (m_oldest == t) m_oldest = t->newer;
  t->older = nullptr;
  t->newer = nullptr;
}

void ZephGlideTextureCache::pushNewest(ZephGlideTexture* t) {
  t->older = m_newest;
  t->newer = nullptr;
  if (m_newest != nullptr) m_newest->newer = t;
  m_newest = t;
  if (m_oldest == nullptr) m_oldest = t;
}

bool ZephGlideTextureCache::tryPlace(ZephGlideTexture* texture, size_t list) {
  const int64_t address = m_lists[list].allocate(texture->alignedMemory);
  if (address < 0) return false;
  // The index and address are written only on success, so a failed attempt leaves the texture
  // non-resident.
  texture->freeList = static_cast<int32_t>(list);
  texture->address = static_cast<uint32_t>(address);
  return true;
}

void ZephGlideTextureCache::evict(ZephGlideTexture* texture) {
  if (texture->freeList >= 0)
    m_lists[static_cast<size_t>(texture->freeList)].release(texture->address,
                                                            texture->alignedMemory);
  texture->freeList = -1;
  unlink(texture);
}

bool ZephGlideTextureCache::makeResident(ZephGlideTexture* texture) {
  // A texture no empty piece can hold would empty the whole cache and still not
  // fit, so it is never made resident.
  if (texture->alignedMemory == 0 || texture->alignedMemory > m_largestPiece) return false;
  // The lists are tried from the last one down.
  for (size_t i = m_lists.size(); i-- > 0;)
    if (tryPlace(texture, i)) break;
  while (texture->freeList < 0) {
    ZephGlideTexture* victim = m_oldest;
    if (victim == nullptr) {
      // Everything is free again; a short last piece may not have been tried.
      for (size_t i = m_lists.size(); i-- > 0 && texture->freeList < 0;) tryPlace(texture, i);
      if (texture->freeList < 0) return false;
      break;
    }
    const auto list = static_cast<size_t>(victim->freeList);
    evict(victim);
    // Only the victim's list gained space, so it is the only one retried.
    tryPlace(texture, list);
  }
  m_memory->download(texture, m_lists[static_cast<size_t>(texture->freeList)].tmu(),
                     texture->address);
  return true;
}

ZephGlideTextureCache::Selected ZephGlideTextureCache::select(ZephGlideTexture* texture) {
  Selected result = Selected::Hit;
  if (texture->freeList < 0) {
    if (!makeResident(texture)) return Selected::TooLarge;
    result = Selected::Downloaded;
  }
  // A hit is also moved to the newest end, which makes eviction take the least recently selected
  // texture first.
  unlink(texture);
  pushNewest(texture);
  return result;
}

void ZephGlideTextureCache::release(ZephGlideTexture* texture) {
  evict(texture);
}
