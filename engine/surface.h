#pragma once
// The header of an 8-bit palettised pixel buffer. Every sprite, raster and model
// drawing operation of the engine takes one as its target and keeps its writes
// inside the clip rectangle; the plain copies here clip only to the buffer.
#include "engine/surfacerect.h"

#include <cstdint>

struct GafFrame;
class QovaBank;

class Surface {
 public:
  static constexpr uint32_t kFlagValid = 0x01;
  static constexpr uint32_t kFlagUnused = 0x02;
  static constexpr int32_t kReservedFirst = 10000;
  static constexpr int32_t kReservedSecond = -1;

  int32_t width = 0;
  int32_t height = 0;
  uint32_t pitch = 0;
  uint8_t* pixels = nullptr;
  int32_t reserved[2] = {kReservedFirst, kReservedSecond};
  int16_t originX = 0;
  int16_t originY = 0;
  SurfaceRect clip;
  uint32_t flags = 0;

  // One heap block under the tag: the header, then width x height pixels (pitch =
  // width). Null for a negative size or a failed allocation.
  static Surface* Create(const char* tag, int32_t width, int32_t height);
  // Describes pixels the caller owns in a header the caller owns.
  static void Attach(Surface& surface, int32_t width, int32_t height, uint32_t pitch,
                     uint8_t* pixels);
  // A header over a raw frame's pixels (pitch = frame width); the frame keeps them.
  static void FromFrame(Surface& surface, const GafFrame& frame);
  // Only for Surfaces from Create and the loaders built on it.
  static void Free(Surface* surface);

  void GetClipRect(SurfaceRect& out) const { out = clip; }
  void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  static void ResetClipRect(Surface& surface);

  // 1, or 0 without writing when the header is not valid.
  static int32_t Clear(Surface& surface, uint8_t colour);

  // Copies with the destination first. Blit and BlitTransparent place the source
  // at x, y less its origin and clip to the destination's size only.
  static void Blit(Surface& dst, const Surface& src, int32_t x, int32_t y);
  static void BlitTransparent(Surface& dst, const Surface& src, int32_t x, int32_t y, uint8_t key);
  // The rectangles must already lie inside both buffers: nothing is clipped.
  static void BlitRect(Surface& dst, const Surface& src, const SurfaceRect& srcRect,
                       const SurfaceRect& dstRect);
  static void BlitRectTransparent(Surface& dst, const Surface& src, const SurfaceRect& srcRect,
                                  const SurfaceRect& dstRect, uint8_t key);
  // A 32 x 32 block whose rows lie 32 bytes apart, unclipped.
  static void BlitTile32(Surface& dst, int32_t x, int32_t y, const uint8_t* pixels);

  // The current safe-deposit box of the bank, from position 0: width, height
  // (signed 32-bit), then the rows. Load gives null when the box is too short.
  static void Save(const Surface& surface, QovaBank& bank);
  static Surface* Load(QovaBank& bank);
};
