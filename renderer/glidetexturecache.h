#pragma once
// The Glide device's texture memory: every TMU's address range cut into 2 MB
// pieces, each with a free list of address-ordered ranges; textures are placed
// first-fit from the end of a range and the least recently selected ones are
// evicted when nothing fits. Glide itself is reached through a small interface
// so the allocator runs without a board.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ZephGlideTexture;

// One free list: the free ranges of one piece of one TMU, in address order.
class ZephGlideFreeList {
 public:
  ZephGlideFreeList(int32_t tmu, uint32_t start, uint32_t size);
  int32_t tmu() const { return m_tmu; }
  // The address of `size` bytes taken from the end of the first range that holds
  // them, or -1.
  int64_t allocate(uint32_t size);
  // Gives a range back, merging it with its neighbours.
  void release(uint32_t address, uint32_t size);
  uint32_t largest() const;
  struct Range {
    uint32_t start;
    uint32_t size;
  };
  const std::vector<Range>& ranges() const { return m_ranges; }

 private:
  int32_t m_tmu;
  uint32_t m_pieceSize;
  std::vector<Range> m_ranges;
};

class ZephGlideTextureMemory {
 public:
  virtual ~ZephGlideTextureMemory() = default;
  virtual int32_t tmuCount() const = 0;
  virtual uint32_t minAddress(int32_t tmu) const = 0;
  virtual uint32_t maxAddress(int32_t tmu) const = 0;
  virtual void download(ZephGlideTexture* texture, int32_t tmu, uint32_t address) = 0;
};

class ZephGlideTextureCache {
 public:
  static constexpr uint32_t kPieceSize = 0x200000;

  explicit ZephGlideTextureCache(ZephGlideTextureMemory* memory);
  // Rebuilds the free lists from the board's ranges; every texture becomes
  // non-resident and leaves the recency list.
  void reset();
  // Makes the texture resident (downloading it) and the most recently used.
  // False when it cannot fit into an empty piece: nothing is evicted for it.
  enum class Selected { Hit, Downloaded, TooLarge };
  Selected select(ZephGlideTexture* texture);
  // Gives the texture's memory back and drops it from the recency list.
  void release(ZephGlideTexture* texture);

  const std::vector<ZephGlideFreeList>& freeLists() const { return m_lists; }
  ZephGlideTexture* newest() const { return m_newest; }
  ZephGlideTexture* oldest() const { return m_oldest; }

 private:
  bool makeResident(ZephGlideTexture* texture);
  bool tryPlace(ZephGlideTexture* texture, size_t list);
  void evict(ZephGlideTexture* texture);
  void unlink(ZephGlideTexture* texture);
  void pushNewest(ZephGlideTexture* texture);

  ZephGlideTextureMemory* m_memory;
  ZephGlideTexture* m_newest = nullptr;
  ZephGlideTexture* m_oldest = nullptr;
  std::vector<ZephGlideFreeList> m_lists;
  uint32_t m_largestPiece = 0;
};
