#pragma once
// The engine's 8-bit drawing primitives: clipped lines, rectangles, circles and
// polygon scan conversion (flat, depth-tested, shaded, textured) into Surfaces and
// raw frames, plus the random generator and integer rotations that go with them.
// Every primitive keeps its writes inside its target whatever the coordinates:
// Surface forms inside the clip rectangle (and the Surface), frame forms inside
// the frame. Colour-table forms draw nothing while the framework lacks the table.
#include "engine/fixedpoint.h"
#include "engine/surfacerect.h"

#include <cstdint>

class Surface;
struct GafFrame;

struct RasterPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct RasterVertex {
  int32_t x = 0;
  int32_t y = 0;
  int32_t depth = 0;  // compared with and stored in the depth byte
  int32_t shade = 0;  // SHADE row
};

struct RasterTexCoord {
  int32_t u = 0;  // texels
  int32_t v = 0;
};

struct RasterLine {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};

class Raster {
 public:
  // Lines and points (rasterline.cpp).
  static int32_t ClipLine(const Surface& surface, int32_t& x0, int32_t& y0, int32_t& x1,
                          int32_t& y1);
  static void DrawLine(Surface& surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       uint8_t colour);
  static void PutPixel(Surface& surface, int32_t x, int32_t y, uint8_t colour);
  // Unchecked: the caller keeps x, y inside the Surface.
  static uint8_t GetPixel(const Surface& surface, int32_t x, int32_t y);
  static void DrawLineLit(Surface& surface, const RasterLine& line, int32_t level);
  static void DrawLineTranslucent(Surface& surface, const RasterLine& line, uint8_t colour);
  static void DrawPolyline(Surface& surface, const RasterPoint* points, int32_t n, uint8_t colour);
  static void DrawPolylines(Surface& surface, const RasterPoint* points, const int32_t* counts,
                            int32_t k, uint8_t colour);
  static void DrawRect(Surface& surface, const SurfaceRect& rect, uint8_t colour);
  static void DrawRectLit(Surface& surface, const SurfaceRect& rect, int32_t level);
  // The edges clipped to the Surface's size only, not to its clip rectangle.
  static void DrawRectOutline(Surface& surface, const SurfaceRect& rect, uint8_t colour);
  static void DrawCircle(Surface& surface, int32_t cx, int32_t cy, int32_t r, uint8_t colour);
  static void DrawDashedCircle(Surface& surface, int32_t cx, int32_t cy, int32_t r, uint8_t colour,
                               int32_t segments, int32_t phase);
  // Frames as targets, clipped to the frame's size.
  static void XorLineFrame(GafFrame& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           uint8_t colour);
  static void XorRectOutlineFrame(GafFrame& frame, const SurfaceRect& rect, uint8_t colour);

  // Rectangles (rasterrect.cpp).
  static int32_t ClipRect(const Surface& surface, SurfaceRect& rect);
  static void FillRect(Surface& surface, const SurfaceRect& rect, uint8_t colour);
  static void XorRect(Surface& surface, const SurfaceRect& rect, uint8_t colour);
  static void GrayRect(Surface& surface, const SurfaceRect& rect);
  // Null means the framework's screen. Levels below 0 darken, 0 and above brighten.
  static void ShadeRect(Surface& surface, const SurfaceRect* rect, int32_t level);
  static void StippleRect(Surface& surface, const SurfaceRect& rect, int32_t phase);

  // Polygons (rasterpolygon.cpp, rastertexture.cpp).
  static void FillPolygon(Surface& surface, const RasterPoint* points, int32_t n, uint8_t colour);
  static void FillPolygonDepth(GafFrame& frame, const RasterVertex* points, int32_t n,
                               uint8_t colour);
  static void FillPolygonDepthShaded(GafFrame& frame, const RasterVertex* vertices, int32_t n,
                                     uint8_t colour);
  // Without coordinates a quad maps its corners to the texture's corners.
  static void DrawTexturedPolygon(Surface& surface, const GafFrame& texture,
                                  const RasterVertex* vertices, const RasterTexCoord* coords,
                                  int32_t n, bool shade, bool unclipped);
  static void DrawTexturedQuad(Surface& surface, const GafFrame& texture, const RasterPoint* points,
                               const RasterTexCoord* coords);
  static void DrawTexturedPolygonDepth(GafFrame& target, const GafFrame& texture,
                                       const RasterVertex* vertices, const RasterTexCoord* coords,
                                       int32_t n, bool depth, bool shade);
  static void DrawTexturedQuadFrame(GafFrame& target, const GafFrame& texture,
                                    const RasterVertex* vertices, const RasterTexCoord* coords);
  static void DrawTexturedQuadDepth(GafFrame& target, const GafFrame& texture,
                                    const RasterVertex* vertices, const RasterTexCoord* coords);
  static void DrawTexturedQuadDepthShaded(GafFrame& target, const GafFrame& texture,
                                          const RasterVertex* vertices,
                                          const RasterTexCoord* coords);

  // Numbers and rotations (rastergeometry.cpp).
  static uint32_t Random(int32_t n);
  static void SeedRandom(uint32_t x);
  static uint32_t GetRandomSeed();
  static int32_t ApproxDistance(int32_t dx, int32_t dy);
  static void RotateX(const Point3i& in, Point3i& out, uint16_t angle);
  static void RotateY(const Point3i& in, Point3i& out, uint16_t angle);
  static void RotateZ(const Point3i& in, Point3i& out, uint16_t angle);
};
