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
//   2 times its time). Beside it, the same durable copy made over an
//   installed older version, which like the update lets go of the files it
//   replaces. Each of the three starts with nothing waiting to reach the disk.
//
// Each iteration is one round: the references, then ours. The counters are our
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
#include <functional>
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
  // The older version in folder (below root): every file of the same size,
  // its first byte changed, so that finding it out of date means reading all
  // of it.
  void installOldVersion(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (!entry.is_regular_file() || entry.path().filename() == "nyrademo.mmz") continue;
      const fs::path target = folder / fs::relative(entry.path(), source);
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

// A command to measure ours against, and what it needs in place first
// (not timed).
struct Reference {
  std::string name;  // in the counters' names
  std::string command;
  std::function<void()> prepare;
};

// Rounds of each reference in turn, then a whole update, in package's
// folder: the ratios of our time to each reference's. With settle, each
// starts with nothing of what came before waiting to reach the disk.
void compareUpdates(benchmark::State& state, ChangedPackage& package,
                    const std::vector<Reference>& references, bool settle = false) {
  const std::string sync = "sync -f '" + package.root.string() + "'";
  std::vector<std::vector<double>> ratios(references.size()), cpuRatios(references.size());
  for (auto _ : state) {
    std::vector<double> referenceSeconds, referenceCpu;
    for (const Reference& reference : references) {
      reference.prepare();
      if (settle) shell(sync);
      const auto start = Clock::now();
      const double childStart = childSeconds();
      if (!shell(reference.command)) state.SkipWithError("the reference failed");
      referenceSeconds.push_back(bench::seconds(start));
      referenceCpu.push_back(childSeconds() - childStart);
    }
    package.installOldVersion(package.root / "local");
    if (settle) shell(sync);
    const auto start = Clock::now();
    const double cpuStart = processSeconds();
    if (const std::string failure = package.update(); !failure.empty())
      state.SkipWithError(failure.c_str());
    const double ours = bench::seconds(start);
    const double oursCpu = processSeconds() - cpuStart;
    state.SetIterationTime(ours);
    for (size_t i = 0; i < references.size(); ++i) {
      ratios[i].push_back(ours / referenceSeconds[i]);
      cpuRatios[i].push_back(oursCpu / referenceCpu[i]);
    }
  }
  for (size_t i = 0; i < references.size(); ++i) {
    setRatios(state, ratios[i], references[i].name);
    setRatios(state, cpuRatios[i], references[i].name + "_cpu");
  }
}

// cp -r of the source into a fresh folder, with what more follows it.
Reference copyIntoNewFolder(const ChangedPackage& package, const std::string& name,
                            const std::string& then = "") {
  const fs::path copy = package.root / "copy";
  return {name, "cp -r '" + package.source.string() + "' '" + copy.string() + "'" + then, [copy] {
            std::error_code ignored;
            fs::remove_all(copy, ignored);
          }};
}

void BM_UpdateThousandChangedFiles(benchmark::State& state) {
  ACE::init();
  ChangedPackage package;
  compareUpdates(state, package, {copyIntoNewFolder(package, "cp")});
}

void BM_UpdateThousandChangedFilesOnDisk(benchmark::State& state) {
  ACE::init();
  const std::string parent = diskFolder();
  if (parent.empty()) {
    state.SkipWithError("no folder on a disk file system");
    return;
  }
  ChangedPackage package(parent);
  const fs::path copy = package.root / "copy", installed = package.root / "installed";
  // The durable copy into a new folder frees nothing; an update also lets go
  // of the 1,000 files it replaces, so the same copy made over an installed
  // older version, as a user would bring the game up to date by hand, is
  // measured beside it.
  const Reference durableCopy =
      copyIntoNewFolder(package, "durable_copy", " && sync -f '" + copy.string() + "'");
  const Reference durableOverwrite{"durable_overwrite",
                                   "cp -r '" + package.source.string() + "/.' '" +
                                       installed.string() + "' && sync -f '" + installed.string() +
                                       "'",
                                   [&package, installed] { package.installOldVersion(installed); }};
  compareUpdates(state, package, {durableCopy, durableOverwrite}, true);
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
