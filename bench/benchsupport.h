#pragma once
// What the benchmarks share: wall-clock and thread seconds, the interleaved
// comparison of a subject with its reference, the statistics over rounds, and
// reproducible data files for the file-transfer measures.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double seconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

inline double seconds(std::chrono::steady_clock::time_point start) {
  return seconds(std::chrono::steady_clock::now() - start);
}

// Statistics over the repetitions, for ComputeStatistics("min", bench::smallest).
inline double smallest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

inline double largest(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

// Processor seconds of the calling thread so far: for single-threaded work on a
// shared machine, where time spent waiting for a core would swamp the wall clock.
inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall-clock seconds: for work that waits on peers or runs in other processes.
inline double wallSeconds() {
  return seconds(std::chrono::steady_clock::now().time_since_epoch());
}

// Runs `subject` and `reference` once per iteration, alternating which goes
// first so neither always meets the caches the other left, and times each by
// `clock` (the thread's processor time unless the work waits or spawns). The subject's time is the
// iteration time (the benchmark uses manual time) and the counter `ratioName` is the subject's
// total over the reference's. Each side should take well over a microsecond: reading the clock is a
// system call.
template <class Subject, class Reference>
void compareInterleaved(benchmark::State& state, const char* ratioName, Subject&& subject,
                        Reference&& reference, double (*clock)() = threadSeconds) {
  const auto timed = [clock](auto& work) {
    const double start = clock();
    work();
    return clock() - start;
  };
  double subjectSeconds = 0, referenceSeconds = 0;
  bool subjectFirst = true;
  for (auto _ : state) {
    double mine = 0;
    if (subjectFirst) {
      mine = timed(subject);
      referenceSeconds += timed(reference);
    } else {
      referenceSeconds += timed(reference);
      mine = timed(subject);
    }
    subjectFirst = !subjectFirst;
    subjectSeconds += mine;
    state.SetIterationTime(mine);
  }
  if (referenceSeconds > 0) state.counters[ratioName] = subjectSeconds / referenceSeconds;
}

// For Apply(): runs a benchmark in three rounds and reports, for its time and
// every counter, the minimum, median and maximum over them.
inline void rounds(benchmark::internal::Benchmark* b) {
  b->Repetitions(3)
      ->DisplayAggregatesOnly(true)
      ->ComputeStatistics("min", smallest)
      ->ComputeStatistics("max", largest);
}

// Keeps freed memory in the process: by default the C runtime hands large
// blocks back to the system when they are freed and trims the top of its heap,
// so every round of a benchmark that builds and frees a large structure would pay
// for faulting its pages in again, and whether it does depends on what the
// rounds before left.
inline void keepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The main program of a benchmark that builds and frees large structures.
inline int runKeepingFreedMemory(int argc, char** argv) {
  keepFreedMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Writes `size` bytes of pseudo-random data, the same for the same seed, so no
// reference tool gains from compressible input. False when the file cannot be
// written whole.
inline bool writeNoiseFile(const std::string& path, size_t size, uint32_t seed) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<uint8_t> block(1 << 20);
  uint32_t state = seed;
  bool written = true;
  for (size_t done = 0; written && done < size; done += block.size()) {
    for (uint8_t& byte : block) {
      state = state * 1103515245u + 12345u;
      byte = uint8_t(state >> 16);
    }
    const size_t count = size - done < block.size() ? size - done : block.size();
    written = std::fwrite(block.data(), 1, count, file) == count;
  }
  return std::fclose(file) == 0 && written;
}

}  // namespace bench
