// Lines, polylines, rectangle edges and circles. Segments are clipped with 64-bit
// coordinates and 128-bit products, so ends anywhere in the 32-bit range can
// neither overflow nor reach past the target.
#include "engine/raster.h"

#include "engine/gafframe.h"
#include "engine/rastertarget.h"
#include "engine/surface.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

using raster::Box;
using raster::Target;

namespace {

// Ends are held in 64 bits so the clipping arithmetic cannot overflow on any int32 input.
struct Segment {
  int64_t x0, y0, x1, y1;
};

// Moves a coordinate by distance times numerator/denominator, with the product in 128 bits and the
// division truncating toward zero: from 10, distance 5, slope 3/10 gives 10 + 15/10 = 11.
int64_t moveAlong(int64_t from, int64_t distance, int64_t numerator, int64_t denominator) {
  return from + int64_t(__int128(distance) * numerator / denominator);
}

// Moves one end onto the box: left, top, right, bottom in turn. towards is +1 for
// the first end (the segment must head from it into the box) and -1 for the second.
bool clipEnd(int64_t& x, int64_t& y, int64_t dx, int64_t dy, int towards, const Box& box) {
  // hx and hy give the direction the segment heads away from this end, and an end left of the box
  // needs hx > 0 to reach it. A zero step on that axis also returns false, so the divisions below
  // never divide by zero.
  const int64_t hx = dx * towards, hy = dy * towards;
  if (x < box.left) {
    if (hx <= 0) return false;
    y = moveAlong(y, box.left - x, dy, dx);
    x = box.left;
  }
  if (y < box.top) {
    if (hy <= 0) return false;
    x = moveAlong(x, box.top - y, dx, dy);
    y = box.top;
  }
  if (x > box.right) {
    if (hx >= 0) return false;
    y = moveAlong(y, box.right - x, dy, dx);
    x = box.right;
  }
  if (y > box.bottom) {
    if (hy >= 0) return false;
    x = moveAlong(x, box.bottom - y, dx, dy);
    y = box.bottom;
  }
  // Truncated steps can leave a corner-grazing end one pixel out: keep it in.
  x = std::clamp(x, box.left, box.right);
  y = std::clamp(y, box.top, box.bottom);
  return true;
}

// Both ends use the slope of the whole segment, taken before either end moves. The second end is
// clipped only when the first end succeeded.
bool clipSegment(Segment& s, const Box& box) {
  if (box.empty()) return false;
  const int64_t dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  return clipEnd(s.x0, s.y0, dx, dy, 1, box) && clipEnd(s.x1, s.y1, dx, dy, -1, box);
}

// Both ends must lie inside the target; every pixel between then does too.
template <class PixelOp>
void plotSegment(const Target& t, Segment s, PixelOp op) {
  // With the ends ordered by x, x only steps forward and y steps by stepY.
  if (s.x1 < s.x0) s = {s.x1, s.y1, s.x0, s.y0};
  const int64_t dx = s.x1 - s.x0, ady = std::llabs(s.y1 - s.y0);
  const int64_t stepY = s.y1 < s.y0 ? -1 : 1;
  if (dx == 0 || ady == 0) {  // vertical and horizontal lines directly
    for (int64_t y = std::min(s.y0, s.y1); y <= std::max(s.y0, s.y1); ++y)
      for (int64_t x = s.x0; x <= s.x1; ++x) op(t.row(y)[x]);
    return;
  }
  const bool xMajor = dx >= ady;
  const int64_t d = xMajor ? dx : ady, m = xMajor ? ady : dx;
  // With d the longer and m the shorter span, error >= 0 means the minor axis steps after this
  // pixel. For (0,0) to (4,2): d = 4, m = 2, error starts at 0, and the pixels are (0,0), (1,1),
  // (2,1), (3,2), (4,2).
  int64_t error = 2 * m - d;
  int64_t x = s.x0, y = s.y0;
  // d + 1 pixels, both ends included.
  for (int64_t i = 0; i <= d; ++i) {
    op(t.row(y)[x]);
    const bool minorStep = error >= 0;
    error += minorStep ? 2 * m - 2 * d : 2 * m;
    if (xMajor) {
      ++x;
      y += minorStep ? stepY : 0;
    } else {
      y += stepY;
      x += minorStep ? 1 : 0;
    }
  }
}

// Clipped to the clip box first, then to the target's full size.
template <class PixelOp>
void drawSegment(const Target& t, const Box& clip, Segment s, PixelOp op) {
  // The target's own size is applied after the clip box, so a clip rectangle larger than the
  // target still keeps writes inside it; an invalid target draws nothing.
  if (t.valid() && clipSegment(s, clip) && clipSegment(s, t.full())) plotSegment(t, s, op);
}

template <class PixelOp>
void drawSurfaceLine(Surface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1, PixelOp op) {
  drawSegment(raster::surfaceTarget(surface), raster::boxOf(surface.clip), {x0, y0, x1, y1}, op);
}

auto solid(uint8_t colour) {
  return [colour](uint8_t& p) { p = colour; };
}

// Replaces each pixel by its entry in a 256-byte table row, so lit and translucent lines recolour
// what is already there.
auto throughRow(const uint8_t* row) {
  return [row](uint8_t& p) { p = row[p]; };
}

// Top, right, bottom and left edges.
template <class LineFn>
void rectEdges(const SurfaceRect& r, LineFn line) {
  line(r.left, r.top, r.right, r.top);
  line(r.right, r.top, r.right, r.bottom);
  line(r.right, r.bottom, r.left, r.bottom);
  line(r.left, r.bottom, r.left, r.top);
}

// The angle is cut to 16 bits for FixedMath, and the sums go through 64 bits before narrowing.
RasterPoint circlePoint(int32_t cx, int32_t cy, int32_t r, int64_t angle) {
  return {int32_t(cx + int64_t(FixedMath::MulCos(uint16_t(angle), r))),
          int32_t(cy + int64_t(FixedMath::MulSin(uint16_t(angle), r)))};
}

}  // namespace

int32_t Raster::ClipLine(const Surface& surface, int32_t& x0, int32_t& y0, int32_t& x1,
                         int32_t& y1) {
  // Clipped to the clip rectangle only. The ends are written back only when something is left; a 0
  // return leaves them unchanged.
  Segment s{x0, y0, x1, y1};
  if (!clipSegment(s, raster::boxOf(surface.clip))) return 0;
  x0 = int32_t(s.x0), y0 = int32_t(s.y0), x1 = int32_t(s.x1), y1 = int32_t(s.y1);
  return 1;
}

void Raster::DrawLine(Surface& surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      uint8_t colour) {
  drawSurfaceLine(surface, x0, y0, x1, y1, solid(colour));
}

void Raster::PutPixel(Surface& surface, int32_t x, int32_t y, uint8_t colour) {
  // A one-point segment, clipped like any line.
  DrawLine(surface, x, y, x, y, colour);
}

uint8_t Raster::GetPixel(const Surface& surface, int32_t x, int32_t y) {
  return surface.pixels[int64_t(y) * surface.pitch + x];
}

void Raster::DrawLineLit(Surface& surface, const RasterLine& line, int32_t level) {
  if (const uint8_t* row = raster::lightRow(level))
    drawSurfaceLine(surface, line.x0, line.y0, line.x1, line.y1, throughRow(row));
}

void Raster::DrawLineTranslucent(Surface& surface, const RasterLine& line, uint8_t colour) {
  // Each colour selects a 256-byte row of the alpha table, so pixel p becomes alpha[colour * 256 +
  // p].
  if (const uint8_t* alpha = raster::alphaTable())
    drawSurfaceLine(surface, line.x0, line.y0, line.x1, line.y1, throughRow(alpha + colour * 256));
}

void Raster::DrawPolyline(Surface& surface, const RasterPoint* points, int32_t n, uint8_t colour) {
  // n points give n - 1 segments, and fewer than two draw nothing. Inner points are drawn by both
  // segments that meet there.
  for (int32_t i = 1; i < n; ++i)
    DrawLine(surface, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, colour);
}

void Raster::DrawPolylines(Surface& surface, const RasterPoint* points, const int32_t* counts,
                           int32_t k, uint8_t colour) {
  for (int32_t i = 0; i < k; ++i) {
    // A count of zero or less skips its entry without consuming points: counts {3, 0, 2} draw
    // points 0 to 2, then points 3 to 4.
    if (counts[i] <= 0) continue;
    DrawPolyline(surface, points, counts[i], colour);
    points += counts[i];
  }
}

void Raster::DrawRect(Surface& surface, const SurfaceRect& rect, uint8_t colour) {
  rectEdges(rect, [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DrawLine(surface, x0, y0, x1, y1, colour);
  });
}

void Raster::DrawRectLit(Surface& surface, const SurfaceRect& rect, int32_t level) {
  rectEdges(rect, [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DrawLineLit(surface, {x0, y0, x1, y1}, level);
  });
}

void Raster::DrawRectOutline(Surface& surface, const SurfaceRect& rect, uint8_t colour) {
  const Target t = raster::surfaceTarget(surface);
  rectEdges(rect, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // The Surface's full size stands in for the clip box, so the clip rectangle plays no part.
    drawSegment(t, t.full(), {x0, y0, x1, y1}, solid(colour));
  });
}

void Raster::DrawCircle(Surface& surface, int32_t cx, int32_t cy, int32_t r, uint8_t colour) {
  // Starts at angle 0 as (cx + r, cy). 32 chords of 2048 units make 65536, and the last angle
  // wraps to 0 in 16 bits.
  RasterPoint from{int32_t(int64_t(cx) + r), cy};
  for (int32_t k = 1; k <= 32; ++k) {
    const RasterPoint to = circlePoint(cx, cy, r, int64_t(k) * 2048);
    DrawLine(surface, from.x, from.y, to.x, to.y, colour);
    from = to;
  }
}

void Raster::DrawDashedCircle(Surface& surface, int32_t cx, int32_t cy, int32_t r, uint8_t colour,
                              int32_t segments, int32_t phase) {
  if (segments <= 0) return;
  // step truncates, so the last point can fall short of a full turn: 3 segments give step 21845
  // and end at 65535.
  const int64_t step = 65536 / segments;
  RasterPoint from{int32_t(int64_t(cx) + r), cy};
  int64_t counter = phase;
  // Chord k is drawn when phase + k - 1 is odd. With phase 0 the even-numbered chords are drawn,
  // and raising phase by one swaps drawn and skipped chords.
  for (int32_t k = 1; k <= segments; ++k, ++counter) {
    const RasterPoint to = circlePoint(cx, cy, r, int64_t(k) * step);
    if (counter & 1) DrawLine(surface, from.x, from.y, to.x, to.y, colour);
    from = to;
  }
}

void Raster::XorLineFrame(GafFrame& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          uint8_t colour) {
  const Target t = raster::frameTarget(frame);
  // XOR lets the same call with the same colour erase the line again.
  drawSegment(t, t.full(), {x0, y0, x1, y1}, [colour](uint8_t& p) { p ^= colour; });
}

void Raster::XorRectOutlineFrame(GafFrame& frame, const SurfaceRect& r, uint8_t colour) {
  XorLineFrame(frame, r.left, r.top, r.right, r.top, colour);
  // A one-row or one-column rectangle has one edge there, not two on top of
  // each other that would XOR its pixels back.
  if (r.bottom != r.top) XorLineFrame(frame, r.left, r.bottom, r.right, r.bottom, colour);
  // The sides run from top + 1 to bottom - 1, so the corners already on the top and bottom edges
  // are not XORed twice; a rectangle of one or two rows has no sides. The difference is taken in
  // 64 bits.
  if (int64_t(r.bottom) - r.top < 2) return;
  XorLineFrame(frame, r.left, r.top + 1, r.left, r.bottom - 1, colour);
  // A one-column rectangle gets a single side.
  if (r.right != r.left) XorLineFrame(frame, r.right, r.top + 1, r.right, r.bottom - 1, colour);
}
