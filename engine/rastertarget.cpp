/*
 * Turns Surfaces and raw frames into raster Targets and clip boxes, and looks up the GameApp
 * colour tables and transparent index for the raster code.
 */
#include "engine/rastertarget.h"

#include "engine/gafframe.h"
#include "engine/gameapp.h"
#include "engine/surface.h"

#include <algorithm>

namespace raster {

Target surfaceTarget(const Surface& surface) {
  // An unusable Surface, or one whose pitch is shorter than a row, gives the empty Target. valid()
  // rejects that Target, and its full() box is empty.
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0 ||
      surface.pitch < uint32_t(surface.width))
    return {};
  return {surface.pixels, int64_t(surface.pitch), surface.width, surface.height, nullptr};
}

Target frameTarget(const GafFrame& frame) {
  // The size is taken in 64 bits. Frame rows are packed, so the pitch is the width.
  const int64_t size = int64_t(frame.width) * frame.height;
  if (frame.compression != GafFrame::kRaw || !frame.data || int64_t(frame.dataSize) < size)
    return {};
  return {frame.data, frame.width, frame.width, frame.height, frame.depth};
}

Box intersect(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

Box boxOf(const SurfaceRect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

Box clipBox(const Surface& surface) {
  // For a Surface without a valid Target, full() is {0, 0, -1, -1}, so the result is empty.
  return intersect(boxOf(surface.clip), surfaceTarget(surface).full());
}

namespace {

// A table counts only while its flag bit is set: a cleared bit means it was
// refused or freed.
const uint8_t* table(uint32_t flag, uint8_t* GameApp::*member) {
  const GameApp* app = GameApp::Get();
  return (app && (app->flags & flag)) ? app->*member : nullptr;
}

const uint8_t* tableRow(const uint8_t* rows, int64_t row) {
  // The table has 32 rows of 256 bytes, so row 40 reads row 31 and row -3 reads row 0.
  return rows ? rows + std::clamp<int64_t>(row, 0, 31) * 256 : nullptr;
}

}  // namespace

const uint8_t* shadeRow(int64_t row) {
  return tableRow(table(GameApp::kTableShade, &GameApp::shadeTable), row);
}

const uint8_t* lightRow(int64_t row) {
  return tableRow(table(GameApp::kTableLight, &GameApp::lightTable), row);
}

const uint8_t* alphaTable() {
  return table(GameApp::kTableAlpha, &GameApp::alphaTable);
}

const uint8_t* grayTable() {
  return table(GameApp::kTableGray, &GameApp::grayTable);
}

int32_t transparentIndex(const GafFrame& texture) {
  const GameApp* app = GameApp::Get();
  // A running GameApp's index wins over the frame's own.
  return app ? app->transparentIndex : texture.transparentIndex;
}

}  // namespace raster
