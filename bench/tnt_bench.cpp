// Terrain files of the largest map the editor holds (2048 x 2048 cells): writing with
// MapData::WriteTnt and reading with MapData::ReadTnt, against writing and reading the
// same bytes with the file system's own whole-file calls (the same temporary file,
// sync and rename on the way out, the same load on the way in). Every iteration runs
// all four, interleaved; the repetitions give min, median and max of the ratios.
#include "gamefs/heapblock.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "platform/os/bytes.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"
#include "bench/scratchgameapp.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using bench::seconds;

std::vector<uint8_t> LoadWhole(const char* path) {
  int32_t size = 0;
  const HeapBytes bytes(static_cast<uint8_t*>(QovaFileSystem::LoadFile(path, &size)));
  return bytes ? std::vector<uint8_t>(bytes.get(), bytes.get() + size) : std::vector<uint8_t>{};
}

// Patterned heights, six feature types and sixteen terrain pictures over the tiles, as a
// painted map has them. The tiles only come in through a file, so the grid is written
// once, given its tiles in the file, and read back.
bool MakeLargestMap(MapData& map) {
  if (!map.New(MapData::kMaxCells, MapData::kMaxCells)) return false;
  for (const char* name : {"tree", "rock", "bush", "wreck", "crystal", "stump"})
    map.FindOrLoadFeatureType(name);
  for (int32_t z = 0; z < map.Height(); ++z) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      const uint16_t feature = (x * 31 + z * 17) % 11 < 6 ? uint16_t((x + z) % 6) : kNoFeature;
      map.SetCell(x, z, MapCell{uint8_t(x * 3 + z), feature, 0});
    }
  }
  if (!map.WriteTnt("setup.tnt")) return false;
  std::vector<uint8_t> file = LoadWhole("setup.tnt");
  os::ByteReader header(file);
  header.seek(32);
  const size_t ids = header.u32le(), columns = header.u32le(), rows = header.u32le();
  const size_t tiles = size_t(map.TilesAcross()) * size_t(map.TilesDown());
  os::ByteWriter patch(file);
  for (size_t i = 0; i < tiles; ++i) {
    patch.patchU32le(ids + 4 * i, uint32_t(0x5000 + (i / 64 + i / 4096) % 16));
    file[columns + i] = uint8_t(i % 8);
    file[rows + i] = uint8_t(i / 1024 % 8);
  }
  return QovaFileSystem::WriteFile("setup.tnt", file.data(), int32_t(file.size())) >= 0 &&
         map.ReadTnt("setup.tnt");
}

void BM_TntLargestMap(benchmark::State& state) {
  MapData map(nullptr, "", "Greenworld", nullptr, nullptr);
  if (!MakeLargestMap(map)) {
    state.SkipWithError("could not make the map");
    return;
  }
  double write = 0, rawWrite = 0, read = 0, rawRead = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const bool written = map.WriteTnt("map.tnt");
    auto t1 = std::chrono::steady_clock::now();
    const std::vector<uint8_t> file = LoadWhole("map.tnt");
    auto t2 = std::chrono::steady_clock::now();
    const bool rawWritten =
        QovaFileSystem::WriteFile("raw.tnt", file.data(), int32_t(file.size())) >= 0;
    auto t3 = std::chrono::steady_clock::now();
    const bool readBack = map.ReadTnt("map.tnt");
    auto t4 = std::chrono::steady_clock::now();
    int32_t size = 0;
    const HeapBytes raw(static_cast<uint8_t*>(QovaFileSystem::LoadFile("raw.tnt", &size)));
    auto t5 = std::chrono::steady_clock::now();
    if (!written || !rawWritten || !readBack || !raw) state.SkipWithError("terrain file failed");
    benchmark::DoNotOptimize(raw.get());
    write += seconds(t1 - t0);
    rawWrite += seconds(t3 - t2);
    read += seconds(t4 - t3);
    rawRead += seconds(t5 - t4);
    bytes = file.size();
  }
  state.counters["write_vs_raw"] = write / rawWrite;
  state.counters["read_vs_raw"] = read / rawRead;
  const double perIteration = 1000.0 / double(state.iterations());
  state.counters["write_ms"] = write * perIteration;
  state.counters["raw_write_ms"] = rawWrite * perIteration;
  state.counters["read_ms"] = read * perIteration;
  state.counters["raw_read_ms"] = rawRead * perIteration;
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
