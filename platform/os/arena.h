#pragma once
// Bump allocation from large blocks, all freed at once: for the many small
// records of one parsed document or model, whose lifetimes end together. The
// blocks come from the allocator the owner names (the support heap for the game
// library, the C runtime for the update library).
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace os {

class Arena {
 public:
  using AllocateBlock = void* (*)(size_t size);
  using FreeBlock = void (*)(void* block);

  Arena(AllocateBlock allocate, FreeBlock free) : m_allocate(allocate), m_free(free) {}
  ~Arena() { clear(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // size bytes aligned to align, a power of two no larger than
  // alignof(std::max_align_t); null when no block can be had.
  void* allocate(size_t size, size_t align);

  // Room for count objects of a type that needs no destructor; null when no block
  // can be had or the size does not fit.
  template <typename T>
  T* allocateArray(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
  }

  // Frees every block; everything allocated so far is gone.
  void clear();

 private:
  struct Block {
    Block* previous;
  };
  static constexpr size_t kFirstBlockSize = 4096;
  static constexpr size_t kLargestBlockSize = size_t(1) << 20;

  AllocateBlock m_allocate;
  FreeBlock m_free;
  Block* m_last = nullptr;
  uintptr_t m_next = 0;
  uintptr_t m_end = 0;
  size_t m_blockSize = kFirstBlockSize;
};

}  // namespace os
