// Rectangle fills and the colour-table effects over rectangles.
#include "engine/raster.h"

#include "engine/gameapp.h"
#include "engine/rastertarget.h"
#include "engine/surface.h"

#include <algorithm>
#include <cstring>

using raster::Box;

namespace {

// The rectangle cut to the clip rectangle and to the Surface itself.
Box fillBox(const Surface& surface, const SurfaceRect& rect) {
  return raster::intersect(raster::boxOf(rect), raster::clipBox(surface));
}

template <class RowOp>
void forEachRow(Surface& surface, const SurfaceRect& rect, RowOp op) {
  // Calls op once for each row of the clipped box, passing the row's first pixel, the inclusive
  // width right - left + 1, y and the box's left x. An invalid target or an empty box means op is
  // never called.
  const raster::Target t = raster::surfaceTarget(surface);
  const Box box = fillBox(surface, rect);
  if (!t.valid() || box.empty()) return;
  for (int64_t y = box.top; y <= box.bottom; ++y)
    op(t.row(y) + box.left, box.right - box.left + 1, y, box.left);
}

void mapThrough(Surface& surface, const SurfaceRect& rect, const uint8_t* table) {
  // A missing table draws nothing.
  if (!table) return;
  forEachRow(surface, rect, [table](uint8_t* p, int64_t width, int64_t, int64_t) {
    for (int64_t i = 0; i < width; ++i) p[i] = table[p[i]];
  });
}

}  // namespace

// Clips only to the clip rectangle, not to the Surface's size, and changes rect even when it
// returns 0. A rect of -10, -10, 5, 5 against a clip of 0, 0, 319, 199 becomes 0, 0, 5, 5 and
// returns 1.
int32_t Raster::ClipRect(const Surface& surface, SurfaceRect& rect) {
  const SurfaceRect& clip = surface.clip;
  rect.left = std::max(rect.left, clip.left);
  rect.top = std::max(rect.top, clip.top);
  rect.right = std::min(rect.right, clip.right);
  rect.bottom = std::min(rect.bottom, clip.bottom);
  return (rect.right < rect.left || rect.bottom < rect.top || rect.right == -1) ? 0 : 1;
}

void Raster::FillRect(Surface& surface, const SurfaceRect& rect, uint8_t colour) {
  // memset stores whole words where it can.
  forEachRow(surface, rect, [colour](uint8_t* p, int64_t width, int64_t, int64_t) {
    std::memset(p, colour, size_t(width));
  });
}

void Raster::XorRect(Surface& surface, const SurfaceRect& rect, uint8_t colour) {
  forEachRow(surface, rect, [colour](uint8_t* p, int64_t width, int64_t, int64_t) {
    // Applying the same colour twice restores the rectangle.
    for (int64_t i = 0; i < width; ++i) p[i] ^= colour;
  });
}

void Raster::GrayRect(Surface& surface, const SurfaceRect& rect) {
  mapThrough(surface, rect, raster::grayTable());
}

void Raster::ShadeRect(Surface& surface, const SurfaceRect* rect, int32_t level) {
  SurfaceRect screen;
  if (!rect) {
    const GameApp* app = GameApp::Get();
    if (!app) return;
    screen = {0, 0, app->screenWidth, app->screenHeight};
    rect = &screen;
  }
  // Negative levels pick shade rows counted back from 32, so -8 uses shadeRow(24); a level of 0 or
  // more goes straight to lightRow.
  const uint8_t* row = level < 0 ? raster::shadeRow(int64_t(level) + 32) : raster::lightRow(level);
  mapThrough(surface, *rect, row);
}

void Raster::StippleRect(Surface& surface, const SurfaceRect& rect, int32_t phase) {
  // Clears each pixel where x + y + phase is even, leaving a checkerboard, and an odd phase swaps
  // the halves. With phase 0, (0,0) is cleared and (1,0) is kept.
  forEachRow(surface, rect, [phase](uint8_t* p, int64_t width, int64_t y, int64_t x0) {
    for (int64_t i = 0; i < width; ++i)
      if (((x0 + i + y + phase) & 1) == 0) p[i] = 0;
  });
}
