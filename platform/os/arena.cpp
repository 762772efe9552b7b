#include "platform/os/arena.h"

#include <algorithm>

namespace os {

void* Arena::allocate(size_t size, size_t align) {
  uintptr_t at = (m_next + align - 1) & ~uintptr_t(align - 1);
  if (m_last == nullptr || at > m_end || size > m_end - at) {
    // Blocks double up to a limit, so a small document costs little and a large
    // one few blocks; a request larger than that gets a block of its own size.
    const size_t header = (sizeof(Block) + align - 1) & ~(align - 1);
    if (size > SIZE_MAX - header - align) return nullptr;
    const size_t blockSize = std::max(m_blockSize, header + size);
    auto* block = static_cast<Block*>(m_allocate(blockSize));
    if (block == nullptr) return nullptr;
    block->previous = m_last;
    m_last = block;
    // Block starts are aligned for any type; align is at most that.
    at = reinterpret_cast<uintptr_t>(block) + header;
    m_end = reinterpret_cast<uintptr_t>(block) + blockSize;
    m_blockSize = std::min(m_blockSize * 2, kLargestBlockSize);
  }
  m_next = at + size;
  return reinterpret_cast<void*>(at);
}

void Arena::clear() {
  while (m_last != nullptr) {
    Block* previous = m_last->previous;
    m_free(m_last);
    m_last = previous;
  }
  m_next = m_end = 0;
  m_blockSize = kFirstBlockSize;
}

}  // namespace os
