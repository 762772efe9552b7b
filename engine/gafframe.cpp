// Frames made in memory, and the run-length form-1 encoder.
#include "engine/gafframe.h"
#include "engine/surface.h"
#include "support/heap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Record and pixels share one allocation, with an equal-sized depth plane after the pixels when
// asked; 100 by 50 with depth takes sizeof(GafFrame) + 10000 bytes. Sizes outside 0 to 0xFFFF give
// null, as the fields are 16-bit.
GafFrame* createFrame(const char* tag, int32_t width, int32_t height, bool withDepth) {
  if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  const size_t pixels = size_t(width) * size_t(height);
  const size_t planes = withDepth ? 2 : 1;
  void* block = Vendrak_MallocTagged(tag, sizeof(GafFrame) + planes * pixels);
  if (!block) return nullptr;
  auto* frame = new (block) GafFrame;
  frame->width = uint16_t(width);
  frame->height = uint16_t(height);
  frame->data = static_cast<uint8_t*>(block) + sizeof(GafFrame);
  frame->dataSize = pixels;
  if (withDepth) frame->depth = frame->data + pixels;
  return frame;
}

// Collects one row into segments and writes them as form-1 codes.
class RowEncoder {
 public:
  // With out null nothing is written and only the byte count grows, which lets Compress measure a
  // frame without a buffer.
  RowEncoder(uint8_t* out, uint8_t transparent) : m_out(out), m_transparent(transparent) {}

  void add(uint8_t b) {
    switch (m_kind) {
      case Kind::None: start(b); break;
      case Kind::Literal: addToLiteral(b); break;
      case Kind::Transparent:
      case Kind::Repeat:
        // Transparent and repeat runs grow to at most 128 pixels before being flushed.
        if (b == m_value && m_runLength < 128) {
          ++m_runLength;
        } else {
          flush();
          start(b);
        }
        break;
    }
  }

  // Writes the open segment; returns the bytes written for the row.
  size_t finish() {
    flush();
    return m_size;
  }

 private:
  enum class Kind { None, Literal, Transparent, Repeat };

  void start(uint8_t b) {
    m_literal.clear();
    if (b == m_transparent) {
      m_kind = Kind::Transparent;
      m_value = b;
      m_runLength = 1;
    } else {
      m_kind = Kind::Literal;
      m_literal.push_back(b);
    }
  }

  void startRepeat(uint8_t value, int length) {
    m_kind = Kind::Repeat;
    m_value = value;
    m_runLength = length;
    m_literal.clear();
  }

  void addToLiteral(uint8_t b) {
    // Two equal bytes opening a literal become a repeat of 2, and three equal bytes at its end are
    // cut off as a repeat of 3: A B C C C writes the literal A B, then C three times.
    if (b == m_transparent || m_literal.size() == 128) {
      flush();
      start(b);
      return;
    }
    m_literal.push_back(b);
    const size_t n = m_literal.size();
    if (n == 2 && m_literal[0] == b) {
      startRepeat(b, 2);
    } else if (n >= 3 && m_literal[n - 2] == b && m_literal[n - 3] == b) {
      m_literal.resize(n - 3);
      flush();
      startRepeat(b, 3);
    }
  }

  void put(uint8_t b) {
    if (m_out) m_out[m_size] = b;
    ++m_size;
  }

  void flush() {
    if (m_kind == Kind::Literal) {
      for (size_t at = 0; at < m_literal.size(); at += 64) {
        const size_t n = std::min<size_t>(64, m_literal.size() - at);
        // Literal code: (n - 1) * 4 then n bytes, n up to 64, so 100 literal bytes go out as 64
        // then 36.
        put(uint8_t((n - 1) * 4));
        for (size_t i = 0; i < n; ++i) put(m_literal[at + i]);
      }
    } else if (m_kind == Kind::Transparent) {
      // Transparent code: count * 2 + 1 with no data, count up to 127; a run of 128 writes 255
      // then 3.
      for (int left = m_runLength; left > 0; left -= 127) put(uint8_t(std::min(left, 127) * 2 + 1));
    } else if (m_kind == Kind::Repeat) {
      for (int left = m_runLength; left > 0; left -= 64) {
        // Repeat code: (n - 1) * 4 + 2 then the value, n up to 64.
        put(uint8_t((std::min(left, 64) - 1) * 4 + 2));
        put(m_value);
      }
    }
    m_kind = Kind::None;
    m_literal.clear();
  }

  uint8_t* m_out;
  uint8_t m_transparent;
  size_t m_size = 0;
  Kind m_kind = Kind::None;
  std::vector<uint8_t> m_literal;
  uint8_t m_value = 0;
  int m_runLength = 0;
};

}  // namespace

GafFrame* GafFrame::Create(const char* tag, int32_t width, int32_t height) {
  return createFrame(tag, width, height, false);
}

GafFrame* GafFrame::CreateWithDepth(const char* tag, int32_t width, int32_t height) {
  return createFrame(tag, width, height, true);
}

// Only raw frames with pixels are cleared, no further than dataSize; the depth plane gets zeros
// over width * height.
void GafFrame::Clear(GafFrame& frame, uint8_t colour) {
  if (frame.compression != kRaw || !frame.data) return;
  const size_t pixels = size_t(frame.width) * frame.height;
  std::memset(frame.data, colour, std::min(pixels, frame.dataSize));
  if (frame.depth) std::memset(frame.depth, 0, pixels);
}

// The frame views the surface's pixels without copying them; width comes from the pitch so that
// each data row steps by the pitch.
void GafFrame::FromSurface(GafFrame& frame, const Surface& surface) {
  frame = GafFrame{};
  frame.width = uint16_t(surface.pitch);
  frame.height = uint16_t(surface.height);
  frame.originX = surface.originX;
  frame.originY = surface.originY;
  frame.transparentIndex = 255;
  frame.data = surface.pixels;
  frame.dataSize = size_t(frame.width) * frame.height;
}

// Each row is a 2-byte little-endian count then its codes; a wholly transparent row gets count 0
// and no codes. With out null only the total is computed. The row T T X Y, T transparent, gives 5,
// 4, X, Y: 6 bytes with its count.
size_t GafFrame::Compress(uint8_t* out, const GafFrame& frame) {
  if (frame.compression != kRaw || !frame.data ||
      frame.dataSize < size_t(frame.width) * frame.height)
    return 0;
  size_t total = 0;
  for (size_t row = 0; row < frame.height; ++row) {
    const uint8_t* pixels = frame.data + row * frame.width;
    uint8_t* rowOut = out ? out + total : nullptr;
    RowEncoder encoder(rowOut ? rowOut + 2 : nullptr, frame.transparentIndex);
    bool allTransparent = true;
    for (size_t i = 0; i < frame.width; ++i)
      allTransparent = allTransparent && pixels[i] == frame.transparentIndex;
    if (!allTransparent) {
      for (size_t i = 0; i < frame.width; ++i) encoder.add(pixels[i]);
    }
    const size_t count = encoder.finish();
    if (rowOut) {
      rowOut[0] = uint8_t(count);
      rowOut[1] = uint8_t(count >> 8);
    }
    total += count + 2;
  }
  return total;
}
