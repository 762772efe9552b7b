// The item catalogue's load over the large demo data set, from its archives, against
// the same listings and TDF loads done alone: the ratio is what reading the records
// and building the tree cost on top of the file work. Thread processor time, since
// the work is single-threaded and the machine is shared.
#include "bench/benchsupport.h"
#include "bench/scratchgameapp.h"
#include "editor/itemcatalog.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/demowriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr char kWorld[] = "ambervale";

std::vector<std::string> listNames(const std::string& pattern) {
  std::vector<std::string> names;
  QovaFindRecord record;
  QovaFindHandle* handle = QovaFileSystem::FindFirst(pattern.c_str(), record);
  if (!handle) return names;
  do names.emplace_back(record.name);
  while (QovaFileSystem::FindNext(handle, record) == 0);
  QovaFileSystem::FindClose(handle);
  return names;
}

void loadTdf(const std::string& path) {
  TdfFile tdf;
  tdf.Load(path.c_str(), true);
  benchmark::DoNotOptimize(tdf.GetRoot());
}

// The catalogue's file work alone: its listings and TDF loads, nothing built.
size_t readAlone() {
  size_t files = 0;
  const std::string world = std::string("sections\\") + kWorld + "\\";
  for (const std::string& folder : listNames(world + "*.*"))
    files += listNames(world + folder + "\\*.tnt").size();
  loadTdf("gamedata\\moveinfo.tdf");
  for (const std::string& unit : listNames("units\\*.fbi")) {
    loadTdf("units\\" + unit);
    ++files;
  }
  for (const char* folder : {"all worlds", "corpses", kWorld}) {
    const std::string base = std::string("features\\") + folder + "\\";
    for (const std::string& file : listNames(base + "*.tdf")) {
      loadTdf(base + file);
      ++files;
    }
  }
  return files;
}

size_t loadCatalog() {
  ItemCatalog catalog;
  catalog.Load(kWorld);
  return catalog.Nodes().size();
}

void BM_CatalogLoadVsReadingAlone(benchmark::State& state) {
  // Below the scratch folder, which stays the current one: the disk adds nothing to
  // the listings.
  const fs::path data = fs::current_path() / "data";
  if (!demodata::WriteDemoData(data.string(), demodata::DemoSize::Large)) {
    state.SkipWithError("demo data not written");
    return;
  }
  // Start-up's order: ".ufo" archives, then ".qva".
  for (const char* archive : {demodata::kAddonArchive, demodata::kCoreArchive}) {
    if (!QovaFileSystem::Mount((data / archive).c_str(), false)) {
      state.SkipWithError("mount failed");
      return;
    }
  }
  state.counters["files"] = double(readAlone());
  std::vector<double> ratios;
  for (auto _ : state) {
    double alone = 0, catalog = 0;
    // Interleaved, so a change in the machine's load touches both alike.
    for (int round = 0; round < kRounds; ++round) {
      double start = bench::threadSeconds();
      benchmark::DoNotOptimize(readAlone());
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
