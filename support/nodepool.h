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
      : m_nodeSize(nodeSize < sizeof(FreeNode) ? sizeof(FreeNode) : roundUp(nodeSize)) {}
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  size_t nodeSize() const { return m_nodeSize; }
  size_t nodesPerChunk() const { return kChunkSize / m_nodeSize; }

  // Makes sure at least count nodes are free; false when no chunk can be had.
  bool reserve(size_t count) {
    while (m_freeCount < count) {
      if (!addChunk()) return false;
    }
    return true;
  }

  void* take() {
    if (m_free == nullptr && !addChunk()) return nullptr;
    FreeNode* node = m_free;
    m_free = node->next;
    --m_freeCount;
    return node;
  }

  void give(void* node) {
    FreeNode* freed = static_cast<FreeNode*>(node);
    freed->next = m_free;
    m_free = freed;
    ++m_freeCount;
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
    for (size_t i = 0; i + m_nodeSize <= kChunkSize; i += m_nodeSize) give(chunk + i);
    return true;
  }

  size_t m_nodeSize;
  FreeNode* m_free = nullptr;
  size_t m_freeCount = 0;
};

// Standard allocator over a NodePool, for node-based containers only.
template <typename T>
class PoolAllocator {
 public:
  using value_type = T;

  explicit PoolAllocator(NodePool& pool) : m_pool(&pool) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : m_pool(other.pool()) {}

  T* allocate(size_t count) {
    // Only single nodes of a size the pool was made for; callers reserve first,
    // so running dry here is a broken invariant, not an out-of-memory state.
    if (count != 1 || sizeof(T) > m_pool->nodeSize()) std::abort();
    void* node = m_pool->take();
    if (node == nullptr) std::abort();
    return static_cast<T*>(node);
  }
  void deallocate(T* node, size_t) { m_pool->give(node); }

  NodePool* pool() const { return m_pool; }
  template <typename U>
  bool operator==(const PoolAllocator<U>& other) const {
    return m_pool == other.pool();
  }

 private:
  NodePool* m_pool;
};

}  // namespace vendrak
