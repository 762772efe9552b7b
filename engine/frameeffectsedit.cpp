// In-place edits of raw frames: halving through the alpha table, silhouettes,
// depth-driven tints and masks, and cutting one frame out of another.
#include "engine/gafframe.h"
#include "engine/gameapp.h"
#include "engine/rastertarget.h"

#include <algorithm>

namespace {

// Two neighbours become one pixel: a transparent one gives way to the other,
// two visible ones blend.
uint8_t mergePair(const uint8_t* alpha, uint8_t a, uint8_t b, uint8_t key) {
  if (a == key) return b;
  if (b == key) return a;
  return alpha[size_t(a) * 256 + b];
}

const uint8_t* blueTable() {
  const GameApp* app = GameApp::Get();
  return (app && (app->flags & GameApp::kTableBlue)) ? app->blueTable : nullptr;
}

// Calls edit(pixel, depth) for every position of a raw frame with a depth plane.
template <class Edit>
void forEachWithDepth(GafFrame& frame, Edit edit) {
  if (!raster::frameTarget(frame).valid() || !frame.depth) return;
  const size_t area = size_t(frame.width) * frame.height;
  for (size_t i = 0; i < area; ++i) edit(frame.data[i], frame.depth[i]);
}

}  // namespace

void GafFrame::Halve(const GafFrame& source, GafFrame& destination) {
  const uint8_t* alpha = raster::alphaTable();
  if (!alpha || !raster::frameTarget(source).valid() || !raster::frameTarget(destination).valid())
    return;
  const uint8_t key = source.transparentIndex;
  const size_t width = std::min<size_t>(destination.width, source.width / 2);
  const size_t height = std::min<size_t>(destination.height, source.height / 2);
  for (size_t i = 0; i < height; ++i) {
    const uint8_t* upper = source.data + 2 * i * source.width;
    const uint8_t* lower = upper + source.width;
    for (size_t j = 0; j < width; ++j) {
      const uint8_t top = mergePair(alpha, upper[2 * j], upper[2 * j + 1], key);
      const uint8_t bottom = mergePair(alpha, lower[2 * j], lower[2 * j + 1], key);
      destination.data[i * destination.width + j] = mergePair(alpha, top, bottom, key);
    }
  }
}

void GafFrame::MakeSilhouette(GafFrame& frame) {
  if (!raster::frameTarget(frame).valid()) return;
  const size_t area = size_t(frame.width) * frame.height;
  for (size_t i = 0; i < area; ++i)
    if (frame.data[i] != frame.transparentIndex) frame.data[i] = 0;
}

void GafFrame::TintBelowDepth(GafFrame& frame, int32_t threshold) {
  const uint8_t* blue = blueTable();
  if (!blue) return;
  const uint8_t key = frame.transparentIndex;
  forEachWithDepth(frame, [&](uint8_t& pixel, uint8_t depth) {
    if (depth <= threshold && pixel != key) pixel = blue[pixel];
  });
}

void GafFrame::ClearBelowDepth(GafFrame& frame, int32_t threshold) {
  const uint8_t key = frame.transparentIndex;
  forEachWithDepth(frame, [&](uint8_t& pixel, uint8_t depth) {
    if (depth <= threshold) pixel = key;
  });
}

void GafFrame::Cutout(const GafFrame& frame, GafFrame& other, int32_t x, int32_t y) {
  if (!raster::frameTarget(frame).valid() || !raster::frameTarget(other).valid()) return;
  // Frame pixel (c, r) lies over other pixel (c + dx, r + dy).
  const int64_t dx = int64_t(other.originX) - frame.originX - x;
  const int64_t dy = int64_t(other.originY) - frame.originY - y;
  const int64_t firstColumn = std::max<int64_t>(0, -dx),
                lastColumn = std::min<int64_t>(frame.width, other.width - dx);
  const int64_t firstRow = std::max<int64_t>(0, -dy),
                lastRow = std::min<int64_t>(frame.height, other.height - dy);
  for (int64_t r = firstRow; r < lastRow; ++r)
    for (int64_t c = firstColumn; c < lastColumn; ++c)
      if (frame.data[r * frame.width + c] != frame.transparentIndex)
        other.data[(r + dy) * other.width + c + dx] = other.transparentIndex;
}
