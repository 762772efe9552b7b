#pragma once
// Fixed-size node pool for the bookkeeping maps of the page allocator and the
// timer map. Nodes come from 8192-byte chunks of the runtime allocator, never
// from the support heap (which the page allocator itself implements), so the
// bookkeeping works whatever state the heap is in. Freed nodes go back to the
// pool's free list; chunks are never returned.
//
// Containers cannot report an allocation failure except by throwing, so callers
// make room first with reserve() and fail the operation in hand when it cannot;
// the allocator then never runs dry inside a container call.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vendrak {

class NodePool {
 public:
  static constexpr size_t kChunkSize = 8192;

  explicit NodePool(size_t nodeSize)
      : nodeSize_(nodeSize < sizeof(FreeNode) ? sizeof(FreeNode) : roundUp(nodeSize)) {}
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  size_t nodeSize() const { return nodeSize_; }
  size_t nodesPerChunk() const { return kChunkSize / nodeSize_; }

  // Makes sure at least count nodes are free; false when no chunk can be had.
  bool reserve(size_t count) {
    while (freeCount_ < count) {
      if (!addChunk()) return false;
    }
    return true;
  }

  void* take() {
    if (free_ == nullptr && !addChunk()) return nullptr;
    FreeNode* node = free_;
    free_ = node->next;
    --freeCount_;
    return node;
  }

  void give(void* node) {
    FreeNode* freed = static_cast<FreeNode*>(node);
    freed->next = free_;
    free_ = freed;
    ++freeCount_;
  }

 private:
  struct FreeNode {
    FreeNode* next;
  };

  static size_t roundUp(size_t size) {
    const size_t align = alignof(std::max_align_t);
    return (size + align - 1) / align * align;
  }

  bool addChunk() {
    char* chunk = static_cast<char*>(std::malloc(kChunkSize));
    if (chunk == nullptr) return false;
    for (size_t i = 0; i + nodeSize_ <= kChunkSize; i += nodeSize_) give(chunk + i);
    return true;
  }

  size_t nodeSize_;
  FreeNode* free_ = nullptr;
  size_t freeCount_ = 0;
};

// Standard allocator over a NodePool, for node-based containers only.
template <typename T>
class PoolAllocator {
 public:
  using value_type = T;

  explicit PoolAllocator(NodePool& pool) : pool_(&pool) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : pool_(other.pool()) {}

  T* allocate(size_t count) {
    // Only single nodes of a size the pool was made for; callers reserve first,
    // so running dry here is a broken invariant, not an out-of-memory state.
    if (count != 1 || sizeof(T) > pool_->nodeSize()) std::abort();
    void* node = pool_->take();
    if (node == nullptr) std::abort();
    return static_cast<T*>(node);
  }
  void deallocate(T* node, size_t) { pool_->give(node); }

  NodePool* pool() const { return pool_; }
  template <typename U>
  bool operator==(const PoolAllocator<U>& other) const {
    return pool_ == other.pool();
  }

 private:
  NodePool* pool_;
};

}  // namespace vendrak
