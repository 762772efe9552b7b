#pragma once
// What the raster primitives share: a pixel target (a Surface or a raw frame) with
// the box they may write in, and the framework's colour tables.
#include "engine/surfacerect.h"

#include <cstdint>

class Surface;
struct GafFrame;

namespace raster {

// Inclusive bounds in pixels; empty when right < left or bottom < top.
struct Box {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = -1;
  int64_t bottom = -1;

  bool empty() const { return right < left || bottom < top; }
};

struct Target {
  uint8_t* pixels = nullptr;
  int64_t pitch = 0;
  int64_t width = 0;
  int64_t height = 0;
  uint8_t* depth = nullptr;  // frames only, rows width apart

  bool valid() const { return pixels && width > 0 && height > 0; }
  Box full() const { return {0, 0, width - 1, height - 1}; }
  uint8_t* row(int64_t y) const { return pixels + y * pitch; }
};

Target surfaceTarget(const Surface& surface);
// Raw frames only; a run-length frame or one whose data is short gives an invalid
// target, so nothing is drawn.
Target frameTarget(const GafFrame& frame);
Box intersect(const Box& a, const Box& b);
// The Surface's clip rectangle cut to the Surface, which a caller's clip rectangle
// may exceed.
Box clipBox(const Surface& surface);
Box boxOf(const SurfaceRect& rect);

// A table row of 256 entries, or null while the framework lacks the table. Rows
// outside the table are clamped to its first and last.
const uint8_t* shadeRow(int64_t row);
const uint8_t* lightRow(int64_t row);
const uint8_t* alphaTable();
const uint8_t* grayTable();
int32_t transparentIndex(const GafFrame& texture);

}  // namespace raster
