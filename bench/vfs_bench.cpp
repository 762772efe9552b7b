// The virtual file system's listings and opens. FindFirst over growing archive
// entry counts is compared with collecting the same names and sorting them once
// (time_vs_sort; the complexity fit shows whether it stays near linear). Opening
// a name found only in the mounted archives is compared with opening a file on
// disk by the same call (time_vs_disk; goal: at most 3): over one folder of 2,000
// and of 20,000 entries, with an empty current folder and with 2,000 loose files
// in it, and over 1 to 64 mounted archives. Opens are timed by the thread's
// processor time, reference and subject interleaved.
#include "bench/benchsupport.h"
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

constexpr int kOpensPerRun = 256;
const char* const kDiskName = "disk\\Reference.fbi";

fs::path workFolder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("vfs_bench." + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

// An archive of count small files in the folder "units", plus one "marker.txt".
fs::path makeArchive(const std::string& name, int count) {
  const fs::path archive = workFolder() / (name + ".qva");
  if (fs::exists(archive)) return archive;
  const fs::path root = workFolder() / (name + ".tree");
  const fs::path folder = root / "units";
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i)
    std::ofstream(folder / ("Unit" + std::to_string(i) + ".fbi")) << i;
  std::ofstream(root / "marker.txt") << name;
  QovaFileSystem::Pack(root.c_str(), archive.c_str(), nullptr, 0, 0, nullptr);
  fs::remove_all(root);
  return archive;
}

// A current folder holding the disk file of the reference opens and `loose`
// other files beside it.
fs::path currentFolder(int loose) {
  const fs::path folder = workFolder() / ("current" + std::to_string(loose));
  if (fs::exists(folder)) return folder;
  fs::create_directories(folder / "disk");
  std::ofstream(folder / "disk" / "Reference.fbi") << "reference";
  for (int i = 0; i < loose; ++i)
    std::ofstream(folder / ("Loose" + std::to_string(i) + ".txt")) << i;
  return folder;
}

struct StartedFileSystem {
  GameApp app;
  explicit StartedFileSystem(int loose = 0) {
    GameApp::SetDefaults(app);
    GameApp::Init(app, "");
    QovaFileSystem::ChangeDirectory(currentFolder(loose).c_str());
  }
  ~StartedFileSystem() { GameApp::Shutdown(app); }
};

// Opens and closes each name once; false when one is not found.
bool openAll(const std::vector<std::string>& names) {
  bool found = true;
  for (const std::string& name : names) {
    QovaFile* file = QovaFileSystem::OpenRead(name.c_str());
    found = found && file;
    QovaFileSystem::Close(file);
  }
  return found;
}

// Opens of archive names against as many opens of the disk file.
void compareOpens(benchmark::State& state, const std::vector<std::string>& names) {
  const std::vector<std::string> disk(names.size(), kDiskName);
  bench::compareInterleaved(
      state, "time_vs_disk",
      [&] {
        if (!openAll(names)) state.SkipWithError("archive open failed");
      },
      [&] {
        if (!openAll(disk)) state.SkipWithError("disk open failed");
      });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

// Names spread over the archive's folder, so the opens do not all meet one entry.
std::vector<std::string> unitNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < kOpensPerRun; ++i)
    names.push_back("units\\Unit" + std::to_string(int64_t(i) * 7919 % count) + ".fbi");
  return names;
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
  bench::compareInterleaved(
      state, "time_vs_sort",
      [&] {
        QovaFindRecord record;
        QovaFindHandle* handle = QovaFileSystem::FindFirst("units\\*", record);
        int listed = handle ? 1 : 0;
        while (QovaFileSystem::FindNext(handle, record) == 0) ++listed;
        QovaFileSystem::FindClose(handle);
        if (listed != count) state.SkipWithError("wrong count");
      },
      [&] {
        std::vector<RefString> files, folders;
        bundle->FindFiles("units\\*", files, folders);
        std::sort(files.begin(), files.end(), [](const RefString& a, const RefString& b) {
          return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(files.data());
      });
  state.SetComplexityN(count);
}

// Arguments: entries in the archive's folder, loose files in the current folder.
void BM_OpenByNameVsDisk(benchmark::State& state) {
  const int entries = int(state.range(0));
  StartedFileSystem started(int(state.range(1)));
  if (!QovaFileSystem::Mount(makeArchive("open" + std::to_string(entries), entries).c_str(),
                             false)) {
    state.SkipWithError("mount failed");
    return;
  }
  compareOpens(state, unitNames(entries));
}

// Argument: mounted archives, each holding every name opened; all are searched
// and the first one wins.
void BM_OpenByNameVsMounts(benchmark::State& state) {
  const int mounts = int(state.range(0));
  StartedFileSystem started;
  for (int i = 0; i < mounts; ++i)
    QovaFileSystem::Mount(makeArchive("mount" + std::to_string(i), 200).c_str(), false);
  compareOpens(state, unitNames(200));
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
BENCHMARK(BM_OpenByNameVsDisk)
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({2000, 2000})
    ->Args({20000, 2000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(bench::rounds);
BENCHMARK(BM_OpenByNameVsMounts)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(bench::rounds);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(workFolder(), ignored);
  return 0;
}
