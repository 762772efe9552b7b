// The file-copy transfer of a 256 MiB resource into the transfer folder, as a
// fetch runs it, against cp on the same file. The ratio counter is our time
// over cp's.

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyratarget.h"

namespace {

using bench::seconds;

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(256) << 20;
double g_cpSeconds = 0;

// A package whose one resource lies in a file source, all in /dev/shm.
struct Package {
  Package() {
    std::string pattern = "/dev/shm/nyra_transfer_bench.XXXXXX";
    if (!mkdtemp(pattern.data()))
      return;
    root = pattern;
    fs::create_directories(root / "src");
    fs::create_directories(root / "local");
    writeSource();
    manager.setLocalRootPath((root / "local").string().append("/").c_str());
    manager.ensureMap();
    NyraMap *map = manager.map();
    NyraPlatform *platform = map->addPlatform("Win32", "w");
    map->addPackage("pkg", platform, "1");
    entry = map->addResource("big.bin", "*", "1");
    entry->size = uint32_t(kFileSize);
    const std::string address = "file://\"" + (root / "src").string() + "\"";
    NyraLocatorPlatform *link = map->linkLocatorPlatform(platform, map->addUri(address.c_str()), "");
    task.reset(createTransferTask(link, false, false));
    target = ensureTarget(&manager, entry);
  }
  ~Package() {
    task.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void writeSource() const {
    bench::writeNoiseFile((root / "src" / "big.bin").string(), kFileSize, 7);
  }

  fs::path root;
  NyraManager manager;
  NyraResource *entry = nullptr;
  std::unique_ptr<NyraTransferTask> task;
  NyraTarget *target = nullptr;
};

Package &package() {
  static Package instance;
  return instance;
}

void BM_Cp(benchmark::State &state) {
  const fs::path source = package().root / "src" / "big.bin";
  const fs::path copy = package().root / "cp.bin";
  const std::string command = "cp '" + source.string() + "' '" + copy.string() + "'";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("cp failed");
    total += seconds(start);
    fs::remove(copy);
  }
  g_cpSeconds = total / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_NyraFileCopy(benchmark::State &state) {
  Package &p = package();
  if (!p.task || !p.target) {
    state.SkipWithError("no package");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (p.task->run(p.target) != kFetchDone)
      state.SkipWithError("the copy failed");
    total += seconds(start);
    os::removeFile(p.target->transferPath());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  if (g_cpSeconds > 0)
    state.counters["ratio_to_cp"] = total / double(state.iterations()) / g_cpSeconds;
}

BENCHMARK(BM_Cp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NyraFileCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
