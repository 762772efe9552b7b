// The editor's start-up over the large demo data set, from its archives: the world
// and side palettes, the item catalogue, and the map view started on a software
// device with its textures and a new 16 x 16 unit map. Against the catalogue's
// listings and TDF loads done alone, in interleaved rounds. Thread processor time,
// since the work is single-threaded and the machine is shared.
#include "bench/benchsupport.h"
#include "bench/catalogreading.h"
#include "bench/scratchgameapp.h"
#include "editor/itemcatalog.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "renderer/softwaredevice.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr char kWorld[] = "ambervale";
constexpr int32_t kMapUnits = 16;

size_t startUp() {
  ItemCatalog catalog;
  catalog.Load(kWorld);
  CLandrithView view;
  view.LoadWorlds();
  view.StartWithDevice(new ZephSoftwareDevice, kWorld, kMapUnits, kMapUnits);
  return catalog.Nodes().size() + size_t(view.GetMap()->Width());
}

void BM_StartUpVsReadingAlone(benchmark::State& state) {
  if (!bench::MountLargeDemoData(state)) return;
  state.counters["files"] = double(bench::ReadCatalogFilesAlone(kWorld));
  std::vector<double> ratios;
  for (auto _ : state) {
    double alone = 0, started = 0;
    // Interleaved, so a change in the machine's load touches both alike.
    for (int round = 0; round < kRounds; ++round) {
      double start = bench::threadSeconds();
      benchmark::DoNotOptimize(bench::ReadCatalogFilesAlone(kWorld));
      alone += bench::threadSeconds() - start;
      start = bench::threadSeconds();
      benchmark::DoNotOptimize(startUp());
      started += bench::threadSeconds() - start;
    }
    ratios.push_back(started / alone);
    state.SetIterationTime(started / kRounds);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["ratio_max"] = ratios.back();
}

}  // namespace

BENCHMARK(BM_StartUpVsReadingAlone)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The view's markers and default sprite are drawn into images from the program's
// bitmap resources.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication qt(argc, argv);
  RegisterLandrithResources();
  return bench::runInScratchGameApp(argc, argv, "startup_bench");
}
