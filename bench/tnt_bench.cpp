// Terrain files of the largest map the editor holds (2048 x 2048 cells): writing with
// MapData::WriteTnt (minimap and radar image included) and reading with
// MapData::ReadTnt, against writing and reading the same bytes with the file system's
// own whole-file calls (the same temporary file, sync and rename on the way out, the
// same load on the way in). Every iteration runs all four, interleaved; the
// repetitions give min, median and max of the ratios, in wall time and in processor
// time of the thread.
#include "gamefs/heapblock.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "platform/os/bytes.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"
#include "bench/paintedmap.h"
#include "bench/scratchgameapp.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using bench::seconds;

struct Times {
  double wall = 0;
  double cpu = 0;
  Times& operator+=(const Times& more) {
    wall += more.wall;
    cpu += more.cpu;
    return *this;
  }
};

// Wall and thread processor time since the last lap.
class Stopwatch {
 public:
  Times Lap() {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = bench::threadSeconds();
    const Times lap{seconds(wall - m_wall), cpu - m_cpu};
    m_wall = wall;
    m_cpu = cpu;
    return lap;
  }

 private:
  std::chrono::steady_clock::time_point m_wall = std::chrono::steady_clock::now();
  double m_cpu = bench::threadSeconds();
};

void BM_TntLargestMap(benchmark::State& state) {
  MapData map(nullptr, "", "Greenworld", nullptr, nullptr);
  if (!bench::paintMap(map, MapData::kMaxCells)) {
    state.SkipWithError("could not make the map");
    return;
  }
  // Wall time includes waiting for the disk (the sync before each rename); processor
  // time of the thread shows the work itself, page faults included.
  Times write, rawWrite, read, rawRead;
  size_t bytes = 0;
  for (auto _ : state) {
    Stopwatch watch;
    const bool written = map.WriteTnt("map.tnt");
    write += watch.Lap();
    const std::vector<uint8_t> file = bench::loadWhole("map.tnt");
    watch.Lap();
    const bool rawWritten =
        QovaFileSystem::WriteFile("raw.tnt", file.data(), int32_t(file.size())) >= 0;
    rawWrite += watch.Lap();
    const bool readBack = map.ReadTnt("map.tnt");
    read += watch.Lap();
    int32_t size = 0;
    const HeapBytes raw(static_cast<uint8_t*>(QovaFileSystem::LoadFile("raw.tnt", &size)));
    rawRead += watch.Lap();
    if (!written || !rawWritten || !readBack || !raw) state.SkipWithError("terrain file failed");
    benchmark::DoNotOptimize(raw.get());
    bytes = file.size();
  }
  state.counters["write_vs_raw"] = write.wall / rawWrite.wall;
  state.counters["read_vs_raw"] = read.wall / rawRead.wall;
  state.counters["write_cpu_vs_raw"] = write.cpu / rawWrite.cpu;
  state.counters["read_cpu_vs_raw"] = read.cpu / rawRead.cpu;
  const double perIteration = 1000.0 / double(state.iterations());
  state.counters["write_ms"] = write.wall * perIteration;
  state.counters["raw_write_ms"] = rawWrite.wall * perIteration;
  state.counters["write_cpu_ms"] = write.cpu * perIteration;
  state.counters["raw_write_cpu_ms"] = rawWrite.cpu * perIteration;
  state.counters["read_ms"] = read.wall * perIteration;
  state.counters["raw_read_ms"] = rawRead.wall * perIteration;
  state.counters["file_mb"] = double(bytes) / 1e6;
}

BENCHMARK(BM_TntLargestMap)
    ->Iterations(5)
    ->Repetitions(5)
    ->ComputeStatistics("min", bench::smallest)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runInScratchGameApp(argc, argv, "tnt_bench");
}
