// The file-copy transfer of a 256 MiB resource into the transfer folder, as a
// fetch runs it, against cp on the same file. The ratio counter is our time
// over cp's.

#include "bench/transferbench.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(256) << 20;
double g_cpSeconds = 0;

// A package whose one resource lies in a file source, all in /dev/shm.
struct Package {
  Package() {
    std::string pattern = "/dev/shm/nyra_transfer_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    fs::create_directories(root / "src");
    if (bench::writeNoiseFile((root / "src" / "big.bin").string(), kFileSize, 7))
      local.make(root / "local", "file://\"" + (root / "src").string() + "\"", kFileSize);
  }
  ~Package() {
    local.task.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path root;
  bench::TransferPackage local;
};

Package& package() {
  static Package instance;
  return instance;
}

void BM_Cp(benchmark::State& state) {
  const fs::path source = package().root / "src" / "big.bin";
  const fs::path copy = package().root / "cp.bin";
  g_cpSeconds = bench::timeReference(state, copy, kFileSize, [&] {
    return bench::runProgram({"cp", source.string(), copy.string()});
  });
}

void BM_NyraFileCopy(benchmark::State& state) {
  bench::timeFetches(state, package().local, kFileSize, g_cpSeconds, "ratio_to_cp");
}

BENCHMARK(BM_Cp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NyraFileCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
