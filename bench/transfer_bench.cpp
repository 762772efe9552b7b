// The file-copy transfer of a 256 MiB resource into the transfer folder, as a
// fetch runs it, against cp on the same file. The ratio counter is our time
// over cp's, the two interleaved by wall time.

#include "bench/transferbench.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(256) << 20;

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

void BM_NyraFileCopyVsCp(benchmark::State& state) {
  const fs::path source = package().root / "src" / "big.bin";
  const fs::path copy = package().root / "cp.bin";
  bench::compareFetches(state, package().local, kFileSize, "ratio_to_cp", copy, [&] {
    return bench::runProgram({"cp", source.string(), copy.string()});
  });
}

BENCHMARK(BM_NyraFileCopyVsCp)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);

}  // namespace

BENCHMARK_MAIN();
