// Polygon ordering of a model instance as the polygon count grows: a scene of
// 100, 500 and 2,000 quads (a third of them facing away) scattered over the
// 512 x 512 sprite buffer the editor renders into, ordered by
// ModelInstance::SortPolygons. Each round times the three sizes one after
// another in processor time of the thread, so a busy machine slows all three
// alike; the counters carry the growth of the time per sort against 100
// polygons (min, median and max over the rounds; the pairwise tests make 25x
// and 400x the quadratic expectation).
#include "engine/modelinstance.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"
#include "engine/modeltree.h"
#include "engine/surface.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

using bench::threadSeconds;

constexpr std::array<int32_t, 3> kSizes{100, 500, 2000};
// Sorts per timing, so that every size runs for a few milliseconds.
constexpr std::array<int32_t, 3> kRepeats{400, 20, 1};

ModelNode* makeScene(int32_t quads, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> place(-90, 90), size(4, 30), depth(-50, 50);
  ModelNode* node = ModelNode::Create();
  modeltree::allocateArrays(*node, quads * 4, quads);
  for (int32_t q = 0; q < quads; ++q) {
    const float x = place(random), y = place(random), z = depth(random), w = size(random),
                h = size(random);
    ModelVertex* v = node->vertices + 4 * q;
    v[0] = {x, y + h, z};
    v[1] = {x + w, y + h, z + 1};
    v[2] = {x + w, y, z + 2};
    v[3] = {x, y, z + 1};
    ModelPolygon& polygon = node->polygons[q];
    polygon.vertexCount = 4;
    const bool facingAway = q % 3 == 2;
    for (int32_t i = 0; i < 4; ++i) polygon.vertices[i] = 4 * q + (facingAway ? 3 - i : i);
  }
  return node;
}

struct Scene {
  ModelNode* root;
  int32_t handle;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_SortPolygonsGrowth(benchmark::State& state) {
  std::vector<uint8_t> pixels(512 * 512);
  Surface surface;
  Surface::Attach(surface, 512, 512, 512, pixels.data());
  ModelView view{};
  view.scale = 0.127;
  view.zoom = 20;
  std::array<Scene, kSizes.size()> scenes;
  for (size_t s = 0; s < kSizes.size(); ++s) {
    ModelNode* root = makeScene(kSizes[s], uint32_t(s + 1));
    const int32_t handle = ModelInstance::Create(root);
    ModelInstance::Transform(handle);
    ModelNode::Project(root, surface, view);
    scenes[s] = {root, handle};
  }
  std::array<std::vector<double>, kSizes.size()> perSort;
  for (auto _ : state) {
    double round = 0;
    for (size_t s = 0; s < kSizes.size(); ++s) {
      const double start = threadSeconds();
      for (int32_t r = 0; r < kRepeats[s]; ++r) ModelInstance::SortPolygons(scenes[s].handle, 0);
      const double elapsed = threadSeconds() - start;
      perSort[s].push_back(elapsed / kRepeats[s]);
      round += elapsed;
    }
    state.SetIterationTime(round);
  }
  for (size_t s = 1; s < kSizes.size(); ++s) {
    std::vector<double> growth;
    for (size_t r = 0; r < perSort[0].size(); ++r) growth.push_back(perSort[s][r] / perSort[0][r]);
    const std::string name = "growth_" + std::to_string(kSizes[s]);
    state.counters[name + "_min"] = *std::min_element(growth.begin(), growth.end());
    state.counters[name + "_median"] = median(growth);
    state.counters[name + "_max"] = *std::max_element(growth.begin(), growth.end());
  }
  for (size_t s = 0; s < kSizes.size(); ++s)
    state.counters["us_per_sort_" + std::to_string(kSizes[s])] = median(perSort[s]) * 1e6;
  for (const Scene& scene : scenes) {
    ModelInstance::Free(scene.handle);
    Model::Free(scene.root);
  }
}

}  // namespace

BENCHMARK(BM_SortPolygonsGrowth)->UseManualTime()->Iterations(15);

BENCHMARK_MAIN();
