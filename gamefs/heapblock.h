#pragma once
// Owning pointers for blocks of the support library's heap, so that every path out
// of a function gives its blocks back through Vendrak_Free.
#include "support/heap.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct VendrakFree {
  void operator()(void* block) const { Vendrak_Free(block); }
};

using HeapBytes = std::unique_ptr<uint8_t[], VendrakFree>;

// A tagged block of size bytes (at least one, so an empty block is still a block);
// null when the heap refuses.
inline HeapBytes AllocateTagged(const char* tag, size_t size) {
  return HeapBytes(static_cast<uint8_t*>(Vendrak_MallocTagged(tag, size ? size : 1)));
}
