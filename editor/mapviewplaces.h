#pragma once
// Where a point of the map view's client area lies on the map. The view's scroll
// positions are map pixels; the map's zoom scales map pixels to screen pixels. Clicks
// and the previews under the mouse snap to cells (16 map pixels) and blocks (256).
#include <cstdint>

namespace mapview {

constexpr int32_t kCellPixels = 16;
constexpr int32_t kBlockPixels = 256;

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

}  // namespace mapview
