// The item catalogue's load over the large demo data set, from its archives, against
// the same listings and TDF loads done alone: the ratio is what reading the records
// and building the tree cost on top of the file work. Thread processor time, since
// the work is single-threaded and the machine is shared.
#include "bench/benchsupport.h"
#include "bench/catalogreading.h"
#include "bench/scratchgameapp.h"
#include "editor/itemcatalog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr char kWorld[] = "ambervale";

size_t loadCatalog() {
  ItemCatalog catalog;
  catalog.Load(kWorld);
  return catalog.Nodes().size();
}

void BM_CatalogLoadVsReadingAlone(benchmark::State& state) {
  if (!bench::MountLargeDemoData(state)) return;
  state.counters["files"] = double(bench::ReadCatalogFilesAlone(kWorld));
  std::vector<double> ratios;
  for (auto _ : state) {
    double alone = 0, catalog = 0;
    // Interleaved, so a change in the machine's load touches both alike.
    for (int round = 0; round < kRounds; ++round) {
      double start = bench::threadSeconds();
      benchmark::DoNotOptimize(bench::ReadCatalogFilesAlone(kWorld));
      alone += bench::threadSeconds() - start;
      start = bench::threadSeconds();
      benchmark::DoNotOptimize(loadCatalog());
      catalog += bench::threadSeconds() - start;
    }
    ratios.push_back(catalog / alone);
    state.SetIterationTime(catalog / kRounds);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["ratio_max"] = ratios.back();
}

}  // namespace

BENCHMARK(BM_CatalogLoadVsReadingAlone)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::runInScratchGameApp(argc, argv, "catalog_bench");
}
