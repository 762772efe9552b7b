// Frame draws through the colour tables: each visible source pixel is turned into
// a destination pixel by a rule instead of being copied.
#include "engine/frameeffectsplace.h"
#include "engine/gafframe.h"
#include "engine/gafrows.h"
#include "engine/surface.h"

#include <algorithm>

namespace {

// A visible source pixel s at destination column x, row y of the Surface.
struct LitRule {
  const uint8_t* row;
  void operator()(uint8_t* to, uint8_t s, int64_t, int64_t) const { *to = row[s]; }
};

struct ShadowRule {
  const uint8_t* gray;
  void operator()(uint8_t* to, uint8_t, int64_t, int64_t) const { *to = gray[*to]; }
};

struct StippleRule {
  int64_t phase;
  void operator()(uint8_t* to, uint8_t, int64_t x, int64_t y) const {
    if ((x + y + phase) % 2 == 0) *to = 0;
  }
};

// Rows outside the table are clamped to its first and last, so colours the frame
// should not have still read inside it.
struct LightRule {
  void operator()(uint8_t* to, uint8_t s, int64_t, int64_t) const {
    *to = raster::lightRow(int64_t(s) - 79)[*to];
  }
};

// The visible part of a placed frame.
struct Placement {
  raster::Box src;
  raster::Box dst;
};

// One visible row: frame column c lands at Surface column x0 + c of row y.
struct RowOut {
  uint8_t* first;  // frame column src.left
  int64_t srcLeft;
  int64_t x0;
  int64_t y;
  RowOut(const Surface& surface, const Placement& at, int64_t row)
      : srcLeft(at.src.left), x0(at.dst.left - at.src.left), y(at.dst.top + row - at.src.top) {
    first = surface.pixels + y * int64_t(surface.pitch) + at.dst.left;
  }
  uint8_t* at(int64_t c) const { return first + (c - srcLeft); }
};

template <class Rule>
void applyRaw(const Surface& surface, const GafFrame& frame, const Placement& at,
              const Rule& rule) {
  if (frame.dataSize < size_t(frame.width) * frame.height) return;
  for (int64_t row = at.src.top; row <= at.src.bottom; ++row) {
    const uint8_t* from = frame.data + row * frame.width;
    const RowOut to(surface, at, row);
    for (int64_t c = at.src.left; c <= at.src.right; ++c)
      if (from[c] != frame.transparentIndex) rule(to.at(c), from[c], to.x0 + c, to.y);
  }
}

// One form-1 row, data[0..size).
template <class Rule>
void applyForm1Row(const Surface& surface, const Placement& at, int64_t row, const uint8_t* data,
                   size_t size, const Rule& rule) {
  const RowOut to(surface, at, row);
  walkForm1Row(data, size, at.src.right,
               [&](int64_t column, int64_t n, const uint8_t* literal, uint8_t value) {
                 const int64_t first = std::max(column, at.src.left),
                               last = std::min(column + n - 1, at.src.right);
                 for (int64_t c = first; c <= last; ++c)
                   rule(to.at(c), literal ? literal[c - column] : value, to.x0 + c, to.y);
               });
}

// Rows are a 16-bit byte count and that many code bytes; nothing past dataSize is read.
template <class Rule>
void applyForm1(const Surface& surface, const GafFrame& frame, const Placement& at,
                const Rule& rule) {
  size_t pos = 0;
  for (int64_t row = 0; row <= at.src.bottom; ++row) {
    if (pos > frame.dataSize || frame.dataSize - pos < 2) return;
    const size_t count = frame.data[pos] | size_t(frame.data[pos + 1]) << 8;
    pos += 2;
    const size_t available = std::min(count, frame.dataSize - pos);
    if (row >= at.src.top) applyForm1Row(surface, at, row, frame.data + pos, available, rule);
    if (count > frame.dataSize - pos) return;
    pos += count;
  }
}

template <class Rule>
void drawOwnPixels(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                   const Rule& rule) {
  Placement at;
  if (!frame.data ||
      !frameeffects::placeRect(surface, int64_t(x) - frame.originX, int64_t(y) - frame.originY,
                               frame.width, frame.height, at.src, at.dst))
    return;
  if (frame.compression == GafFrame::kRaw)
    applyRaw(surface, frame, at, rule);
  else if (frame.compression == GafFrame::kRunLength)
    applyForm1(surface, frame, at, rule);
}

template <class Self>
bool drawSubFrames(const GafFrame& frame, Self self) {
  if (frame.subFrameCount == 0) return false;
  for (int i = 0; frame.subFrames && i < frame.subFrameCount; ++i)
    if (frame.subFrames[i]) self(*frame.subFrames[i]);
  return true;
}

}  // namespace

void GafFrame::DrawLit(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                       int32_t level) {
  if (drawSubFrames(frame,
                    [&](const GafFrame& sub) { GafFrame::DrawTranslucent(surface, sub, x, y); }))
    return;
  if (const uint8_t* row = raster::lightRow(level))
    drawOwnPixels(surface, frame, x, y, LitRule{row});
}

void GafFrame::DrawShadow(Surface& surface, const GafFrame& frame, int32_t x, int32_t y) {
  if (frame.compression != GafFrame::kRaw) return;
  if (drawSubFrames(frame, [&](const GafFrame& sub) { DrawShadow(surface, sub, x, y); })) return;
  if (const uint8_t* gray = raster::grayTable())
    drawOwnPixels(surface, frame, x, y, ShadowRule{gray});
}

void GafFrame::DrawStipple(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                           int32_t phase) {
  if (frame.compression != GafFrame::kRaw) return;
  if (drawSubFrames(frame, [&](const GafFrame& sub) { DrawStipple(surface, sub, x, y, phase); }))
    return;
  // Only the parity of the phase matters, also for negative phases.
  drawOwnPixels(surface, frame, x, y, StippleRule{int64_t(phase) & 1});
}

void GafFrame::DrawLight(Surface& surface, const GafFrame& frame, int32_t x, int32_t y) {
  if (!raster::lightRow(0)) return;
  if (drawSubFrames(frame, [&](const GafFrame& sub) { DrawLight(surface, sub, x, y); })) return;
  drawOwnPixels(surface, frame, x, y, LightRule{});
}
