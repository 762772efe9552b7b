#pragma once
// Span loops for the commonest textured drawing: point-sampled texels whose
// colour passes through the combine unchanged, with the texel's or a fixed alpha,
// an optional colour key, drawn over the target or blended source-alpha over it,
// without depth. One loop per texture and target format, chosen once per
// triangle, so the inner loops test no state.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/raster3d/raster3d.h"
#include "platform/raster3d/vectorwidth.h"

namespace raster3d::spans {

struct TexelSource {
  PixelFormat format = PixelFormat::Rgb565;
  const uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool clampU = false;
  bool clampV = false;
  const uint32_t* palette = nullptr;
};

struct SpanState {
  TexelSource texels;
  PixelFormat target = PixelFormat::Rgb565;
  bool blend = false;  // source alpha over the target
  // A texel is keyed out when (raw & keyMask) == keyValue; 8-bit texels look
  // their raw value up in keyed instead (filled only for them).
  uint32_t keyMask = 0;
  uint32_t keyValue = 1;
  bool keyed[256];
  // 0..255: every texel's alpha is this; 256: the texel's own.
  uint32_t alpha = 256;
};

// Texels at whole-texel steps, all inside the texture, onto a block of target
// rows: count texels a row from `first`, `step` texels apart, the next row's
// texels `rowStride` bytes on and its pixels `outPitch` pixels on.
struct Run {
  const uint8_t* first = nullptr;
  int32_t step = 1;
  int64_t rowStride = 0;
  uint16_t* out = nullptr;
  int64_t outPitch = 0;
  int32_t count = 0;
  int32_t rows = 1;
};
// What a run drew: its pixels, and the width of the vector blocks that drew them
// (none when the run went a texel at a time).
struct RunDrawn {
  uint32_t pixels = 0;
  std::optional<VectorWidth> width;
};
using RunFn = RunDrawn (*)(const SpanState& s, const Run& run);

// Adds a run's pixels to the statistics, by the vector width that drew them.
inline void countRun(Stats& stats, const RunDrawn& drawn) {
  stats.pixels += drawn.pixels;
  if (drawn.width) stats.vectorPixels[static_cast<size_t>(*drawn.width)] += drawn.pixels;
}

// A run of pixels that each show one texel of a texel row (a magnified
// texture's columns, the same on every row of a rectangle): the texel's byte
// offset into the row and the number of pixels. A column whose texel may round
// either way has `other` set to the offset of the texel on the other side of
// the edge (else -1): where the two texels are equal it is drawn as either,
// otherwise the exact rules tell.
struct TexelRun {
  int32_t offset = 0;
  int32_t pixels = 0;
  int32_t other = -1;
};

// A row drawn as `count` runs; exact(context, x) draws a column only the exact
// rules can tell, x counting from x0. Returns the pixels drawn besides those,
// and whether every pixel of the row is what its texel alone makes it (none
// keyed out, blended with the target or drawn by the exact rules): then every
// row drawn from this texel row is a copy of this one.
using TexelRunsFn = uint32_t (*)(const SpanState& s, const uint8_t* row, const TexelRun* runs,
                                 int32_t count, uint16_t* out, int32_t x0,
                                 void (*exact)(void* context, int32_t x), void* context,
                                 bool* alone);

// A row whose texel coordinates are stepped per pixel (32.32 fixed point, floor
// taken) and wrapped or clamped. Pixels whose coordinates may round otherwise
// than the exact rules go to `exact` instead.
struct Stepped {
  int64_t u = 0;
  int64_t v = 0;
  int64_t stepU = 0;
  int64_t stepV = 0;
  uint32_t marginU = 0;
  uint32_t marginV = 0;
  void (*exact)(void* context, int32_t x) = nullptr;
  void* context = nullptr;
};
using SteppedFn = uint32_t (*)(const SpanState& s, const Stepped& at, uint16_t* out, int32_t x,
                               int32_t count);

// Whether the floor of a 32.32 value lies further than margin from a change.
inline bool settled(int64_t value, uint32_t margin) {
  const uint32_t fraction = static_cast<uint32_t>(value);
  return fraction - margin < 0u - 2 * margin;
}

// The loops for the state's formats; null when the target format has none.
RunFn runFor(const SpanState& s);
TexelRunsFn texelRunsFor(const SpanState& s);
SteppedFn steppedFor(const SpanState& s);

}  // namespace raster3d::spans
