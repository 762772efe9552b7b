// Fuzz harness: a whole map package from another user, opened as the document opens
// one: asked first whether it loads, then loaded. Finding the map's name in the
// package's listing, then its five members, must end in a map or a refusal, never a
// fault, a hang or an allocation beyond a small multiple of the file; a package said
// to load must load.
#include "mapmodel/fuzz/fuzzmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mapfuzz::FuzzMap& fuzz = mapfuzz::TheMap();
  MapData& map = *fuzz.map;
  static const std::string path = fuzz.folder + "fuzz.zmp";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
  if (!MapData::CheckPackage(path.c_str()).Loads()) return 0;
  if (!map.LoadPackage(path.c_str())) std::abort();
  if (!MapData::IsValidSize(map.Width(), map.Height())) std::abort();
  return 0;
}
