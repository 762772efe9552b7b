/*
 * Loads, saves and walks model trees whose nodes live on the support library's heap. Load picks a
 * reader from the given type or from the file's first bytes. The reader builds a tree from the
 * whole file. Load then names an unnamed root, clears its rotations and takes the offset snapshot
 * that RestoreOffsets brings back. The tree operations go through modeltree::walk, whose Visit
 * carries each node with its ancestors' offsets; ComputeWorldVertices and MakeOffsetRelative
 * depend on those.
 */
#include "engine/model.h"

#include "engine/modeltree.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/files.h"
#include "support/heap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace modeltree {

// The counts are recorded before allocating. A zero or negative count allocates nothing and leaves
// that pointer as it was. On a false return the caller drops the node.
bool allocateArrays(ModelNode& node, int32_t vertexCount, int32_t polygonCount) {
  node.vertexCount = vertexCount;
  node.polygonCount = polygonCount;
  if (vertexCount > 0) {
    node.vertices = static_cast<ModelVertex*>(
        Vendrak_Calloc(static_cast<size_t>(vertexCount), sizeof(ModelVertex)));
    if (!node.vertices) return false;
  }
  if (polygonCount > 0) {
    node.polygons = static_cast<ModelPolygon*>(
        Vendrak_Calloc(static_cast<size_t>(polygonCount), sizeof(ModelPolygon)));
    if (!node.polygons) return false;
  }
  return true;
}

}  // namespace modeltree

namespace {

// The file name without folder and extension, cut to fit a node name.
void setBaseName(ModelNode& node, std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // Only the last dot is cut: "tank.old.3do" becomes "tank.old", and a name without a dot stays
  // whole.
  const size_t dot = path.find_last_of('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  const size_t length = std::min(path.size(), ModelNode::kNameSize - 1);
  std::memcpy(node.name, path.data(), length);
  node.name[length] = '\0';
}

// Passes kMaxDiskFileSize to readFile as the size limit. A null path or a failed read returns null
// without calling the parser.
ModelNode* parseDiskFile(const char* path, ModelNode* (*parse)(std::span<const uint8_t>)) {
  if (!path) return nullptr;
  std::optional<std::vector<uint8_t>> bytes = os::readFile(path, Model::kMaxDiskFileSize);
  return bytes ? parse(*bytes) : nullptr;
}

}  // namespace

ModelNode* ModelNode::Create() {
  // Calloc zeroes the block and the placement new value-initialises it, so only selectionPolygon
  // needs a non-zero default.
  void* block = Vendrak_Calloc(1, sizeof(ModelNode));
  if (!block) return nullptr;
  ModelNode* node = new (block) ModelNode{};
  node->selectionPolygon = -1;
  return node;
}

void Model::Free(ModelNode* root) {
  // All nodes are collected before any is freed, so the walk never reads the links of a node
  // already released.
  std::vector<ModelNode*> nodes;
  modeltree::walk(root, [&](const modeltree::Visit& visit) {
    nodes.push_back(visit.node);
    return true;
  });
  for (ModelNode* node : nodes) {
    Vendrak_Free(node->vertices);
    Vendrak_Free(node->transformed);
    Vendrak_Free(node->polygons);
    Vendrak_Free(node);
  }
}

void Model::ComputeWorldVertices(ModelNode* root) {
  modeltree::walk(root, [](const modeltree::Visit& visit) {
    ModelNode& node = *visit.node;
    // The transformed array is allocated on the first call and reused afterwards. When the heap
    // refuses, this node is skipped and the walk goes on.
    if (!node.transformed && node.vertexCount > 0) {
      node.transformed = static_cast<ModelTransformedVertex*>(
          Vendrak_Calloc(static_cast<size_t>(node.vertexCount), sizeof(ModelTransformedVertex)));
      if (!node.transformed) return true;
    }
    // Example: ancestors summing to (1, 0, 0) and an offset of (0.5, 2, 0) move vertex (1, 1, 1)
    // to (2.5, 3, 1).
    const double x = visit.ancestorX + node.offsetX;
    const double y = visit.ancestorY + node.offsetY;
    const double z = visit.ancestorZ + node.offsetZ;
    for (int32_t i = 0; i < node.vertexCount; ++i) {
      node.transformed[i].x = node.vertices[i].x + x;
      node.transformed[i].y = node.vertices[i].y + y;
      node.transformed[i].z = node.vertices[i].z + z;
    }
    return true;
  });
}

void Model::SaveOffsets(ModelNode* root) {
  modeltree::walk(root, [](const modeltree::Visit& visit) {
    ModelNode& node = *visit.node;
    node.savedOffsetX = node.offsetX;
    node.savedOffsetY = node.offsetY;
    node.savedOffsetZ = node.offsetZ;
    return true;
  });
}

void Model::RestoreOffsets(ModelNode* root) {
  modeltree::walk(root, [](const modeltree::Visit& visit) {
    ModelNode& node = *visit.node;
    node.offsetX = node.savedOffsetX;
    node.offsetY = node.savedOffsetY;
    node.offsetZ = node.savedOffsetZ;
    return true;
  });
}

void Model::MakeOffsetRelative(ModelNode* root, ModelNode* node) {
  modeltree::walk(root, [node](const modeltree::Visit& visit) {
    // Returning false at the match stops the walk, so only the first visit of the node is changed.
    if (visit.node != node) return true;
    node->offsetX = static_cast<float>(node->offsetX - visit.ancestorX);
    node->offsetY = static_cast<float>(node->offsetY - visit.ancestorY);
    node->offsetZ = static_cast<float>(node->offsetZ - visit.ancestorZ);
    return false;
  });
}

int32_t Model::DetectType(const char* path) {
  uint8_t head[4] = {};  // a shorter file leaves the rest zero
  if (!path || !QovaFileSystem::ReadRange(path, head, 0, sizeof(head))) return kUnknown;
  if (std::memcmp(head, "FORM", 4) == 0) return kLightWave;
  // 0x4D 0x4D is the 3DS main chunk id read little-endian. Anything else is taken as a .3do
  // object, so detection never refuses a readable file.
  if (head[0] == 0x4D && head[1] == 0x4D) return k3ds;
  return k3do;
}

ModelNode* Model::Load(const char* path, int32_t type) {
  if (type == kDetect) type = DetectType(path);
  ModelNode* root = nullptr;
  switch (type) {
    case k3do: root = Load3do(path); break;
    case kLightWave: root = LoadLightWave(path); break;
    case k3ds: root = Load3ds(path); break;
    default: return nullptr;
  }
  if (!root) return nullptr;
  // The .3do reader may already have copied a name from the file; only an empty name is replaced.
  if (root->name[0] == '\0') setBaseName(*root, path);
  root->rotationX = root->rotationY = root->rotationZ = 0;
  SaveOffsets(root);
  return root;
}

int32_t Model::Save(const char* path, const ModelNode* root, int32_t type) {
  return type == k3do ? Save3do(path, root) : 0;
}

ModelNode* Model::Load3do(const char* path) {
  if (!path) return nullptr;
  int32_t size = -1;
  void* buffer = QovaFileSystem::LoadFile(path, &size);
  if (!buffer) return nullptr;
  // A zero or negative size skips parsing. Parse3do copies everything it keeps, so the buffer can
  // be freed right after.
  ModelNode* root = size > 0
                        ? Parse3do({static_cast<const uint8_t*>(buffer), static_cast<size_t>(size)})
                        : nullptr;
  Vendrak_Free(buffer);
  return root;
}

ModelNode* Model::LoadLightWave(const char* path) {
  return parseDiskFile(path, &Model::ParseLightWave);
}

ModelNode* Model::Load3ds(const char* path) {
  return parseDiskFile(path, &Model::Parse3ds);
}
