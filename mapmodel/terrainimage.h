#pragma once
// Terrain JPEGs ("terrain\%08x.jpg"), decoded to the 16-bit form of the map's
// terrain textures: ARGB 1555 with the alpha bit set.
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

struct TerrainImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> pixels;  // width x height, rows top first
};

// Red, green and blue reduced to their top five bits, alpha bit set.
constexpr uint16_t TerrainPixel(uint8_t red, uint8_t green, uint8_t blue) {
  return uint16_t(0x8000 | (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
}

// Loads and decodes the terrain JPEG with that id through the file system; nullopt
// when it cannot be loaded or decoded.
std::optional<TerrainImage> LoadTerrainImage(uint32_t jpegId);

// The ids of every terrain JPEG the file system can open, from one listing: a map
// naming many pictures is checked against it instead of searching once per name.
std::unordered_set<uint32_t> ListTerrainImages();
