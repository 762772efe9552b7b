// 3DS files: little-endian chunks of a 16-bit id and a 32-bit length that counts
// the 6-byte chunk header. Each named object of the editor chunk with a triangle
// mesh becomes a node; the list ends at the first object without one.
#include "engine/model.h"
#include "engine/modeltree.h"
#include "platform/os/bytes.h"
#include "support/heap.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kNamedObject = 0x4000;
constexpr uint16_t kTriangleMesh = 0x4100;
constexpr uint16_t kVertexList = 0x4110;
constexpr uint16_t kFaceList = 0x4120;
constexpr float kScale = 0.05f;

// The data of every chunk with the id in the range, in file order. A chunk whose
// length does not fit the range ends the walk.
std::vector<Bytes> chunksWithId(Bytes range, uint16_t id) {
  std::vector<Bytes> found;
  os::ByteReader reader(range);
  while (reader.remaining() >= 6) {
    const uint16_t chunkId = reader.u16le();
    const uint32_t length = reader.u32le();
    if (length < 6) break;
    const Bytes data = reader.take(length - 6);
    if (reader.failed()) break;
    if (chunkId == id) found.push_back(data);
  }
  return found;
}

std::optional<Bytes> firstChunk(Bytes range, uint16_t id) {
  std::vector<Bytes> found = chunksWithId(range, id);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// The named object's chunks after its zero-terminated name.
std::optional<Bytes> afterName(Bytes object) {
  const void* end = std::memchr(object.data(), 0, object.size());
  if (!end) return std::nullopt;
  return object.subspan(size_t(static_cast<const uint8_t*>(end) - object.data()) + 1);
}

bool readVertices(Bytes data, ModelNode& node) {
  os::ByteReader reader(data);
  const uint16_t count = reader.u16le();
  if (reader.failed() || data.size() != 2 + 12 * uint64_t(count) ||
      !modeltree::allocateArrays(node, count, 0))
    return false;
  for (uint16_t i = 0; i < count; ++i) {
    node.vertices[i].x = reader.f32le() * kScale;
    node.vertices[i].y = reader.f32le() * kScale;
    node.vertices[i].z = reader.f32le() * kScale;
  }
  return true;
}

// Each face is three vertex indices and a flag word: 8 bytes.
bool readFaces(Bytes data, ModelNode& node) {
  os::ByteReader reader(data);
  const uint16_t count = reader.u16le();
  if (reader.failed() || data.size() < 2 + 8 * uint64_t(count)) return false;
  std::vector<ModelPolygon> faces(count);
  for (ModelPolygon& face : faces) {
    face.vertexCount = 3;
    for (int32_t v = 0; v < 3; ++v) {
      face.vertices[v] = reader.u16le();
      if (face.vertices[v] >= node.vertexCount) return false;
    }
    reader.u16le();  // flags
  }
  if (count > 0) {
    node.polygons = static_cast<ModelPolygon*>(Vendrak_Calloc(count, sizeof(ModelPolygon)));
    if (!node.polygons) return false;
    std::memcpy(node.polygons, faces.data(), count * sizeof(ModelPolygon));
  }
  node.polygonCount = count;
  return true;
}

bool readObject(Bytes object, ModelNode& node) {
  const std::optional<Bytes> chunks = afterName(object);
  const std::optional<Bytes> mesh = chunks ? firstChunk(*chunks, kTriangleMesh) : std::nullopt;
  if (!mesh) return false;
  const std::optional<Bytes> vertices = firstChunk(*mesh, kVertexList);
  const std::optional<Bytes> faces = firstChunk(*mesh, kFaceList);
  return vertices && faces && readVertices(*vertices, node) && readFaces(*faces, node);
}

}  // namespace

ModelNode* Model::Parse3ds(std::span<const uint8_t> file) {
  const std::optional<Bytes> main = firstChunk(file, kMain);
  const std::optional<Bytes> editor = main ? firstChunk(*main, kEditor) : std::nullopt;
  if (!editor) return nullptr;
  const std::vector<Bytes> objects = chunksWithId(*editor, kNamedObject);
  if (objects.size() > size_t(kMaxNodes)) return nullptr;
  ModelNode* root = nullptr;
  for (Bytes object : objects) {
    ModelNode* node = ModelNode::Create();
    if (!node || !readObject(object, *node)) {
      Free(node);
      break;
    }
    // Later objects go right behind the root in its sibling chain.
    if (!root) {
      root = node;
    } else {
      node->nextSibling = root->nextSibling;
      root->nextSibling = node;
    }
  }
  ComputeWorldVertices(root);
  return root;
}
