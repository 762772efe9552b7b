// Textured polygons into Surfaces and into frames with a depth plane. The texture
// is a raw frame; texels are fetched at row v >> 16, column u >> 16, and a texel
// outside the texture (from coordinates past its edges) is not drawn.
#include "engine/raster.h"

#include "engine/gafframe.h"
#include "engine/rasterscan.h"
#include "engine/surface.h"

#include <algorithm>
#include <vector>

using raster::ScanRun;
using raster::ScanVertex;

namespace {

enum Value { kU = 0, kV = 1, kDepth = 2, kShade = 3 };

struct Texture {
  const uint8_t* texels = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  int32_t transparent = 0;

  bool valid() const { return texels != nullptr; }
  // -1 for a texel outside the texture or the transparent index.
  int32_t at(int64_t u, int64_t v) const {
    const int64_t column = u >> 16, row = v >> 16;
    if (column < 0 || column >= width || row < 0 || row >= height) return -1;
    const uint8_t texel = texels[row * width + column];
    return texel == transparent ? -1 : texel;
  }
  bool contains(const ScanRun& run, int u, int v) const {
    const auto inside = [&](int k, int64_t size) {
      const int64_t first = run.values[k], last = first + run.steps[k] * (run.count - 1);
      return (first >> 16) >= 0 && (first >> 16) < size && (last >> 16) >= 0 && (last >> 16) < size;
    };
    return inside(u, width) && inside(v, height);
  }
};

Texture textureOf(const GafFrame& frame) {
  const raster::Target t = raster::frameTarget(frame);
  if (!t.valid()) return {};
  return {t.pixels, t.width, t.height, raster::transparentIndex(frame)};
}

// Vertices with their 16.16 texture coordinates: the given ones scaled, else the
// texture's corners for a quad or a triangle and (0, 0) for other counts.
const std::vector<ScanVertex>& texturedVertices(const Texture& texture,
                                                const RasterVertex* vertices,
                                                const RasterTexCoord* coords, int32_t n) {
  const int64_t right = texture.width * 65536 - 1, bottom = texture.height * 65536 - 1;
  const int64_t corners[4][2] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
  std::vector<ScanVertex>& out = raster::scratchVertices(n);
  for (int32_t i = 0; i < n; ++i) {
    ScanVertex& s = out[size_t(i)];
    s.x = vertices[i].x;
    s.y = vertices[i].y;
    s.values[kDepth] = int64_t(vertices[i].depth) * 65536;
    s.values[kShade] = int64_t(vertices[i].shade) * 65536;
    if (coords) {
      s.values[kU] = int64_t(coords[i].u) * 65536;
      s.values[kV] = int64_t(coords[i].v) * 65536;
    } else if (n == 3 || n == 4) {
      s.values[kU] = corners[i][0];
      s.values[kV] = corners[i][1];
    }
  }
  return out;
}

bool isLargePowerOfTwo(int64_t width) {
  return width > 256 && (width & (width - 1)) == 0;
}

uint8_t depthByte(int64_t depth) {
  return uint8_t(std::clamp<int64_t>(depth >> 16, 0, 255));
}

// Calls pixel(row pointer, column, texel, depth, shade) for every texel to draw.
template <class PixelFn>
void drawTextured(const raster::Target& target, const raster::Box& box, const Texture& texture,
                  const RasterVertex* vertices, const RasterTexCoord* coords, int32_t n,
                  PixelFn pixel) {
  if (!target.valid() || !texture.valid() || !vertices || n < 3) return;
  const std::vector<ScanVertex>& scan = texturedVertices(texture, vertices, coords, n);
  raster::scanPolygon(scan.data(), n, box, [&](const ScanRun& run) {
    // Plain locals rather than an array: the loop keeps them in registers.
    int64_t u = run.values[kU], v = run.values[kV], depth = run.values[kDepth],
            shade = run.values[kShade];
    const int64_t du = run.steps[kU], dv = run.steps[kV], dDepth = run.steps[kDepth],
                  dShade = run.steps[kShade];
    const int64_t end = run.x + run.count;
    // Coordinates move linearly along a run: when both ends lie inside the
    // texture every texel between does, and the loop needs no bounds checks.
    if (texture.contains(run, kU, kV)) {
      for (int64_t x = run.x; x < end; ++x, u += du, v += dv, depth += dDepth, shade += dShade) {
        const uint8_t texel = texture.texels[(v >> 16) * texture.width + (u >> 16)];
        if (texel != texture.transparent) pixel(run.y, x, texel, depth, shade);
      }
      return;
    }
    for (int64_t x = run.x; x < end; ++x, u += du, v += dv, depth += dDepth, shade += dShade) {
      const int32_t texel = texture.at(u, v);
      if (texel >= 0) pixel(run.y, x, uint8_t(texel), depth, shade);
    }
  });
}

}  // namespace

void Raster::DrawTexturedPolygon(Surface& surface, const GafFrame& texture,
                                 const RasterVertex* vertices, const RasterTexCoord* coords,
                                 int32_t n, bool shade, bool unclipped) {
  const raster::Target target = raster::surfaceTarget(surface);
  const Texture source = textureOf(texture);
  // Power-of-two widths address by a shift of at most 8 in this form.
  if (isLargePowerOfTwo(source.width) || (shade && !raster::shadeRow(0))) return;
  // Unclipped polygons are still kept inside the Surface itself.
  const raster::Box box = unclipped ? target.full() : raster::clipBox(surface);
  if (shade) {
    drawTextured(target, box, source, vertices, coords, n,
                 [&](int64_t y, int64_t x, uint8_t texel, int64_t, int64_t shadeValue) {
                   target.row(y)[x] = raster::shadeRow(shadeValue >> 16)[texel];
                 });
    return;
  }
  drawTextured(
      target, box, source, vertices, coords, n,
      [&](int64_t y, int64_t x, uint8_t texel, int64_t, int64_t) { target.row(y)[x] = texel; });
}

void Raster::DrawTexturedQuad(Surface& surface, const GafFrame& texture, const RasterPoint* points,
                              const RasterTexCoord* coords) {
  if (!points) return;
  RasterVertex vertices[4];
  for (int i = 0; i < 4; ++i) vertices[i] = {points[i].x, points[i].y, 0, 0};
  DrawTexturedPolygon(surface, texture, vertices, coords, 4, false, false);
}

void Raster::DrawTexturedPolygonDepth(GafFrame& target, const GafFrame& texture,
                                      const RasterVertex* vertices, const RasterTexCoord* coords,
                                      int32_t n, bool depth, bool shade) {
  const raster::Target t = raster::frameTarget(target);
  if ((depth && !t.depth) || (shade && !raster::shadeRow(0))) return;
  drawTextured(t, t.full(), textureOf(texture), vertices, coords, n,
               [&](int64_t y, int64_t x, uint8_t texel, int64_t depthValue, int64_t shadeValue) {
                 if (depth) {
                   uint8_t& stored = t.depth[y * t.width + x];
                   const uint8_t d = depthByte(depthValue);
                   if (shade ? d < stored : d <= stored) return;
                   stored = d;
                 }
                 t.row(y)[x] = shade ? raster::shadeRow(shadeValue >> 16)[texel] : texel;
               });
}

void Raster::DrawTexturedQuadFrame(GafFrame& target, const GafFrame& texture,
                                   const RasterVertex* vertices, const RasterTexCoord* coords) {
  DrawTexturedPolygonDepth(target, texture, vertices, coords, 4, false, false);
}

void Raster::DrawTexturedQuadDepth(GafFrame& target, const GafFrame& texture,
                                   const RasterVertex* vertices, const RasterTexCoord* coords) {
  DrawTexturedPolygonDepth(target, texture, vertices, coords, 4, true, false);
}

void Raster::DrawTexturedQuadDepthShaded(GafFrame& target, const GafFrame& texture,
                                         const RasterVertex* vertices,
                                         const RasterTexCoord* coords) {
  DrawTexturedPolygonDepth(target, texture, vertices, coords, 4, true, true);
}
