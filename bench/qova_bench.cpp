// Archive packing and opening. Pack type 2 of a 100 MB tree is compared with
// `tar -czf` of the same tree in the same run; opening is measured over growing
// entry counts so the complexity fit shows whether it stays linear.
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// posix_spawnp is given this so that tar inherits the benchmark's environment, including PATH for
// finding "tar".
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The path is built once per process and carries the pid, so parallel runs get separate folders;
// each call re-creates the folder if it is missing.
fs::path workFolder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("qova_bench." + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A game-data-like tree: text definitions, 8-bit pictures and some packed data.
fs::path makeTree(size_t totalBytes) {
  const fs::path root = workFolder() / ("tree" + std::to_string(totalBytes));
  // A tree left over from an earlier call in the same process is reused as it is, without checking
  // its contents.
  if (fs::exists(root)) return root;
  uint32_t state = 7;
  size_t written = 0;
  // Stops only once written reaches totalBytes, so the tree can exceed the target by up to one
  // file (at most 262,144 bytes); the files are spread over 40 folders of 7 subfolders.
  for (int index = 0; written < totalBytes; ++index) {
    const fs::path folder =
        root / ("dir" + std::to_string(index % 40)) / ("sub" + std::to_string(index % 7));
    fs::create_directories(folder);
    std::vector<uint8_t> bytes;
    const int kind = index % 3;
    const size_t size = kind == 0 ? 40000 : kind == 1 ? 262144 : 100000;
    bytes.reserve(size);
    for (size_t i = 0; i < size; ++i) {
      // A linear congruential step; its top bits drive the varied bytes of all three kinds.
      state = state * 1664525 + 1013904223;
      if (kind == 0)
        bytes.push_back(uint8_t("[UNIT]{Name=Tank;Speed=1.5;}\r\n"[(i + (state >> 28)) % 31]));
      else if (kind == 1)
        bytes.push_back(
            uint8_t(96 + int(8 * std::sin(double(i % 512) / 37.0)) + ((state >> 24) < 40)));
      else
        bytes.push_back(uint8_t(state >> 24));
    }
    writeFile(folder / ("file" + std::to_string(index) + (kind == 0 ? ".tdf" : ".dat")), bytes);
    written += size;
  }
  return root;
}

// The measured time covers spawning tar, compressing and waiting for it to exit; it is -1 when the
// spawn fails.
double runTar(const fs::path& tree, const fs::path& archive) {
  std::vector<std::string> args{"tar", "-czf", archive.string(), "-C", tree.string(), "."};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "tar", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PackTreeVsTar(benchmark::State& state) {
  // The argument is a size in MB; shifting by 20 turns 100 into 104,857,600 bytes.
  const fs::path tree = makeTree(size_t(state.range(0)) << 20);
  const fs::path archive = workFolder() / "pack.qva";
  const fs::path tarball = workFolder() / "pack.tgz";
  double oursTime = 0, tarTime = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (QovaFileSystem::Pack(tree.c_str(), archive.c_str(), nullptr, 2, 0, nullptr) != 1)
      state.SkipWithError("pack failed");
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double tar = runTar(tree, tarball);
    oursTime += ours;
    tarTime += tar;
    // Only the pack time is reported per iteration; tar's time is kept just for the ratio counter.
    state.SetIterationTime(ours);
  }
  state.counters["time_vs_tar"] = oursTime / tarTime;
  // Compares the sizes of the files from the last iteration, since each iteration overwrites both.
  state.counters["size_vs_tar"] = double(fs::file_size(archive)) / double(fs::file_size(tarball));
}

fs::path makeManyFiles(int count) {
  const fs::path root = workFolder() / ("many" + std::to_string(count));
  if (fs::exists(root)) return root;
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 500));
    fs::create_directories(folder);
    // Three-byte files, 500 per folder, so opening cost depends on entry counts and not data;
    // 20,000 files make 40 folders.
    writeFile(folder / ("unit" + std::to_string(i) + ".fbi"), {uint8_t(i), uint8_t(i >> 8), 'x'});
  }
  return root;
}

void BM_OpenArchive(benchmark::State& state) {
  const int count = int(state.range(0));
  const fs::path archive = workFolder() / ("many" + std::to_string(count) + ".qva");
  // The archive is packed once and then reused by every later call with the same count.
  if (!fs::exists(archive))
    QovaFileSystem::Pack(makeManyFiles(count).c_str(), archive.c_str(), nullptr, 2, 0, nullptr);
  for (auto _ : state) {
    QovaBundle bundle;
    if (!bundle.Open(archive.c_str(), false)) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(bundle.Root().folders.size());
  }
  // Gives the entry count to the O(N) fit across the four arguments.
  state.SetComplexityN(count);
}

}  // namespace

// Argument: tree size in MB.
BENCHMARK(BM_PackTreeVsTar)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenArchive)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // Runs after every benchmark, so the cached trees and archives survive between benchmarks but
  // not past the process.
  fs::remove_all(workFolder(), ignored);
  return 0;
}
