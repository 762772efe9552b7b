// Update runs against the tools a user would reach for:
//
//   BM_VerifyTenThousandFiles: the verify phase over 10,000 files of 1 to
//   64 KiB on 4 worker threads, against `find | xargs -P4 md5sum` on the same
//   tree (goal: at most 1.5 times its time), in /dev/shm.
//   BM_UpdateThousandChangedFiles: a whole update of 1,000 changed files from
//   a file source (metamap fetch and check, verify, fetch, move, postverify),
//   against `cp -r` of the same files (goal: at most 2 times its time), in
//   /dev/shm, where a sync costs nothing.
//   BM_UpdateThousandChangedFilesOnDisk: the same update in a folder on a
//   disk file system ($TMPDIR, else /var/tmp, else the current folder; never
//   a tmpfs), where the run's syncs reach the disk, against `cp -r` followed
//   by `sync -f` on the copy: a copy as durable as the update (goal: at most
//   2 times its time).
//
// Each iteration is one round: the reference, then ours. The counters are our
// time over the reference's: minimum, median and maximum over the rounds, in
// wall time and in processor time (ours: this process's threads; the
// reference's: its child processes), since the machine may be busy with
// other work that stretches wall time unevenly.

#include <benchmark/benchmark.h>

#include <ace/Init_ACE.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/transferbench.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/md5context.h"
#include "update/model/nyramap.h"
#include "update/model/nyrarun.h"
#include "update/model/nyraworkertask.h"
#include "update/nyramanager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kVerifyFiles = 10000;
constexpr int kUpdateFiles = 1000;

struct FileInfo {
  std::string name;  // relative, with slashes
  uint32_t size;
  std::string md5;
};

// count files of 1 to 64 KiB in 100 folders below folder; the same files for
// the same seed.
std::vector<FileInfo> writeTree(const fs::path& folder, int count, uint32_t seed) {
  std::vector<FileInfo> files;
  uint32_t state = seed;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const uint32_t size = 1024 + (state >> 8) % (63 * 1024 + 1);
    const std::string name = "d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".bin";
    fs::create_directories((folder / name).parent_path());
    bench::writeNoiseFile((folder / name).string(), size, seed + uint32_t(i));
    files.push_back({name, size, bench::md5Of(folder / name)});
  }
  return files;
}

std::string windowsName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

fs::path scratchFolder(const char* name, const std::string& parent = "/dev/shm") {
  std::string pattern = parent + "/" + name + ".XXXXXX";
  return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// A folder on a file system that keeps what is written on a disk: the first
// of $TMPDIR, /var/tmp and the current folder that is no tmpfs or ramfs.
std::string diskFolder() {
  std::vector<std::string> candidates;
  if (const char* tmp = getenv("TMPDIR")) candidates.push_back(tmp);
  candidates.push_back("/var/tmp");
  candidates.push_back(fs::current_path().string());
  for (const std::string& folder : candidates) {
    struct statfs info {};
    if (statfs(folder.c_str(), &info) == 0 && info.f_type != TMPFS_MAGIC &&
        info.f_type != RAMFS_MAGIC)
      return folder;
  }
  return {};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Processor seconds used so far by this process's threads.
double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Processor seconds used so far by the child processes that ended.
double childSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto toSeconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

void setRatios(benchmark::State& state, const std::vector<double>& ratios,
               const std::string& reference) {
  if (ratios.empty()) return;
  const std::string name = "ratio_to_" + reference;
  state.counters[name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters[name + "_median"] = median(ratios);
  state.counters[name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// Runs a command line of the benchmark's own making; false unless it exits 0.
bool shell(const std::string& command) {
  return bench::runProgram({"/bin/sh", "-c", command});
}

void BM_VerifyTenThousandFiles(benchmark::State& state) {
  ACE::init();
  const fs::path root = scratchFolder("nyra_verify_bench");
  const std::vector<FileInfo> files = writeTree(root / "pkg", kVerifyFiles, 11);
  NyraManager manager;
  manager.setLocalRootPath((root.string() + "/").c_str());
  manager.ensureMap();
  const std::shared_ptr<NyraMap> map = manager.map();
  NyraPlatform* platform = map->addPlatform("Win32", "w");
  map->addPackage("pkg", platform, "1")->m_rootPath = map->addPath("pkg");
  for (const FileInfo& file : files) {
    NyraResource* resource = map->addResource(windowsName(file.name).c_str(), "*", "1");
    resource->m_size = file.size;
    resource->setDigest(NyraDigest::kMd5, file.md5.c_str());
  }
  NyraRun& run = manager.run();
  NyraWorkerTask worker(&run);
  worker.start(4);
  run.useCommandSink(&worker);
  const std::string reference =
      "find '" + (root / "pkg").string() + "' -type f -print0 | xargs -0 -P4 md5sum > /dev/null";
  std::vector<double> ratios, cpuRatios;
  for (auto _ : state) {
    auto start = Clock::now();
    const double childStart = childSeconds();
    if (!shell(reference)) state.SkipWithError("md5sum failed");
    const double referenceSeconds = bench::seconds(start);
    const double referenceCpu = childSeconds() - childStart;
    map->resetVerifies();
    start = Clock::now();
    const double cpuStart = processSeconds();
    NyraRun::PhaseCounts counts;
    run.runPhase(*map, NyraRun::kPhaseVerify, counts);
    run.waitPhase(false);
    const double ours = bench::seconds(start);
    const double oursCpu = processSeconds() - cpuStart;
    if (run.m_failureCounter != 0) state.SkipWithError("a file did not verify");
    state.SetIterationTime(ours);
    ratios.push_back(ours / referenceSeconds);
    cpuRatios.push_back(oursCpu / referenceCpu);
  }
  run.m_runMode = NyraRun::kIdle;
  worker.stop();
  worker.waitThreads();
  run.useCommandSink(nullptr);
  setRatios(state, ratios, "md5sum");
  setRatios(state, cpuRatios, "md5sum_cpu");
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// Keeps the text of the first failure a run reported.
struct FailureMonitor : NyraProgressMonitor {
  void report(const char* name, NyraStatus* status) override {
    if (status->code < 0 && first.empty()) first = std::string(name) + ": " + status->text;
  }
  std::string first;
};

// The library reads its key folder once per process: one folder serves
// every package of the run, and goes when the process ends.
void useKey(const std::string& keyFile) {
  static const struct KeyFolder {
    KeyFolder(const std::string& file) : folder(scratchFolder("nyra_update_keys")) {
      fs::copy_file(file, folder / fs::path(file).filename());
      setenv("QXNYRA_KEY_DIR", folder.c_str(), 1);
    }
    ~KeyFolder() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
    fs::path folder;
  } keys(keyFile);
}

// A package of 1,000 files offered by a file source, with its signed
// metamap, and a local copy holding an older version of every file.
struct ChangedPackage {
  explicit ChangedPackage(const std::string& parent = "/dev/shm") {
    root = scratchFolder("nyra_update_bench", parent);
    source = root / "src";
    const std::vector<FileInfo> files = writeTree(source, kUpdateFiles, 23);
    std::string text =
        "<?nyra version=\"1.0\"?>\nplatform win = \"Win32\";\n"
        "locator main { source \"file://" +
        windowsName(source.string()) + "\" }\nwin package nyrademo[1.0] { locator main }\n";
    for (const FileInfo& file : files)
      text += "resource " + windowsName(file.name) + " { size " + std::to_string(file.size) +
              ", md5 " + file.md5 + " }\n";
    const std::string data = std::string(VENDRAK_SOURCE_DIR) + "/update/tests/data/";
    const auto signedText =
        mmzfixture::signMetamap(text, "nyrademo", "ElGamal", (data + "nyrademo.ElG.key").c_str());
    std::ofstream(source / "nyrademo.mmz", std::ios::binary)
        << mmzfixture::storedZip("nyrademo.mmm", signedText.value_or(""));
    useKey(data + "nyrademo.ElG");
  }
  ~ChangedPackage() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // The older version: every file of the same size, its first byte changed,
  // so that finding it out of date means reading all of it.
  void installOldVersion() {
    std::error_code ignored;
    fs::remove_all(root / "local", ignored);
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (!entry.is_regular_file() || entry.path().filename() == "nyrademo.mmz") continue;
      const fs::path target = root / "local" / fs::relative(entry.path(), source);
      fs::create_directories(target.parent_path());
      fs::copy_file(entry.path(), target);
      std::fstream file(target, std::ios::in | std::ios::out | std::ios::binary);
      const char first = char(file.get());
      file.seekp(0);
      file.put(char(first ^ 0x5A));
    }
  }
  // A host's whole update from the source: empty when it succeeded, else
  // the first failure it reported.
  std::string update() {
    NyraManager manager;
    FailureMonitor failures;
    manager.setMonitor(&failures);
    manager.setPackageName("nyrademo");
    manager.setLocalRootPath((root.string() + "/local/").c_str());
    manager.setSourceAddress(("file://\"" + source.string() + "\"").c_str());
    if (manager.updatePackage(false, true) == 1) return "";
    return failures.first.empty() ? "the update failed" : failures.first;
  }

  fs::path root, source;
};

// Rounds of the reference, then a whole update, in package's folder: the
// ratios of our time to the reference's. With settle, each starts with
// nothing of what came before waiting to reach the disk.
void compareUpdates(benchmark::State& state, ChangedPackage& package, const std::string& reference,
                    const std::string& referenceName, bool settle = false) {
  const std::string sync = "sync -f '" + package.root.string() + "'";
  std::vector<double> ratios, cpuRatios;
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove_all(package.root / "copy", ignored);
    if (settle) shell(sync);
    auto start = Clock::now();
    const double childStart = childSeconds();
    if (!shell(reference)) state.SkipWithError("the reference failed");
    const double referenceSeconds = bench::seconds(start);
    const double referenceCpu = childSeconds() - childStart;
    package.installOldVersion();
    if (settle) shell(sync);
    start = Clock::now();
    const double cpuStart = processSeconds();
    if (const std::string failure = package.update(); !failure.empty())
      state.SkipWithError(failure.c_str());
    const double ours = bench::seconds(start);
    const double oursCpu = processSeconds() - cpuStart;
    state.SetIterationTime(ours);
    ratios.push_back(ours / referenceSeconds);
    cpuRatios.push_back(oursCpu / referenceCpu);
  }
  setRatios(state, ratios, referenceName);
  setRatios(state, cpuRatios, referenceName + "_cpu");
}

void BM_UpdateThousandChangedFiles(benchmark::State& state) {
  ACE::init();
  ChangedPackage package;
  compareUpdates(
      state, package,
      "cp -r '" + package.source.string() + "' '" + (package.root / "copy").string() + "'", "cp");
}

void BM_UpdateThousandChangedFilesOnDisk(benchmark::State& state) {
  ACE::init();
  const std::string parent = diskFolder();
  if (parent.empty()) {
    state.SkipWithError("no folder on a disk file system");
    return;
  }
  ChangedPackage package(parent);
  const std::string copy = (package.root / "copy").string();
  // Both start from the same state: nothing of the source's writing is
  // still waiting to reach the disk.
  shell("sync -f '" + package.root.string() + "'");
  compareUpdates(state, package,
                 "cp -r '" + package.source.string() + "' '" + copy + "' && sync -f '" + copy + "'",
                 "durable_copy");
}

BENCHMARK(BM_VerifyTenThousandFiles)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateThousandChangedFiles)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateThousandChangedFilesOnDisk)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
