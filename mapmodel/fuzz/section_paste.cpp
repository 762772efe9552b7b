// Fuzz harness: a section from the game data or another user's files pasted onto a
// small map, then part of the map copied with the land lasso and pasted elsewhere.
// The first four bytes choose where; the rest is the terrain file.
#include "mapmodel/fuzz/fuzzmap.h"
#include "mapmodel/tntimage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kPlacement = 4;
  if (size < kPlacement) return 0;
  TntImage section;
  if (section.Parse({data + kPlacement, size - kPlacement}) != TntStatus::Ok) return 0;
  MapData& map = *mapfuzz::TheMap().map;
  map.New(64, 64);
  // Placements reach past every edge of the map.
  const int32_t x = int8_t(data[0]);
  const int32_t z = int8_t(data[1]);
  map.PasteSection(&section, x, z, data[2]);
  const uint8_t corners = data[3];
  map.CopyLasso(corners & 3, corners >> 2 & 3, corners >> 4 & 3, corners >> 6 & 3);
  map.PasteLasso(x / 16, z / 16);
  return 0;
}
