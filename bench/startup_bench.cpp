// The editor's start-up over the large demo data set, from its archives: the world
// and side palettes, the item catalogue, and the map view started on a software
// device with its textures and a new 16 x 16 unit map. Against the catalogue's
// listings and TDF loads done alone, interleaved, in three rounds. Thread processor time,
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

#include <cstdlib>

namespace {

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
  bench::compareInterleaved(
      state, "ratio", [] { benchmark::DoNotOptimize(startUp()); },
      [] { benchmark::DoNotOptimize(bench::ReadCatalogFilesAlone(kWorld)); });
}

}  // namespace

BENCHMARK(BM_StartUpVsReadingAlone)
    ->UseManualTime()
    ->Iterations(10)
    ->Apply(bench::rounds)
    ->Unit(benchmark::kMillisecond);

// The view's markers and default sprite are drawn into images from the program's
// bitmap resources.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication qt(argc, argv);
  RegisterLandrithResources();
  return bench::runInScratchGameApp(argc, argv, "startup_bench");
}
