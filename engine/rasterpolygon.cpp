// Flat and depth-tested polygon fills.
#include "engine/raster.h"

#include "engine/gafframe.h"
#include "engine/rasterscan.h"
#include "engine/surface.h"

#include <algorithm>
#include <cstring>
#include <vector>

using raster::ScanRun;
using raster::ScanVertex;

namespace {

// Slots in each ScanVertex's values that raster::scanPolygon interpolates; these fills set only
// depth and shade.
enum Value { kU = 0, kV = 1, kDepth = 2, kShade = 3 };

// Depth and shade are scaled by 65536 so interpolation keeps 16 fraction bits; the vector returned
// is the one raster::scratchVertices gives for n.
std::vector<ScanVertex>& scanVertices(const RasterVertex* vertices, int32_t n) {
  std::vector<ScanVertex>& out = raster::scratchVertices(n);
  for (int32_t i = 0; i < n; ++i) {
    out[size_t(i)].x = vertices[i].x;
    out[size_t(i)].y = vertices[i].y;
    out[size_t(i)].values[kDepth] = int64_t(vertices[i].depth) * 65536;
    out[size_t(i)].values[kShade] = int64_t(vertices[i].shade) * 65536;
  }
  return out;
}

// Drops the fraction bits and clamps to a byte: depth 300 stores 255, and a negative depth stores
// 0.
uint8_t depthByte(int64_t depth) {
  return uint8_t(std::clamp<int64_t>(depth >> 16, 0, 255));
}

// Runs of a depth fill: a pixel is written where its depth is at least the stored
// one, which then takes it.
template <class ColourFn>
void fillDepth(GafFrame& frame, const RasterVertex* vertices, int32_t n, ColourFn colourAt) {
  const raster::Target t = raster::frameTarget(frame);
  if (!t.valid() || !t.depth || !vertices) return;
  const std::vector<ScanVertex>& scan = scanVertices(vertices, n);
  raster::scanPolygon(scan.data(), n, t.full(), [&](const ScanRun& run) {
    uint8_t* pixels = t.row(run.y);
    // The depth buffer's rows lie width bytes apart.
    uint8_t* depths = t.depth + run.y * t.width;
    int64_t depth = run.values[kDepth], shade = run.values[kShade];
    for (int64_t x = run.x; x < run.x + run.count; ++x) {
      const uint8_t d = depthByte(depth);
      // Equal depth also passes, so a later polygon at the same depth overwrites an earlier one.
      if (d >= depths[x]) {
        depths[x] = d;
        pixels[x] = colourAt(shade);
      }
      depth += run.steps[kDepth];
      shade += run.steps[kShade];
    }
  });
}

}  // namespace

void Raster::FillPolygon(Surface& surface, const RasterPoint* points, int32_t n, uint8_t colour) {
  const raster::Target t = raster::surfaceTarget(surface);
  // Fewer than three points enclose nothing.
  if (!t.valid() || !points || n < 3) return;
  std::vector<ScanVertex>& scan = raster::scratchVertices(n);
  for (int32_t i = 0; i < n; ++i) scan[size_t(i)].x = points[i].x, scan[size_t(i)].y = points[i].y;
  // The box passed here, raster::clipBox(surface), bounds the runs.
  raster::scanPolygon(scan.data(), n, raster::clipBox(surface), [&](const ScanRun& run) {
    std::memset(t.row(run.y) + run.x, colour, size_t(run.count));
  });
}

void Raster::FillPolygonDepth(GafFrame& frame, const RasterVertex* points, int32_t n,
                              uint8_t colour) {
  fillDepth(frame, points, n, [colour](int64_t) { return colour; });
}

void Raster::FillPolygonDepthShaded(GafFrame& frame, const RasterVertex* vertices, int32_t n,
                                    uint8_t colour) {
  // Without the shade table nothing is drawn. For each pixel, the integer part of the shade picks
  // the row that recolours colour.
  if (!raster::shadeRow(0)) return;
  fillDepth(frame, vertices, n,
            [colour](int64_t shade) { return raster::shadeRow(shade >> 16)[colour]; });
}
