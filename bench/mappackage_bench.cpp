// Map packages of a 32 x 32 and of a 64 x 64-unit map: MapData::SavePackage and
// MapData::LoadPackage against the work at their core done plainly on the same member
// bytes: zlib's compress of every member and one write of the result (through the file
// system's whole-file write: temporary file, sync, rename, as the package is written),
// and one whole-file read with zlib's uncompress of every member. Every iteration runs
// all four, interleaved; the repetitions give min, median and max of the ratios, in
// wall time and in the thread's processor time (the sync is mostly waiting).
#include "gamefs/heapblock.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/textfield.h"
#include "platform/os/bytes.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/benchsupport.h"
#include "bench/paintedmap.h"
#include "bench/scratchgameapp.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::seconds;
using bench::threadSeconds;

// A painted map: patterned heights, six feature types, sixteen terrain pictures over
// the tiles (they only come in through a terrain file, so one is written, given its
// tiles and read back), placed units, start positions, a briefing and a script.
bool MakeMap(MapData& map, int32_t units) {
  const int32_t cells = units * MapData::kCellsPerUnit;
  if (!bench::paintMap(map, cells)) return false;

  for (int32_t i = 0; i < 200; ++i) {
    PlacedUnit unit;
    CopyField(unit.unitName, i % 2 ? "armtank" : "corak");
    unit.x = (i * 37) % cells;
    unit.z = (i * 91) % cells;
    unit.player = i % 8;
    map.Units().push_back(unit);
  }
  for (int32_t player = 0; player < MapData::kPlayerCount; ++player)
    map.SetStartPosition(player * 20 + 10, player * 30 + 10, player);
  std::string briefing;
  while (briefing.size() + 50 < MissionTexts::kBriefingSize)
    briefing += "Hold the bridge until the convoy has crossed.\r\n";
  CopyField(map.Mission().briefing, briefing);
  CopyField(map.Mission().name, "Benchmark");
  for (int p = 0; p < ScenarioScript::kPlayerLists; ++p) {
    for (int r = 0; r < 10; ++r) {
      theScenarioScript.AddRule(p);
      theScenarioScript.AddCondition(p, r, 5);
      theScenarioScript.AddAction(p, r, 11);
    }
  }
  for (int t = 0; t < 20; ++t)
    theScenarioScript.AddTrigger("gate" + std::to_string(t), t, t, t + 8, t + 8);
  return true;
}

// The members of a saved package, as its archive holds them.
std::vector<std::vector<uint8_t>> Members(const char* package) {
  std::vector<std::vector<uint8_t>> members;
  QovaBundle bundle;
  if (!bundle.Open(package, true)) return members;
  for (const char* extension : {".tnt", ".ota", ".lrd", ".txt"}) {
    const std::string name = std::string("zmap\\map") + extension;
    QovaFile* file = bundle.OpenFile(name.c_str());
    int32_t size = 0;
    const HeapBytes bytes(
        static_cast<uint8_t*>(QovaFileSystem::LoadOpenFile(name.c_str(), file, &size)));
    if (bytes) members.emplace_back(bytes.get(), bytes.get() + size);
    QovaFileSystem::Close(file);
  }
  return members;
}

// What a package save must do at least: compress every member and write the result.
bool PlainSave(const std::vector<std::vector<uint8_t>>& members, std::vector<uLong>& packedSizes) {
  std::vector<uint8_t> archive;
  packedSizes.clear();
  for (const std::vector<uint8_t>& member : members) {
    uLongf packed = compressBound(uLong(member.size()));
    const size_t at = archive.size();
    archive.resize(at + packed);
    if (compress(archive.data() + at, &packed, member.data(), uLong(member.size())) != Z_OK)
      return false;
    archive.resize(at + packed);
    packedSizes.push_back(packed);
  }
  return QovaFileSystem::WriteFile("plain.bin", archive.data(), int32_t(archive.size())) >= 0;
}

// And a load: read that back and uncompress every member.
bool PlainLoad(const std::vector<std::vector<uint8_t>>& members,
               const std::vector<uLong>& packedSizes) {
  const std::vector<uint8_t> archive = bench::loadWhole("plain.bin");
  size_t at = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    std::vector<uint8_t> out(members[i].size());
    uLongf produced = uLongf(out.size());
    if (at + packedSizes[i] > archive.size() ||
        uncompress(out.data(), &produced, archive.data() + at, packedSizes[i]) != Z_OK ||
        produced != out.size())
      return false;
    benchmark::DoNotOptimize(out.data());
    at += packedSizes[i];
  }
  return true;
}

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = threadSeconds();
};

void BM_MapPackage(benchmark::State& state) {
  const int32_t units = int32_t(state.range(0));
  MapData map(nullptr, "", "Greenworld", nullptr, nullptr);
  theScenarioScript.Clear();
  std::vector<std::vector<uint8_t>> members;
  if (!MakeMap(map, units) || !map.SavePackage("map.zmp") ||
      (members = Members("map.zmp")).size() != 4) {
    state.SkipWithError("could not make the map");
    return;
  }
  std::vector<uLong> packedSizes;
  double save[2] = {}, plainSave[2] = {}, load[2] = {}, plainLoad[2] = {};
  const auto add = [](double(&sum)[2], const Clock& from, const Clock& to) {
    sum[0] += seconds(to.wall - from.wall);
    sum[1] += to.cpu - from.cpu;
  };
  for (auto _ : state) {
    const Clock t0;
    const bool saved = map.SavePackage("map.zmp");
    const Clock t1;
    const bool plainSaved = PlainSave(members, packedSizes);
    const Clock t2;
    const bool loaded = map.LoadPackage("map.zmp");
    const Clock t3;
    const bool plainLoaded = PlainLoad(members, packedSizes);
    const Clock t4;
    if (!saved || !plainSaved || !loaded || !plainLoaded) state.SkipWithError("a step failed");
    add(save, t0, t1);
    add(plainSave, t1, t2);
    add(load, t2, t3);
    add(plainLoad, t3, t4);
  }
  state.counters["save_vs_plain"] = save[0] / plainSave[0];
  state.counters["load_vs_plain"] = load[0] / plainLoad[0];
  state.counters["save_vs_plain_cpu"] = save[1] / plainSave[1];
  state.counters["load_vs_plain_cpu"] = load[1] / plainLoad[1];
  const double perIteration = 1000.0 / double(state.iterations());
  state.counters["save_ms"] = save[0] * perIteration;
  state.counters["plain_save_ms"] = plainSave[0] * perIteration;
  state.counters["load_ms"] = load[0] * perIteration;
  state.counters["plain_load_ms"] = plainLoad[0] * perIteration;
  state.counters["save_cpu_ms"] = save[1] * perIteration;
  state.counters["plain_save_cpu_ms"] = plainSave[1] * perIteration;
  state.counters["load_cpu_ms"] = load[1] * perIteration;
  state.counters["plain_load_cpu_ms"] = plainLoad[1] * perIteration;
  state.counters["package_mb"] = double(fs::file_size("map.zmp")) / 1e6;
}

// Argument: the map's width and height in units.
BENCHMARK(BM_MapPackage)
    ->Arg(32)
    ->Arg(64)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("min", bench::smallest)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runInScratchGameApp(argc, argv, "mappackage_bench");
}
