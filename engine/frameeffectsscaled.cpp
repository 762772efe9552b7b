// Scaled draws of raw frames: the destination rectangle is walked pixel by pixel
// and each one samples the frame at a 16.16 position.
#include "engine/frameeffectsplace.h"
#include "engine/gafframe.h"
#include "engine/surface.h"

#include <algorithm>
#include <vector>

namespace {

enum class Mode { Keyed, Translucent, Opaque };

// The frame's size times the factor, truncated; 0 when that is not a positive
// size a Surface could show (including NaN and infinite factors).
int64_t scaledSize(int64_t size, double factor) {
  const double scaled = double(size) * factor;
  if (!(scaled >= 1.0) || scaled > double(INT32_MAX)) return 0;
  return int64_t(scaled);
}

// Frame column or row for each destination column or row of the visible part:
// starts at the clipped source edge converted back to frame pixels and grows by
// step in 16.16. In exact arithmetic it stays inside the frame (the scaled size is
// at most size x factor); the limit keeps it there when the products and
// quotients of the factors round upwards.
struct Sampler {
  int64_t start;  // 16.16
  int64_t step;
  int64_t last;
  int64_t at(int64_t i) const { return std::min((start + i * step) >> 16, last); }
};

Sampler samplerFor(int64_t size, int64_t scaled, int64_t clippedEdge, double factor) {
  return {int64_t(double(clippedEdge) / factor) << 16, size * 65536 / scaled, size - 1};
}

void drawScaledOwn(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, double scaleX,
                   double scaleY, Mode mode) {
  if (frame.compression != GafFrame::kRaw || !frame.data ||
      frame.dataSize < size_t(frame.width) * frame.height)
    return;
  const int64_t width = scaledSize(frame.width, scaleX), height = scaledSize(frame.height, scaleY);
  if (width == 0 || height == 0) return;
  const uint8_t* alpha = mode == Mode::Translucent ? raster::alphaTable() : nullptr;
  if (mode == Mode::Translucent && !alpha) return;
  // The factors are at most INT32_MAX over the frame size here, so the scaled
  // hot spot fits 64 bits.
  const int64_t left = int64_t(x) - int64_t(scaleX * frame.originX);
  const int64_t top = int64_t(y) - int64_t(scaleY * frame.originY);
  raster::Box src, dst;
  if (!frameeffects::placeRect(surface, left, top, width, height, src, dst)) return;
  const Sampler columns = samplerFor(frame.width, width, src.left, scaleX);
  const Sampler rows = samplerFor(frame.height, height, src.top, scaleY);
  // Every row samples the same columns.
  std::vector<uint16_t> sourceColumns(size_t(dst.right - dst.left + 1));
  for (size_t i = 0; i < sourceColumns.size(); ++i)
    sourceColumns[i] = uint16_t(columns.at(int64_t(i)));
  for (int64_t j = 0; j <= dst.bottom - dst.top; ++j) {
    const uint8_t* from = frame.data + rows.at(j) * frame.width;
    uint8_t* to = surface.pixels + (dst.top + j) * int64_t(surface.pitch) + dst.left;
    for (size_t i = 0; i < sourceColumns.size(); ++i) {
      const uint8_t s = from[sourceColumns[i]];
      if (mode == Mode::Opaque)
        to[i] = s;
      else if (s != frame.transparentIndex)
        to[i] = alpha ? alpha[size_t(s) * 256 + to[i]] : s;
    }
  }
}

// Sub-frames marked translucent go through the alpha table, the others are drawn
// in the caller's mode.
void drawScaled(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, double scaleX,
                double scaleY, Mode mode) {
  if (frame.subFrameCount == 0) {
    drawScaledOwn(surface, frame, x, y, scaleX, scaleY, mode);
    return;
  }
  for (int i = 0; frame.subFrames && i < frame.subFrameCount; ++i) {
    const GafFrame* sub = frame.subFrames[i];
    if (sub)
      drawScaled(surface, *sub, x, y, scaleX, scaleY, sub->translucent ? Mode::Translucent : mode);
  }
}

}  // namespace

void GafFrame::DrawScaled(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                          double scaleX, double scaleY) {
  drawScaled(surface, frame, x, y, scaleX, scaleY, Mode::Keyed);
}

void GafFrame::DrawScaledTranslucent(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                                     double scaleX, double scaleY) {
  drawScaled(surface, frame, x, y, scaleX, scaleY, Mode::Translucent);
}

void GafFrame::DrawScaledOpaque(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                                double scaleX, double scaleY) {
  drawScaled(surface, frame, x, y, scaleX, scaleY, Mode::Opaque);
}
