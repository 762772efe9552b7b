#pragma once
// What the item catalogue reads of the game data, done alone: the reference of the
// catalogue's and the editor start-up's benchmarks. Both run over the large demo
// data set, written below the scratch folder and mounted as start-up mounts it.
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/demowriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> ListGameFiles(const std::string& pattern) {
  std::vector<std::string> names;
  QovaFindRecord record;
  QovaFindHandle* handle = QovaFileSystem::FindFirst(pattern.c_str(), record);
  if (!handle) return names;
  do names.emplace_back(record.name);
  while (QovaFileSystem::FindNext(handle, record) == 0);
  QovaFileSystem::FindClose(handle);
  return names;
}

inline void LoadGameTdf(const std::string& path) {
  TdfFile tdf;
  tdf.Load(path.c_str(), true);
  benchmark::DoNotOptimize(tdf.GetRoot());
}

// The catalogue's file work alone: its listings and TDF loads, nothing built.
// Returns the number of files listed.
inline size_t ReadCatalogFilesAlone(const char* world) {
  size_t files = 0;
  const std::string sections = std::string("sections\\") + world + "\\";
  for (const std::string& folder : ListGameFiles(sections + "*.*"))
    files += ListGameFiles(sections + folder + "\\*.tnt").size();
  LoadGameTdf("gamedata\\moveinfo.tdf");
  for (const std::string& unit : ListGameFiles("units\\*.fbi")) {
    LoadGameTdf("units\\" + unit);
    ++files;
  }
  for (const char* folder : {"all worlds", "corpses", world}) {
    const std::string base = std::string("features\\") + folder + "\\";
    for (const std::string& file : ListGameFiles(base + "*.tdf")) {
      LoadGameTdf(base + file);
      ++files;
    }
  }
  return files;
}

// Writes the large demo set below the current folder (which stays current: the
// disk adds nothing to the listings) and mounts its archives in start-up's order,
// ".ufo" before ".qva", once for all rounds. False after skipping the benchmark
// with the reason.
inline bool MountLargeDemoData(benchmark::State& state) {
  static bool mounted = false;
  if (mounted) return true;
  const std::filesystem::path data = std::filesystem::current_path() / "data";
  if (!demodata::WriteDemoData(data.string(), demodata::DemoSize::Large)) {
    state.SkipWithError("demo data not written");
    return false;
  }
  for (const char* archive : {demodata::kAddonArchive, demodata::kCoreArchive}) {
    if (!QovaFileSystem::Mount((data / archive).c_str(), false)) {
      state.SkipWithError("mount failed");
      return false;
    }
  }
  mounted = true;
  return true;
}

}  // namespace bench
