// Drawing an instance's ordered polygons into a Surface, and finding the polygon
// drawn at a point. The default mode paints in order: each polygon filled in one
// colour or textured from the texture bank, then outlined, the selection polygon
// outlined alone. The depth mode fills into a depth plane over the Surface's
// pixels instead, shading the polygons of nodes that ask for it by the light.
#include "engine/modelinstancerecord.h"

#include "engine/fixedpoint.h"
#include "engine/gafframe.h"
#include "engine/raster.h"
#include "engine/surface.h"
#include "engine/texturebank.h"
#include "support/heap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using modelinstance::Record;
using modelinstance::vertexOf;

namespace {

// A polygon's points closed by its first point again.
constexpr int32_t kMaxPoints = ModelPolygon::kMaxVertices + 1;

int32_t screenPoints(const ModelDrawItem& item, RasterPoint (&points)[kMaxPoints]) {
  const int32_t count = item.polygon->vertexCount;
  for (int32_t i = 0; i < count; ++i)
    points[i] = {vertexOf(item, i).screenX, vertexOf(item, i).screenY};
  if (count > 0) points[count] = points[0];
  return count;
}

// The texture frame of a textured polygon: for a logo, the frame the view asks
// for of its animated entry; null when the bank does not know the name.
const GafFrame* textureOf(const ModelPolygon& polygon, const ModelView& view) {
  if (!polygon.logo) return TextureBank::FindFrame(polygon.textureName);
  GafCursor* cursor = TextureBank::FindCursor(polygon.textureName);
  if (!cursor) return nullptr;
  GafCursor::SetFrame(*cursor, view.logoFrame);
  return GafCursor::GetFrame(*cursor);
}

void outline(Surface& surface, const RasterPoint* points, int32_t count, int32_t colour) {
  if (count > 0) Raster::DrawPolyline(surface, points, count + 1, uint8_t(colour));
}

void fill(Surface& surface, const ModelDrawItem& item, const RasterPoint* points, int32_t count,
          const ModelView& view) {
  const ModelNodeParams& params = item.node->params;
  const ModelPolygon& polygon = *item.polygon;
  if (params.useFlatColour)
    return Raster::FillPolygon(surface, points, count, uint8_t(params.flatColour));
  if (!polygon.textured)
    return Raster::FillPolygon(surface, points, count, uint8_t(polygon.colourIndex));
  // A texture the bank does not know leaves the polygon open.
  const GafFrame* texture = textureOf(polygon, view);
  if (!texture) return;
  // Textures map onto a polygon by its corners: longer ones take their colour.
  if (count > 4) return Raster::FillPolygon(surface, points, count, uint8_t(polygon.colourIndex));
  RasterVertex corners[4];
  for (int32_t i = 0; i < count; ++i) corners[i] = {points[i].x, points[i].y, 0, 0};
  Raster::DrawTexturedPolygon(surface, *texture, corners, nullptr, count, false, false);
}

void renderPainted(Record& record, Surface& surface, const ModelView& view) {
  for (int32_t i = 0; i < record.visibleCount; ++i) {
    const ModelDrawItem& item = record.items[i];
    const ModelNode& node = *item.node;
    if (!node.transformed) continue;
    const bool isSelection = item.polygonIndex == node.selectionPolygon;
    if (isSelection && !view.drawSelection) continue;
    RasterPoint points[kMaxPoints];
    const int32_t count = screenPoints(item, points);
    if (isSelection) {
      outline(surface, points, count, view.selectionColour);
      continue;
    }
    if (node.params.fill) fill(surface, item, points, count, view);
    if (node.params.outline) outline(surface, points, count, node.params.outlineColour);
  }
}

// A raw frame over the Surface's pixels, rows a pitch apart, with the instance's
// depth plane of pitch x height bytes cleared under it. False when the Surface
// has no pixels, is too large for a frame header, or the heap refuses the plane.
bool prepareDepthFrame(Record& record, const Surface& surface, GafFrame& frame) {
  constexpr uint32_t kFrameLimit = std::numeric_limits<uint16_t>::max();
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0 ||
      surface.pitch < uint32_t(surface.width) || surface.pitch > kFrameLimit ||
      uint32_t(surface.height) > kFrameLimit)
    return false;
  const size_t size = size_t(surface.pitch) * size_t(surface.height);
  if (record.depthPlaneSize < size) {
    Vendrak_Free(record.depthPlane);
    record.depthPlane = static_cast<uint8_t*>(Vendrak_Malloc(size));
    record.depthPlaneSize = record.depthPlane ? size : 0;
    if (!record.depthPlane) return false;
  }
  std::memset(record.depthPlane, 0, size);
  GafFrame::FromSurface(frame, surface);
  frame.depth = record.depthPlane;
  return true;
}

// Screen points with their depth bytes: nearer vertices (smaller depth) larger.
int32_t depthPoints(const ModelDrawItem& item, RasterVertex (&vertices)[kMaxPoints]) {
  const int32_t count = item.polygon->vertexCount;
  for (int32_t i = 0; i < count; ++i) {
    const ModelTransformedVertex& v = vertexOf(item, i);
    vertices[i] = {v.screenX, v.screenY,
                   int32_t(std::clamp<int64_t>(127 - int64_t(v.depth), 0, 255)), 0};
  }
  return count;
}

// The SHADE row of a polygon lit from the view's direction, by the normal of its
// first three points. A polygon seen edge-on has no normal and takes row 0.
int32_t shadeLevel(const RasterVertex* v, int32_t count, const ModelView& view) {
  if (count < 3) return 0;
  const Point3i p0{v[0].x, v[0].y, v[0].depth}, p1{v[1].x, v[1].y, v[1].depth},
      p2{v[2].x, v[2].y, v[2].depth};
  Vector3f normal = Vector3f::Cross(Vector3f::FromPoints(p1, p0), Vector3f::FromPoints(p1, p2));
  Vector3f::Normalize(normal);  // a zero vector stays zero
  const float level =
      std::trunc(10 * Vector3f::Dot(normal, {view.lightX, view.lightY, view.lightZ}));
  if (!(level > 0)) return 0;
  return level >= 31 ? 31 : int32_t(level);
}

void renderDepth(Record& record, Surface& surface, const ModelView& view) {
  GafFrame frame;
  if (!prepareDepthFrame(record, surface, frame)) return;
  for (int32_t i = 0; i < record.visibleCount; ++i) {
    const ModelDrawItem& item = record.items[i];
    const ModelNodeParams& params = item.node->params;
    if (!item.node->transformed || !params.fill) continue;
    const ModelPolygon& polygon = *item.polygon;
    RasterVertex vertices[kMaxPoints];
    const int32_t count = depthPoints(item, vertices);
    const uint8_t colour = uint8_t(params.useFlatColour ? params.flatColour : polygon.colourIndex);
    const GafFrame* texture =
        !params.useFlatColour && polygon.textured ? textureOf(polygon, view) : nullptr;
    if (params.depth) {
      const int32_t shade = shadeLevel(vertices, count, view);
      for (int32_t v = 0; v < count; ++v) vertices[v].shade = shade;
      if (texture)
        Raster::DrawTexturedPolygonDepth(frame, *texture, vertices, nullptr, count, true, true);
      else
        Raster::FillPolygonDepthShaded(frame, vertices, count, colour);
    } else if (texture) {
      Raster::DrawTexturedPolygonDepth(frame, *texture, vertices, nullptr, count, true, false);
    } else {
      Raster::FillPolygonDepth(frame, vertices, count, colour);
    }
  }
}

// Inside when the point lies on the inner side of every edge of the polygon's
// screen winding. Points within 2^30 of the origin keep the products in 64 bits.
bool contains(const RasterPoint* points, int32_t count, int32_t x, int32_t y) {
  for (int32_t i = 0; i < count; ++i) {
    const RasterPoint &a = points[i], &b = points[i + 1];
    if (!((int64_t(x) - a.x) * (int64_t(b.y) - a.y) < (int64_t(b.x) - a.x) * (int64_t(y) - a.y)))
      return false;
  }
  return true;
}

}  // namespace

namespace modelinstance {

void renderItems(Record& record, Surface& surface, const ModelView& view) {
  if (view.depthMode)
    renderDepth(record, surface, view);
  else
    renderPainted(record, surface, view);
}

bool pickItem(const Record& record, int32_t x, int32_t y, ModelDrawItem* item, bool selectionOnly) {
  for (int32_t i = record.visibleCount - 1; i >= 0; --i) {
    const ModelDrawItem& candidate = record.items[i];
    const ModelNode& node = *candidate.node;
    if (selectionOnly && candidate.polygonIndex != node.selectionPolygon) continue;
    if (!node.transformed || candidate.polygon->vertexCount < 3) continue;
    RasterPoint points[kMaxPoints];
    const int32_t count = screenPoints(candidate, points);
    if (!contains(points, count, x, y)) continue;
    if (item) *item = candidate;
    return true;
  }
  return false;
}

}  // namespace modelinstance
