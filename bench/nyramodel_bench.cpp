// Builds a metamap object model of 10,000 and of 100,000 resources (with a
// bundle and a lookup per resource, as the metamap builder does). Name
// lookups are hashed, so the larger build should take about ten times as
// long; the ratio counter is the 100,000 build's time over the 10,000
// build's (goal: at most 11), interleaved and by thread time, with freed memory
// kept in the process so neither size pays for pages the allocator gave back.

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <string>

#include "update/model/nyramap.h"

namespace {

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

// The 100,000 build against the 10,000 one, interleaved and by thread time.
// One large build first grows the process's heap to its working size, so that
// no round pays for faulting in pages the later ones reuse.
void BM_BuildModelGrowth(benchmark::State& state) {
  static const bool warmed = (buildModel(100000), true);
  benchmark::DoNotOptimize(warmed);
  bench::compareInterleaved(
      state, "ratio_to_10000", [] { buildModel(100000); }, [] { buildModel(10000); });
}

BENCHMARK(BM_BuildModelGrowth)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);

}  // namespace

int main(int argc, char** argv) {
  return bench::runKeepingFreedMemory(argc, argv);
}
