// LightWave objects: an IFF "FORM" of type "LWOB" whose "PNTS" chunk holds the
// points and whose "POLS" chunk holds the polygons, all big-endian. Only the
// geometry is read; polygons are untextured in colour 0.
#include "engine/model.h"
#include "engine/modeltree.h"
#include "platform/os/bytes.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

struct LightWavePolygon {
  int32_t count = 0;
  int32_t vertices[ModelPolygon::kMaxVertices] = {};
};

struct LightWaveObject {
  std::vector<ModelVertex> points;
  std::vector<LightWavePolygon> polygons;
  std::optional<uint16_t> pivot;  // from a one-point polygon; the last one wins
};

bool isId(std::span<const uint8_t> id, const char* expected) {
  return id.size() == 4 && std::memcmp(id.data(), expected, 4) == 0;
}

void readPoints(os::ByteReader chunk, LightWaveObject& object) {
  object.points.resize(chunk.size() / 12);
  for (ModelVertex& point : object.points) {
    point.x = chunk.f32be();
    point.y = chunk.f32be();
    point.z = chunk.f32be();
  }
}

// False for a damaged list, a polygon longer than a model polygon holds, or one
// with detail polygons (a negative surface), which this reader cannot place.
bool readPolygons(os::ByteReader chunk, LightWaveObject& object) {
  object.polygons.clear();
  while (chunk.remaining() > 0) {
    LightWavePolygon polygon;
    const uint16_t count = chunk.u16be();
    if (count > ModelPolygon::kMaxVertices) return false;
    polygon.count = count;
    for (uint16_t i = 0; i < count; ++i) polygon.vertices[i] = chunk.u16be();
    const int16_t surface = chunk.i16be();
    if (chunk.failed() || surface < 0) return false;
    if (count == 1)
      object.pivot = static_cast<uint16_t>(polygon.vertices[0]);
    else
      object.polygons.push_back(polygon);
  }
  return true;
}

bool readChunks(os::ByteReader& form, LightWaveObject& object) {
  while (form.remaining() > 0) {
    const std::span<const uint8_t> id = form.take(4);
    const uint32_t size = form.u32be();
    const std::span<const uint8_t> body = form.take(size);
    if (form.failed()) return false;
    // IFF keeps chunks on even offsets: an odd-sized chunk is followed by a pad
    // byte that its size does not count. A form that ends without it is let be.
    if (size % 2 != 0 && form.remaining() > 0) form.skip(1);
    if (isId(id, "PNTS"))
      readPoints(os::ByteReader(body), object);
    else if (isId(id, "POLS") && !readPolygons(os::ByteReader(body), object))
      return false;
  }
  return true;
}

bool indicesFit(const LightWaveObject& object) {
  const size_t pointCount = object.points.size();
  if (object.pivot && *object.pivot >= pointCount) return false;
  for (const LightWavePolygon& polygon : object.polygons) {
    for (int32_t i = 0; i < polygon.count; ++i) {
      if (size_t(polygon.vertices[i]) >= pointCount) return false;
    }
  }
  return true;
}

ModelNode* buildNode(const LightWaveObject& object) {
  ModelNode* node = ModelNode::Create();
  if (!node || !modeltree::allocateArrays(*node, static_cast<int32_t>(object.points.size()),
                                          static_cast<int32_t>(object.polygons.size()))) {
    Model::Free(node);
    return nullptr;
  }
  ModelVertex pivot{};
  if (object.pivot) {
    pivot = object.points[*object.pivot];
    node->offsetX = pivot.x;
    node->offsetY = pivot.y;
    node->offsetZ = pivot.z;
  }
  for (size_t i = 0; i < object.points.size(); ++i) {
    node->vertices[i].x = object.points[i].x - pivot.x;
    node->vertices[i].y = object.points[i].y - pivot.y;
    node->vertices[i].z = object.points[i].z - pivot.z;
  }
  for (size_t i = 0; i < object.polygons.size(); ++i) {
    ModelPolygon& polygon = node->polygons[i];
    polygon.vertexCount = object.polygons[i].count;
    std::memcpy(polygon.vertices, object.polygons[i].vertices, sizeof(polygon.vertices));
  }
  return node;
}

}  // namespace

ModelNode* Model::ParseLightWave(std::span<const uint8_t> file) {
  os::ByteReader reader(file);
  const std::span<const uint8_t> formId = reader.take(4);
  const uint32_t formSize = reader.u32be();
  const std::span<const uint8_t> form = reader.take(formSize);
  if (reader.failed() || !isId(formId, "FORM") || form.size() < 4 || !isId(form.first(4), "LWOB"))
    return nullptr;
  os::ByteReader chunks(form.subspan(4));
  LightWaveObject object;
  if (!readChunks(chunks, object) || !indicesFit(object)) return nullptr;
  ModelNode* node = buildNode(object);
  ComputeWorldVertices(node);
  return node;
}
