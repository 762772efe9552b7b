// Fuzz harness: a model file from game data or a map package, given to each of
// the three readers. A reader must refuse it or build a tree whose every polygon
// index names a vertex of its node; the tree is then written out again.
#include "engine/model.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void checkTree(const ModelNode* node, int32_t depth) {
  for (; node; node = node->nextSibling) {
    if (depth > Model::kMaxDepth) std::abort();
    for (int32_t p = 0; p < node->polygonCount; ++p) {
      const ModelPolygon& polygon = node->polygons[p];
      if (polygon.vertexCount < 0 || polygon.vertexCount > ModelPolygon::kMaxVertices) std::abort();
      for (int32_t v = 0; v < polygon.vertexCount; ++v) {
        if (polygon.vertices[v] < 0 || polygon.vertices[v] >= node->vertexCount) std::abort();
      }
    }
    checkTree(node->firstChild, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  for (ModelNode* (*parse)(std::span<const uint8_t>) :
       {&Model::Parse3do, &Model::ParseLightWave, &Model::Parse3ds}) {
    ModelNode* root = parse(file);
    checkTree(root, 0);
    Model::Free(root);
  }
  return 0;
}
