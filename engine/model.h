#pragma once
// The model tree every model reader builds: nodes linked by first child and next
// sibling, the root standing for the model. The game's own ".3do" objects come
// through the file system; LightWave objects and 3DS files are read from disk.
// Every file is outside input: readers check each count, offset and index against
// the bytes present and give null for a damaged file.
#include <cstddef>
#include <cstdint>
#include <span>

class Surface;
struct ModelView;

// Drawing switches copied into every node of an instance.
struct ModelNodeParams {
  int32_t outline;
  int32_t fill;
  int32_t useFlatColour;  // fill with flatColour instead of the polygon's own look
  int32_t depth;          // depth mode: shade the node's polygons by the light
  int32_t rotationOrder;
  int32_t outlineColour;
  int32_t flatColour;
};

struct ModelVertex {
  float x;
  float y;
  float z;
};

struct ModelTransformedVertex {
  double x;
  double y;
  double z;
  int32_t screenX;
  int32_t screenY;
  int32_t depth;
};

struct ModelPolygon {
  static constexpr int32_t kMaxVertices = 16;
  static constexpr size_t kTextureNameSize = 268;

  int32_t vertexCount;
  int32_t vertices[kMaxVertices];
  uint32_t textured;
  uint32_t colourIndex;
  char textureName[kTextureNameSize];
  uint32_t logo;
};

struct ModelNode {
  static constexpr size_t kNameSize = 256;

  int32_t vertexCount;
  int32_t polygonCount;
  char name[kNameSize];
  char secondText[kNameSize];
  int32_t selectionPolygon;  // -1: none
  uint32_t hidden;
  float offsetX;
  float offsetY;
  float offsetZ;
  float savedOffsetX;
  float savedOffsetY;
  float savedOffsetZ;
  double rotationX;
  double rotationY;
  double rotationZ;
  ModelNodeParams params;
  ModelVertex* vertices;
  ModelTransformedVertex* transformed;
  ModelPolygon* polygons;
  ModelNode* nextSibling;
  ModelNode* firstChild;

  // A zeroed node from the support library's heap with no selection polygon.
  static ModelNode* Create();
  // Screen x, y (and the depth, in depth mode) of every transformed vertex of the
  // tree, centred on the Surface. A perspective vertex at the viewer's distance
  // has no projection and keeps its previous screen point.
  static void Project(ModelNode* root, const Surface& surface, const ModelView& view);
};

class Model {
 public:
  enum Type : int32_t { kUnknown = 0, kDetect = 1, k3do = 2, kLightWave = 3, k3ds = 4 };

  // 0 when the first 4 bytes cannot be read, 3 for "FORM", 4 when the first
  // little-endian word is 0x4D4D, else 2.
  static int32_t DetectType(const char* path);
  // The root or null. An unnamed root takes the file's base name; rotations are
  // cleared and the offsets saved.
  static ModelNode* Load(const char* path, int32_t type);
  // Save3do for type 2, else 0.
  static int32_t Save(const char* path, const ModelNode* root, int32_t type);

  static ModelNode* Load3do(const char* path);        // through the file system
  static ModelNode* LoadLightWave(const char* path);  // from disk
  static ModelNode* Load3ds(const char* path);        // from disk
  // 1, or 0 when nothing could be written; the previous file stays on failure.
  static int32_t Save3do(const char* path, const ModelNode* root);

  // The readers behind the loads, on bytes already in memory.
  static ModelNode* Parse3do(std::span<const uint8_t> file);
  static ModelNode* ParseLightWave(std::span<const uint8_t> file);
  static ModelNode* Parse3ds(std::span<const uint8_t> file);

  static void Free(ModelNode* root);
  // Transformed x, y, z = the vertex plus the offsets of the node and all its
  // ancestors.
  static void ComputeWorldVertices(ModelNode* root);
  static void SaveOffsets(ModelNode* root);
  static void RestoreOffsets(ModelNode* root);
  // Subtracts the summed offsets of the node's ancestors from its own offset; a
  // node outside the tree is left alone.
  static void MakeOffsetRelative(ModelNode* root, ModelNode* node);

  // Bounds every reader keeps to: larger files and deeper trees are refused.
  static constexpr uint64_t kMaxDiskFileSize = 64u << 20;
  static constexpr int32_t kMaxDepth = 64;
  static constexpr int32_t kMaxNodes = 65536;
};
