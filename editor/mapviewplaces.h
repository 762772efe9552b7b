#pragma once
// Where things lie on the map view. The view's scroll positions are map pixels; the
// map's zoom scales map pixels to screen pixels. Clicks and the previews under the
// mouse snap to cells (16 map pixels) and blocks (256). The rectangles of placed
// objects and triggers are in map pixels, right and bottom one past the last pixel:
// the mouse hits what the selection shows.
#include "mapmodel/maprecords.h"
#include "mapmodel/scenarioscript.h"
#include "platform/afx/afxtypes.h"

#include <algorithm>
#include <cstdint>

namespace mapview {

constexpr int32_t kCellPixels = 16;
constexpr int32_t kBlockPixels = 256;
constexpr int32_t kStartPositionPixels = 32;  // a start position's marker, two cells square

// The zoomed position of a client coordinate, cut down to whole steps of `step` map
// pixels (at least one screen pixel, so the smallest zoom still snaps).
inline int32_t SnappedPosition(int32_t client, int32_t scroll, float zoom, int32_t step) {
  const int32_t zoomed = int32_t(float(scroll) * zoom + float(client));
  int32_t stride = int32_t(float(step) * zoom);
  if (stride < 1) stride = 1;
  return zoomed - zoomed % stride;
}

// The index of the cell or block under a client coordinate.
inline int32_t SnappedIndex(int32_t client, int32_t scroll, float zoom, int32_t step) {
  return int32_t(float(SnappedPosition(client, scroll, zoom, step)) / (float(step) * zoom));
}

// The map pixel under a client coordinate.
inline int32_t MapPixel(int32_t client, int32_t scroll, float zoom) {
  return int32_t(float(client) / zoom) + scroll;
}

// The squares (cells or blocks) from one corner to the other, both included, in
// whichever order the corners come.
inline CRect SquaresBetween(CPoint a, CPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
}

// Squares of `step` map pixels as map pixels.
inline CRect InPixels(const CRect& squares, int32_t step) {
  return {squares.left * step, squares.top * step, squares.right * step, squares.bottom * step};
}

// Where a placed object of the cell (x, z) stands: the cell's top-left corner, lifted
// by half the cell's height.
inline CPoint StandingPoint(int32_t x, int32_t z, int32_t cellHeight) {
  return {x * kCellPixels, z * kCellPixels - cellHeight / 2};
}

// A placed unit's sprite, centred where the unit stands.
inline CRect UnitRect(const PlacedUnit& unit, int32_t cellHeight) {
  const CPoint centre = StandingPoint(unit.x, unit.z, cellHeight);
  const int32_t left = centre.x - unit.width / 2;
  const int32_t top = centre.y - unit.height / 2;
  return {left, top, left + unit.width, top + unit.height};
}

// A feature type's sprite standing at `at`: its reference point is the middle of its
// footprint.
inline CRect FeatureRect(const FeatureType& type, CPoint at) {
  const int32_t left = type.footprintX * 8 + at.x - type.anchorX;
  const int32_t top = type.footprintZ * 8 + at.y - type.anchorY;
  return {left, top, left + type.width, top + type.height};
}

inline CRect StartPositionRect(const StartPosition& start) {
  const int32_t left = start.x * kCellPixels;
  const int32_t top = start.z * kCellPixels;
  return {left, top, left + kStartPositionPixels, top + kStartPositionPixels};
}

inline CRect TriggerRect(const ScriptTrigger& trigger) {
  return InPixels(CRect(trigger.left, trigger.top, trigger.right, trigger.bottom), kCellPixels);
}

}  // namespace mapview
