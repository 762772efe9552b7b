#pragma once
// What the benchmarks share: wall-clock seconds and reproducible data files for
// the file-transfer measures.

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
