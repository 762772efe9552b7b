// Model reading: Model::Parse3do of a unit-sized ".3do" tree (written by our own
// writer) beside a plain copy of the same bytes, the least any reader must do.
// The counter carries our time as a multiple of the copy.
#include "engine/model.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"
#include "support/heap.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using bench::seconds;

// Each of the 40 nodes gets 300 vertices and 250 quads, so the saved tree holds 12,000 vertices
// and 10,000 polygons.
constexpr int32_t kNodes = 40;
constexpr int32_t kVertices = 300;
constexpr int32_t kPolygons = 250;

// Links the nodes only through firstChild: each new node becomes the root and takes the previous
// root as its child, so the result is a chain 40 deep with "part39" on top and "part0" at the
// bottom.
ModelNode* makeTree() {
  ModelNode* root = nullptr;
  for (int32_t n = 0; n < kNodes; ++n) {
    ModelNode* node = ModelNode::Create();
    std::snprintf(node->name, sizeof(node->name), "part%d", n);
    node->offsetX = float(n);
    node->vertexCount = kVertices;
    node->vertices = static_cast<ModelVertex*>(Vendrak_Calloc(kVertices, sizeof(ModelVertex)));
    for (int32_t v = 0; v < kVertices; ++v)
      node->vertices[v] = {float(v % 17), float(v % 13) * 0.5f, float(v) * 0.01f};
    node->polygonCount = kPolygons;
    node->polygons = static_cast<ModelPolygon*>(Vendrak_Calloc(kPolygons, sizeof(ModelPolygon)));
    for (int32_t p = 0; p < kPolygons; ++p) {
      ModelPolygon& polygon = node->polygons[p];
      polygon.vertexCount = 4;
      // Indices stay in range because p is below 250: the last quad, p = 249, uses vertices 249,
      // 250, 251 and 252.
      for (int32_t i = 0; i < 4; ++i) polygon.vertices[i] = (p + i) % kVertices;
      // Two quads in three are textured: p = 0, 3, 6 and so on are not.
      polygon.textured = p % 3 != 0;
      std::snprintf(polygon.textureName, sizeof(polygon.textureName), "skin%d", p % 7);
    }
    node->firstChild = root;
    root = node;
  }
  return root;
}

// The bytes come from Save3do's output through a temporary file, so the parser reads exactly what
// the writer produces; the file is deleted once it has been read.
std::vector<uint8_t> modelBytes() {
  const auto path = std::filesystem::temp_directory_path() / "model_bench.3do";
  ModelNode* tree = makeTree();
  Model::Save3do(path.c_str(), tree);
  // Only the bytes are needed from here on, so the source tree is freed straight after saving.
  Model::Free(tree);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  return bytes;
}

void BM_Parse3do(benchmark::State& state) {
  const std::vector<uint8_t> bytes = modelBytes();
  std::vector<uint8_t> copy(bytes.size());
  double ours = 0;
  double reference = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // The parse time stops before Free, so freeing the tree is never counted against the parser.
    ModelNode* root = Model::Parse3do(bytes);
    ours += seconds(start);
    benchmark::DoNotOptimize(root);
    Model::Free(root);
    start = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    reference += seconds(start);
  }
  state.counters["bytes"] = double(bytes.size());
  // Both totals add up over the same iterations, so the ratio is parse time per copy time: 2.0
  // means parsing took twice as long as copying.
  state.counters["ratio_vs_copy"] = ours / reference;
}
BENCHMARK(BM_Parse3do)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
