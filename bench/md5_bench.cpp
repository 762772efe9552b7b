// MD5 of a 1 GiB file in /dev/shm, read in 16384-byte blocks through the
// library's file stream as the verifier reads resources, against md5sum on
// the same file. The ratio counter is our time over md5sum's (goal: at most
// 1.2).

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "update/localfiles/nyrafilestream.h"
#include "update/md5context.h"

namespace {

using bench::seconds;

constexpr size_t kFileSize = size_t(1) << 30;
// Average md5sum seconds per run, set by BM_Md5sum; it stays 0 until that benchmark has run.
double g_md5sumSeconds = 0;

const std::string& testFile() {
  // Built once on first call: the 1 GiB noise file is written then, so both benchmarks hash the
  // same bytes.
  static const std::string path = [] {
    const std::string name = "/dev/shm/nyra_md5_bench." + std::to_string(getpid());
    bench::writeNoiseFile(name, kFileSize, 1);
    // Removes the file at exit; the lambda captures nothing, so it rebuilds the same name from the
    // process id.
    std::atexit([] { unlink(("/dev/shm/nyra_md5_bench." + std::to_string(getpid())).c_str()); });
    return name;
  }();
  return path;
}

void BM_Md5sum(benchmark::State& state) {
  const std::string command = "md5sum '" + testFile() + "' > /dev/null";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The command includes process start and writing the output to /dev/null.
    if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    total += seconds(start);
  }
  g_md5sumSeconds = total / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_NyraMd5File(benchmark::State& state) {
  std::vector<uint8_t> buffer(16384);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    NyraFileStream stream;
    if (!stream.open(testFile().c_str(), NyraStream::kReadExisting)) {
      state.SkipWithError("cannot open the test file");
      break;
    }
    Md5Context md5;
    int got;
    // Hashes until read returns zero or less, each chunk at most 16384 bytes.
    while ((got = stream.read(buffer.data(), int(buffer.size()))) > 0)
      md5.update(buffer.data(), size_t(got));
    benchmark::DoNotOptimize(md5.final());
    stream.close();
    total += seconds(start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  // The ratio only appears if BM_Md5sum ran first. For example, 2.4 s per run against md5sum's 2.0
  // s gives 1.2.
  if (g_md5sumSeconds > 0)
    state.counters["ratio_to_md5sum"] = total / double(state.iterations()) / g_md5sumSeconds;
}

// Registered first, so BM_Md5sum runs before BM_NyraMd5File and sets the time the ratio divides
// by.
BENCHMARK(BM_Md5sum)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NyraMd5File)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
