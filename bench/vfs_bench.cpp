// The virtual file system's listings and opens. FindFirst over growing archive
// entry counts is compared with collecting the same names and sorting them once
// (time_vs_sort; the complexity fit shows whether it stays near linear), and
// opening a name is measured against the number of mounted archives.
#include "engine/gameapp.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path workFolder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("vfs_bench." + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

// An archive of count small files, 500 to a folder, plus one "marker.txt".
fs::path makeArchive(const std::string& name, int count) {
  const fs::path archive = workFolder() / (name + ".qva");
  if (fs::exists(archive)) return archive;
  const fs::path root = workFolder() / (name + ".tree");
  fs::create_directories(root);
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / "units";
    fs::create_directories(folder);
    std::ofstream(folder / ("Unit" + std::to_string(i) + ".fbi")) << i;
  }
  std::ofstream(root / "marker.txt") << name;
  QovaFileSystem::Pack(root.c_str(), archive.c_str(), nullptr, 0, 0, nullptr);
  fs::remove_all(root);
  return archive;
}

struct StartedFileSystem {
  GameApp app;
  StartedFileSystem() {
    GameApp::SetDefaults(app);
    GameApp::Init(app, "");
    // An empty current folder, so the disk adds nothing to the listings.
    fs::create_directories(workFolder() / "empty");
    QovaFileSystem::ChangeDirectory((workFolder() / "empty").c_str());
  }
  ~StartedFileSystem() { GameApp::Shutdown(app); }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FindFirstVsSort(benchmark::State& state) {
  const int count = int(state.range(0));
  StartedFileSystem started;
  QovaBundle* bundle =
      QovaFileSystem::Mount(makeArchive("find" + std::to_string(count), count).c_str(), false);
  if (!bundle) {
    state.SkipWithError("mount failed");
    return;
  }
  double findTime = 0, sortTime = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    QovaFindRecord record;
    QovaFindHandle* handle = QovaFileSystem::FindFirst("units\\*", record);
    int listed = handle ? 1 : 0;
    while (QovaFileSystem::FindNext(handle, record) == 0) ++listed;
    QovaFileSystem::FindClose(handle);
    const double found = secondsSince(start);
    if (listed != count) state.SkipWithError("wrong count");

    start = std::chrono::steady_clock::now();
    std::vector<RefString> files, folders;
    bundle->FindFiles("units\\*", files, folders);
    std::sort(files.begin(), files.end(), [](const RefString& a, const RefString& b) {
      return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    benchmark::DoNotOptimize(files.data());
    sortTime += secondsSince(start);
    findTime += found;
    state.SetIterationTime(found);
  }
  state.counters["time_vs_sort"] = findTime / sortTime;
  state.SetComplexityN(count);
}

void BM_OpenByNameVsMounts(benchmark::State& state) {
  const int mounts = int(state.range(0));
  StartedFileSystem started;
  for (int i = 0; i < mounts; ++i)
    QovaFileSystem::Mount(makeArchive("mount" + std::to_string(i), 200).c_str(), false);
  for (auto _ : state) {
    // Present in every archive: each mount is searched, the first one wins.
    QovaFile* file = QovaFileSystem::OpenRead("units\\Unit199.fbi");
    if (!file) state.SkipWithError("open failed");
    QovaFileSystem::Close(file);
  }
  state.SetComplexityN(mounts);
}

}  // namespace

BENCHMARK(BM_FindFirstVsSort)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenByNameVsMounts)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(workFolder(), ignored);
  return 0;
}
