#include "update/zipman/inflatestream.h"

#include <algorithm>
#include <cstring>

InflateStream::InflateStream(InflateSource& source, uint64_t compressedSize, uint32_t size)
    : m_inflater(source, compressedSize), m_size(size) {}

namespace {

// Below half a window a direct read saves little: the window keeps the last
// 32 KB read in any case.
constexpr uint64_t kDirectReadMinimum = Inflater::kWindowSize / 2;

}  // namespace

uint32_t InflateStream::available() const {
  const uint64_t windowEnd = m_inflater.beforeWindow() + m_inflater.produced();
  const uint64_t end = std::min<uint64_t>(windowEnd, m_size);
  const uint64_t position = tell();
  return position < end ? static_cast<uint32_t>(end - position) : 0;
}

bool InflateStream::fillWindow() {
  if (tell() >= m_size) return false;
  // The window was used up, so the position stays where the data decoded so far
  // ends, whether or not the fill moved on.
  const uint64_t decodedEnd = m_inflater.beforeWindow() + m_inflater.produced();
  const bool filled = m_inflater.fill();
  m_readPosition = static_cast<uint32_t>(decodedEnd - m_inflater.beforeWindow());
  return filled;
}

uint32_t InflateStream::copyOut(uint8_t* out, uint32_t limit, bool toLineFeed) {
  uint32_t copied = 0;
  while (copied < limit) {
    uint32_t run = available();
    if (run == 0) {
      // A large read takes stored data straight from the decoder, without a
      // pass through the window.
      const uint64_t left =
          std::min<uint64_t>(limit - copied, m_size - std::min<uint64_t>(tell(), m_size));
      if (!toLineFeed && left >= kDirectReadMinimum) {
        const uint32_t direct = m_inflater.readStored(out + copied, static_cast<uint32_t>(left));
        if (direct > 0) {
          copied += direct;
          m_readPosition = m_inflater.produced();
          continue;
        }
      }
      if (!fillWindow()) break;
      continue;
    }
    run = std::min(run, limit - copied);
    const uint8_t* start = m_inflater.window() + m_readPosition;
    const void* feed = toLineFeed ? std::memchr(start, '\n', run) : nullptr;
    if (feed != nullptr) run = static_cast<uint32_t>(static_cast<const uint8_t*>(feed) - start) + 1;
    std::memcpy(out + copied, start, run);
    m_readPosition += run;
    copied += run;
    if (feed != nullptr) break;
  }
  return copied;
}

uint32_t InflateStream::read(void* buffer, uint32_t count) {
  return copyOut(static_cast<uint8_t*>(buffer), count, false);
}

void InflateStream::rewind() {
  // While the window still starts at the first byte, going back is free.
  if (m_inflater.beforeWindow() != 0) m_inflater.reset();
  m_readPosition = 0;
}

bool InflateStream::seek(int64_t position) {
  if (position < 0 || position > m_size) return false;
  const uint64_t target = static_cast<uint64_t>(position);
  if (target < m_inflater.beforeWindow()) rewind();
  while (m_inflater.beforeWindow() + m_inflater.produced() < target) {
    m_readPosition = m_inflater.produced();
    if (!fillWindow()) return false;
  }
  m_readPosition = static_cast<uint32_t>(target - m_inflater.beforeWindow());
  return true;
}

bool InflateStream::readLine(char* buffer, int capacity) {
  if (buffer == nullptr || capacity < 2) return false;
  const uint32_t copied =
      copyOut(reinterpret_cast<uint8_t*>(buffer), static_cast<uint32_t>(capacity - 1), true);
  buffer[copied] = '\0';
  return copied > 0;
}
