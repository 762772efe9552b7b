/*
 * Keeps 8-bit pixel Surfaces: headers over a buffer allocated together with the header (Create) or
 * supplied by the caller (Attach, FromFrame), plus clearing, copying and saving. Every header
 * passes through fillHeader, which zeroes the origin and resets the clip. Positioned copies go
 * through clipPlacement to a CopySpan and then to copyOpaque or copyKeyed, while rectangle copies
 * build the span straight from the rectangles. Save and Load share one layout of two little-endian
 * sizes followed by packed rows.
 */
#include "engine/surface.h"

#include "engine/gafframe.h"
#include "gamefs/qovabank.h"
#include "platform/os/bytes.h"
#include "support/heap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The origin goes to 0 and the clip to the whole buffer, so a caller needing another origin sets
// it afterwards, as FromFrame does.
void fillHeader(Surface& surface, int32_t width, int32_t height, uint32_t pitch, uint8_t* pixels) {
  surface.width = width;
  surface.height = height;
  surface.pitch = pitch;
  surface.pixels = pixels;
  surface.reserved[0] = Surface::kReservedFirst;
  surface.reserved[1] = Surface::kReservedSecond;
  surface.originX = 0;
  surface.originY = 0;
  surface.flags = (surface.flags | Surface::kFlagValid) & ~Surface::kFlagUnused;
  Surface::ResetClipRect(surface);
}

uint8_t* pixelAt(const Surface& surface, int64_t x, int64_t y) {
  return surface.pixels + y * int64_t(surface.pitch) + x;
}

// One span of a copy after it has been clipped to both buffers.
struct CopySpan {
  int64_t srcX, srcY, dstX, dstY, width, height;
};

// Clips the source placed at x, y to the destination's size; false when nothing
// of it lands inside.
bool clipPlacement(const Surface& dst, const Surface& src, int64_t x, int64_t y, CopySpan& span) {
  // x and y place the source's top-left corner, and a source wholly off any side is refused. With
  // a destination 100 wide and a source 20 wide, x -5 gives srcX 5, dstX 0 and width 15, while x
  // 90 gives width 10.
  if (x >= dst.width || y >= dst.height || -x >= src.width || -y >= src.height) return false;
  span.srcX = x < 0 ? -x : 0;
  span.srcY = y < 0 ? -y : 0;
  span.dstX = x < 0 ? 0 : x;
  span.dstY = y < 0 ? 0 : y;
  span.width = std::min<int64_t>(src.width - span.srcX, dst.width - span.dstX);
  span.height = std::min<int64_t>(src.height - span.srcY, dst.height - span.dstY);
  return span.width > 0 && span.height > 0;
}

CopySpan spanOfRects(const SurfaceRect& srcRect, const SurfaceRect& dstRect) {
  // Rectangles are inclusive, so the size is right - left + 1, taken from srcRect alone; dstRect
  // gives only the corner.
  return {srcRect.left,
          srcRect.top,
          dstRect.left,
          dstRect.top,
          int64_t(srcRect.right) - srcRect.left + 1,
          int64_t(srcRect.bottom) - srcRect.top + 1};
}

void copyOpaque(Surface& dst, const Surface& src, const CopySpan& span) {
  if (span.width <= 0 || span.height <= 0) return;
  // memmove lets a row's source and destination overlap, as happens when copying within one
  // Surface.
  for (int64_t row = 0; row < span.height; ++row)
    std::memmove(pixelAt(dst, span.dstX, span.dstY + row), pixelAt(src, span.srcX, span.srcY + row),
                 size_t(span.width));
}

void copyKeyed(Surface& dst, const Surface& src, const CopySpan& span, uint8_t key) {
  for (int64_t row = 0; row < span.height; ++row) {
    const uint8_t* from = pixelAt(src, span.srcX, span.srcY + row);
    uint8_t* to = pixelAt(dst, span.dstX, span.dstY + row);
    for (int64_t i = 0; i < span.width; ++i) {
      if (from[i] != key) to[i] = from[i];
    }
  }
}

}  // namespace

Surface* Surface::Create(const char* tag, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  // The size is checked in 64 bits against the block limit less the header, so width * height
  // cannot wrap.
  const uint64_t bytes = uint64_t(width) * uint64_t(height);
  if (bytes > VENDRAK_MAX_BLOCK_SIZE - sizeof(Surface)) return nullptr;
  void* block = Vendrak_MallocTagged(tag, sizeof(Surface) + size_t(bytes));
  if (!block) return nullptr;
  // The pixels follow the header in the same block with pitch equal to width, so Free releases
  // both.
  auto* surface = new (block) Surface;
  fillHeader(*surface, width, height, uint32_t(width),
             static_cast<uint8_t*>(block) + sizeof(Surface));
  return surface;
}

void Surface::Attach(Surface& surface, int32_t width, int32_t height, uint32_t pitch,
                     uint8_t* pixels) {
  fillHeader(surface, width, height, pitch, pixels);
}

void Surface::FromFrame(Surface& surface, const GafFrame& frame) {
  fillHeader(surface, frame.width, frame.height, frame.width, frame.data);
  surface.originX = frame.originX;
  surface.originY = frame.originY;
}

void Surface::Free(Surface* surface) {
  if (surface && (surface->flags & kFlagValid)) Vendrak_Free(surface);
}

void Surface::SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Stored as given; clipBox cuts it to the Surface for raster drawing.
  clip = {left, top, right, bottom};
}

void Surface::ResetClipRect(Surface& surface) {
  surface.clip = {0, 0, surface.width - 1, surface.height - 1};
}

int32_t Surface::Clear(Surface& surface, uint8_t colour) {
  if (!(surface.flags & kFlagValid)) return 0;
  // Clears pitch * height bytes, including the padding past each row's width.
  if (surface.height > 0)
    std::memset(surface.pixels, colour, size_t(surface.pitch) * size_t(surface.height));
  return 1;
}

void Surface::Blit(Surface& dst, const Surface& src, int32_t x, int32_t y) {
  CopySpan span;
  // Subtracting the source's origin in 64 bits cannot overflow the int32 inputs.
  if (clipPlacement(dst, src, int64_t(x) - src.originX, int64_t(y) - src.originY, span))
    copyOpaque(dst, src, span);
}

void Surface::BlitTransparent(Surface& dst, const Surface& src, int32_t x, int32_t y, uint8_t key) {
  CopySpan span;
  if (clipPlacement(dst, src, int64_t(x) - src.originX, int64_t(y) - src.originY, span))
    copyKeyed(dst, src, span, key);
}

void Surface::BlitRect(Surface& dst, const Surface& src, const SurfaceRect& srcRect,
                       const SurfaceRect& dstRect) {
  copyOpaque(dst, src, spanOfRects(srcRect, dstRect));
}

void Surface::BlitRectTransparent(Surface& dst, const Surface& src, const SurfaceRect& srcRect,
                                  const SurfaceRect& dstRect, uint8_t key) {
  copyKeyed(dst, src, spanOfRects(srcRect, dstRect), key);
}

void Surface::BlitTile32(Surface& dst, int32_t x, int32_t y, const uint8_t* pixels) {
  // Source rows are packed 32 bytes apart.
  for (int64_t row = 0; row < 32; ++row)
    std::memcpy(pixelAt(dst, x, y + row), pixels + row * 32, 32);
}

void Surface::Save(const Surface& surface, QovaBank& bank) {
  std::vector<uint8_t> size;
  os::ByteWriter out(size);
  // Writes width then height as 32-bit little-endian values, then each row's width bytes without
  // the pitch padding.
  out.i32le(surface.width);
  out.i32le(surface.height);
  bank.SeekBox(0);
  bank.WriteBox(size.data(), int32_t(size.size()));
  for (int64_t row = 0; row < surface.height; ++row)
    bank.WriteBox(surface.pixels + row * surface.pitch, surface.width);
}

Surface* Surface::Load(QovaBank& bank) {
  bank.SeekBox(0);
  uint8_t size[8];
  if (bank.ReadBox(size, sizeof(size)) != int32_t(sizeof(size))) return nullptr;
  os::ByteReader in(size, sizeof(size));
  const int32_t width = in.i32le();
  const int32_t height = in.i32le();
  // The sizes come from a file: pixels the box cannot hold are refused before
  // anything is allocated for them.
  if (width < 0 || height < 0 ||
      uint64_t(width) * uint64_t(height) > uint64_t(bank.GetBoxSize()) - sizeof(size))
    return nullptr;
  // Create sets pitch to width, so the rows come back packed as Save wrote them.
  Surface* surface = Create("Loaded Surface", width, height);
  if (!surface) return nullptr;
  for (int64_t row = 0; row < height; ++row) {
    if (bank.ReadBox(surface->pixels + row * surface->pitch, width) != width) {
      // A short row frees the partly filled Surface and gives null.
      Free(surface);
      return nullptr;
    }
  }
  return surface;
}
