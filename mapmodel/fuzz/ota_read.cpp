// Fuzz harness: the map information file of another user's map package, from the
// parsed TDF text to the map's texts, flags and start positions. Text the TDF parser
// refuses stops before (that parser has a harness of its own).
#include "gamefs/tdffile.h"
#include "mapmodel/fuzz/fuzzmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mapfuzz::FuzzMap& fuzz = mapfuzz::TheMap();
  MapData& map = *fuzz.map;
  TdfFile file;
  std::string error;
  if (!file.TryParse(reinterpret_cast<const char*>(data), int64_t(size), "fuzz.ota", &error))
    return 0;
  map.ApplyOta(file);
  map.WriteOta((fuzz.folder + "again.ota").c_str());
  return 0;
}
