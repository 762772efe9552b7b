// The zip manager against the peers a user would reach for:
// - extracting a 256 MiB archive (64 deflated files of mixed content) with
//   FileManager::extractAll against `unzip -qo` (goal: at most 1.2 times its time);
// - mounting an archive of 50,000 entries against Python's zipfile.ZipFile,
//   timed inside the interpreter so its start-up does not count;
// - extracting 20,000 small files into one folder against `unzip -qo` (goal: at
//   most 2 times its time), the two taking turns over five rounds on the disk
//   of the temporary folder, with the minimum, median and maximum of the
//   round ratios.
// The ratio counters are our time over the peer's. The archives are made once in
// /dev/shm by Python's zipfile and removed at exit.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "update/zipman/filemanager.h"

namespace {

namespace fs = std::filesystem;

// Creates one folder per process in /dev/shm, named by the process id, on the first call, and
// returns that same path on every later call.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    const fs::path f = fs::path("/dev/shm") / ("nyra_zip_bench." + std::to_string(getpid()));
    fs::create_directories(f);
    // std::atexit takes a plain function pointer, so the lambda captures nothing and rebuilds the
    // path from getpid; the archives and outputs go when the program exits normally.
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::path("/dev/shm") / ("nyra_zip_bench." + std::to_string(getpid())),
                     ignored);
    });
    return f;
  }();
  return folder;
}

// Single quotes keep a path with spaces as one argument in the shell command lines built below.
std::string quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// Runs a Python snippet with the work folder as its argument; its standard output.
std::string python(const std::string& script) {
  // Each call overwrites the same script.py, so two snippets never run at once. The work folder
  // reaches the script as sys.argv[1]. When popen fails, the result is an empty string.
  const fs::path file = workFolder() / "script.py";
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  std::string out;
  if (FILE* pipe =
          popen(("/usr/bin/python3 " + quoted(file) + " " + quoted(workFolder())).c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Built on the first call only. There are 64 entries of exactly 4 MiB each, 64 × 4 MiB = 256 MiB,
// matching the byte count set in BM_FileManagerExtract. Each entry mixes word text, random bytes
// and one repeated byte, so deflate meets both compressible and incompressible data. The fixed
// seed 5 gives the same archive on every run.
const fs::path& bigArchive() {
  static const fs::path path = [] {
    python(
        "import os, random, sys, zipfile\n"
        "rng = random.Random(5)\n"
        "words = [b'metamap ', b'bundle ', b'resource\\n', b'package ', b'version 1.2; ']\n"
        "with zipfile.ZipFile(os.path.join(sys.argv[1], 'big.zip'), 'w', zipfile.ZIP_DEFLATED) as "
        "z:\n"
        "    for i in range(64):\n"
        "        parts = []\n"
        "        size = 0\n"
        "        while size < 4 << 20:\n"
        "            k = rng.randrange(3)\n"
        "            if k == 0: p = b''.join(rng.choice(words) for _ in range(2000))\n"
        "            elif k == 1: p = rng.randbytes(16384)\n"
        "            else: p = bytes([rng.randrange(256)]) * 16384\n"
        "            parts.append(p)\n"
        "            size += len(p)\n"
        "        z.writestr('data/part%02d.bin' % i, b''.join(parts)[:4 << 20])\n");
    return workFolder() / "big.zip";
  }();
  return path;
}

// There are 50,000 stored entries spread over 500 folders (i % 500), each of i % 40 bytes, from 0
// to 39 bytes, so the cost is in the entry count rather than the data.
const fs::path& manyEntryArchive() {
  static const fs::path path = [] {
    python(
        "import os, sys, zipfile\n"
        "with zipfile.ZipFile(os.path.join(sys.argv[1], 'many.zip'), 'w', zipfile.ZIP_STORED) as "
        "z:\n"
        "    for i in range(50000):\n"
        "        z.writestr('folder%03d/entry%05d.txt' % (i % 500, i), 'x' * (i % 40))\n");
    return workFolder() / "many.zip";
  }();
  return path;
}

// There are 20,000 deflated entries, all in the single folder data, each of 64 to 2,047 random
// bytes; randrange excludes its upper bound.
const fs::path& oneFolderArchive() {
  static const fs::path path = [] {
    python(
        "import os, random, sys, zipfile\n"
        "rng = random.Random(9)\n"
        "with zipfile.ZipFile(os.path.join(sys.argv[1], 'onefolder.zip'), 'w', "
        "zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(20000):\n"
        "        z.writestr('data/file%05d.dat' % i, rng.randbytes(rng.randrange(64, 2048)))\n");
    return workFolder() / "onefolder.zip";
  }();
  return path;
}

// The average wall-clock seconds of one run of body.
template <class Body>
double averageSeconds(benchmark::State& state, Body body) {
  // Times each body by the steady clock itself and divides by the iteration count, e.g. 3 runs of
  // 0.9, 1.0 and 1.1 s give 1.0.
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / double(state.iterations());
}

// These hand the peer's average to the benchmark registered after it. When the peer has not run,
// for example because it was filtered out, the value stays 0 and no ratio counter is set.
double g_unzipSeconds = 0;
double g_zipfileSeconds = 0;

void BM_UnzipExtract(benchmark::State& state) {
  // The -o flag overwrites without asking, so every iteration rewrites the same files into out.
  const fs::path out = workFolder() / "unzip_out";
  const std::string command = "unzip -qo " + quoted(bigArchive()) + " -d " + quoted(out);
  g_unzipSeconds = averageSeconds(state, [&] {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  });
  fs::remove_all(out);
}

void BM_FileManagerExtract(benchmark::State& state) {
  const fs::path out = workFolder() / "our_out";
  fs::create_directories(out);
  const double ours = averageSeconds(state, [&] {
    FileManager manager;
    manager.setBaseFolder(workFolder().c_str());
    if (!manager.mount("big.zip")) state.SkipWithError("mount failed");
    // The archive is mounted by name from the work folder, and only then is the base folder
    // switched, so the extraction is written into out.
    manager.setBaseFolder(out.c_str());
    if (!manager.extractAll(nullptr, nullptr)) state.SkipWithError("extraction failed");
  });
  fs::remove_all(out);
  // For example, 3 iterations × 268,435,456 bytes give 805,306,368 bytes processed.
  state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(256) << 20));
  if (g_unzipSeconds > 0) state.counters["ratio"] = ours / g_unzipSeconds;
}

void BM_ZipfileMount(benchmark::State& state) {
  const std::string script =
      "import sys, time, zipfile\n"
      "start = time.perf_counter()\n"
      "z = zipfile.ZipFile(sys.argv[1] + '/many.zip')\n"
      "print(time.perf_counter() - start, len(z.namelist()))\n";
  manyEntryArchive();
  double total = 0;
  for (auto _ : state) {
    // The timer is paused around the interpreter run, so start-up does not count. The time used is
    // the one Python prints from perf_counter. atof reads only that first number, and empty output
    // gives 0, which is then treated as a failure.
    state.PauseTiming();
    const double s = std::atof(python(script).c_str());
    state.ResumeTiming();
    if (s <= 0) state.SkipWithError("python failed");
    total += s;
  }
  g_zipfileSeconds = total / double(state.iterations());
  state.counters["seconds"] = g_zipfileSeconds;
}

void BM_FileManagerMount(benchmark::State& state) {
  manyEntryArchive();
  const double ours = averageSeconds(state, [&] {
    FileManager manager;
    manager.setBaseFolder(workFolder().c_str());
    // A mount that lists fewer or more than the 50,000 entries counts as failed.
    if (!manager.mount("many.zip") || manager.entryTotal() != 50000)
      state.SkipWithError("mount failed");
  });
  state.counters["seconds"] = ours;
  if (g_zipfileSeconds > 0) state.counters["ratio"] = ours / g_zipfileSeconds;
}

// run() is evaluated before ok, so it always runs, while ok stays false once any run has failed.
double secondsOf(const std::function<bool()>& run, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = run() && ok;
  return bench::seconds(start);
}

void BM_ManyFilesIntoOneFolder(benchmark::State& state) {
  constexpr int kRounds = 5;
  const fs::path archive = oneFolderArchive();
  // The output lies in the system temporary folder rather than /dev/shm, so the files reach that
  // folder's file system.
  const fs::path out = fs::temp_directory_path() / ("nyra_onefolder." + std::to_string(getpid()));
  const std::string unzip = "unzip -qo " + quoted(archive) + " -d " + quoted(out / "unzip");
  auto reference = [&] { return std::system(unzip.c_str()) == 0; };
  auto ours = [&] {
    FileManager manager;
    manager.setBaseFolder(workFolder().c_str());
    // Each run mounts afresh, so reading the archive's directory is part of our time, as it is
    // part of unzip's.
    if (!manager.mount("onefolder.zip")) return false;
    fs::create_directories(out / "ours");
    manager.setBaseFolder((out / "ours").c_str());
    return manager.extractAll(nullptr, 0) && manager.extracted() == 20000;
  };
  std::vector<double> ratios, referenceTimes, ourTimes;
  bool ok = true;
  for (auto _ : state) {
    // With Iterations(1) the outer loop runs once, and these five rounds supply the samples. out
    // is emptied before each round, so both tools extract into fresh folders.
    for (int round = 0; round < kRounds; ++round) {
      std::error_code ignored;
      fs::remove_all(out, ignored);
      fs::create_directories(out);
      // Each goes first in every other round, so neither always meets the
      // other's leftovers in the page cache.
      double theirs, mine;
      if (round % 2 == 0) {
        theirs = secondsOf(reference, ok);
        mine = secondsOf(ours, ok);
      } else {
        mine = secondsOf(ours, ok);
        theirs = secondsOf(reference, ok);
      }
      referenceTimes.push_back(theirs);
      ourTimes.push_back(mine);
      // For example, our 0.8 s against unzip's 0.5 s gives a ratio of 1.6.
      ratios.push_back(mine / theirs);
    }
  }
  std::error_code ignored;
  fs::remove_all(out, ignored);
  if (!ok) state.SkipWithError("an extraction failed");
  // Each list is sorted on its own, so for the five rounds index 2 is each median. unzip_s and
  // ours_s may then come from different rounds, and ratio_median need not equal their quotient.
  for (auto* values : {&ratios, &referenceTimes, &ourTimes})
    std::sort(values->begin(), values->end());
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["ratio_max"] = ratios.back();
  state.counters["unzip_s"] = referenceTimes[referenceTimes.size() / 2];
  state.counters["ours_s"] = ourTimes[ourTimes.size() / 2];
}

}  // namespace

// Registration order sets run order: each peer runs before the benchmark that reads its global
// time.
BENCHMARK(BM_ManyFilesIntoOneFolder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnzipExtract)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileManagerExtract)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZipfileMount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FileManagerMount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
