// The section view's thumbnails of every map section of the large demo data set's
// world: the terrain file read, its minimap coloured with the world palette and its
// block lines drawn, as the strip's worker makes them. Reported as thumbnails per
// second of thread processor time; there is no outside reference for this picture.
#include "bench/benchsupport.h"
#include "bench/catalogreading.h"
#include "bench/scratchgameapp.h"
#include "editor/itemcatalog.h"
#include "editor/landrithview.h"
#include "editor/sectionview.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>

#include <cstdlib>

namespace {

constexpr char kWorld[] = "ambervale";

void BM_SectionThumbnails(benchmark::State& state) {
  // Written and mounted once for every repetition.
  static const bool mounted = bench::MountLargeDemoData(state);
  if (!mounted) return;
  ItemCatalog catalog;
  catalog.Load(kWorld);
  CLandrithView view;  // holds the palettes the thumbnails are coloured with
  view.LoadWorlds();
  const std::vector<CatalogSection>& sections = catalog.Sections();
  if (sections.empty()) {
    state.SkipWithError("no sections");
    return;
  }
  size_t made = 0;
  for (auto _ : state) {
    const double start = bench::threadSeconds();
    for (const CatalogSection& section : sections) {
      const QImage picture =
          CSectionView::RenderSection(section.path.c_str(), section.world.c_str());
      made += picture.isNull() ? 0 : 1;
    }
    state.SetIterationTime(bench::threadSeconds() - start);
  }
  state.counters["sections"] = double(sections.size());
  if (made != sections.size() * size_t(state.iterations())) state.SkipWithError("pictures missing");
  state.counters["thumbnails_per_s"] = benchmark::Counter(
      double(sections.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SectionThumbnails)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ComputeStatistics("min", bench::smallest)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication qt(argc, argv);
  return bench::runInScratchGameApp(argc, argv, "thumbnail_bench");
}
