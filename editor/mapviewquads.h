#pragma once
// How the map view draws: every shape is one textured quad on the rendering device,
// placed by the zoom and the scroll positions the frame is drawn with.
#include "platform/afx/afxtypes.h"
#include "renderer/zephdevice.h"

#include <cstdint>

class CLandrithView;

namespace mapview {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Casting cuts toward zero, which is what every screen mapping here wants.
inline int32_t Trunc(float value) {
  return int32_t(value);
}

// The zoom and scroll positions a frame is drawn with.
struct ViewScroll {
  float zoom = 1.0f;
  int32_t x = 0;  // map pixels
  int32_t y = 0;
  int32_t zoomedX = 0;  // trunc(x x zoom): the map pixel at the window's left, zoomed
  int32_t zoomedY = 0;

  // Terrain-aligned layers (background, grid, bands, previews): the zoomed map
  // pixel less the zoomed scroll.
  float GridX(float mapPixel) const { return mapPixel * zoom - float(zoomedX); }
  float GridY(float mapPixel) const { return mapPixel * zoom - float(zoomedY); }
  // Object layers (selections, triggers, region rectangles): the distance from the
  // scroll position, zoomed.
  float ObjectX(int32_t mapPixel) const { return float(Trunc(float(mapPixel - x) * zoom)); }
  float ObjectY(int32_t mapPixel) const { return float(Trunc(float(mapPixel - y) * zoom)); }
};

// The view's map zoom (1 without a map) and scroll positions now.
ViewScroll CurrentScroll(const CLandrithView& view);

// One textured quad from (left, top) to (right, bottom) in screen pixels, corners in
// the order top-left, top-right, bottom-right, bottom-left.
inline void DrawQuad(IZephDevice& device, ZephTexture texture, float left, float top, float right,
                     float bottom, uint32_t diffuse = kWhite) {
  const ZephVertex corners[4] = {
      {left, top, 0, 1, diffuse, 0, 0, 0},
      {right, top, 0, 1, diffuse, 0, 1, 0},
      {right, bottom, 0, 1, diffuse, 0, 1, 1},
      {left, bottom, 0, 1, diffuse, 0, 0, 1},
  };
  device.DrawSprite(texture, corners);
}

// A rectangle of map pixels through the object mapping.
inline void DrawMapRect(IZephDevice& device, ZephTexture texture, const ViewScroll& scroll,
                        const CRect& pixels) {
  DrawQuad(device, texture, scroll.ObjectX(pixels.left), scroll.ObjectY(pixels.top),
           scroll.ObjectX(pixels.right), scroll.ObjectY(pixels.bottom));
}

}  // namespace mapview
