// Builds a metamap object model of 10,000 and of 100,000 resources (with a
// bundle and a lookup per resource, as the metamap builder does). Name
// lookups are hashed, so the larger build should take about ten times as
// long; the ratio counter is the 100,000 build's time over the 10,000
// build's (goal: at most 11).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "update/nyramap.h"

namespace {

double g_smallSeconds = 0;

void buildModel(int resources) {
  NyraMap map(nullptr);
  NyraPlatform* platform = map.addPlatform("Win32", "w");
  map.addPackage("pkg", platform, "1.0");
  const int bundles = resources / 100;
  for (int b = 0; b < bundles; ++b) {
    const std::string name = "bundle" + std::to_string(b);
    map.checkUniqueName(map.addBundle(name.c_str(), "*", "", false), (name + ".zip").c_str());
  }
  for (int r = 0; r < resources; ++r) {
    const std::string name =
        "Data\\Folder" + std::to_string(r % 97) + "\\File" + std::to_string(r) + ".bin";
    NyraResource* resource = map.addResource(name.c_str(), "*", "1.0");
    resource->setDigest(1, "0123456789abcdef0123456789abcdef");
    resource->setBundle(map.findBundle(("bundle" + std::to_string(r % bundles)).c_str()));
    benchmark::DoNotOptimize(map.findResource(name.c_str()));
  }
}

void BM_BuildModel(benchmark::State& state) {
  const int resources = int(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    buildModel(resources);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perBuild = total / double(state.iterations());
  if (resources == 10000)
    g_smallSeconds = perBuild;
  else if (g_smallSeconds > 0)
    state.counters["ratio_to_10000"] = perBuild / g_smallSeconds;
  state.SetItemsProcessed(int64_t(state.iterations()) * resources);
}

BENCHMARK(BM_BuildModel)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
