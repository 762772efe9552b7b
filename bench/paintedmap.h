#pragma once
// The map the map-model benchmarks work on: patterned heights, six feature types and
// sixteen terrain pictures over the tiles, as a painted map has them.
#include "gamefs/heapblock.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "platform/os/bytes.h"

#include <cstdint>
#include <vector>

namespace bench {

// A whole file through the game's file system; empty when it cannot be loaded.
inline std::vector<uint8_t> loadWhole(const char* path) {
  int32_t size = 0;
  const HeapBytes bytes(static_cast<uint8_t*>(QovaFileSystem::LoadFile(path, &size)));
  return bytes ? std::vector<uint8_t>(bytes.get(), bytes.get() + size) : std::vector<uint8_t>{};
}

// Makes `map` a painted map of cells x cells. The tiles only come in through a
// terrain file, so the grid is written to "setup.tnt", given its tiles there and read
// back.
inline bool paintMap(MapData& map, int32_t cells) {
  if (!map.New(cells, cells)) return false;
  for (const char* name : {"tree", "rock", "bush", "wreck", "crystal", "stump"})
    map.FindOrLoadFeatureType(name);
  for (int32_t z = 0; z < cells; ++z) {
    for (int32_t x = 0; x < cells; ++x) {
      const uint16_t feature = (x * 31 + z * 17) % 11 < 6 ? uint16_t((x + z) % 6) : kNoFeature;
      map.SetCell(x, z, MapCell{uint8_t(x * 3 + z), feature, 0});
    }
  }
  if (!map.WriteTnt("setup.tnt")) return false;
  std::vector<uint8_t> file = loadWhole("setup.tnt");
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

}  // namespace bench
