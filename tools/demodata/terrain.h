#pragma once
// Terrain of the set: each section's height field, its picture as a terrain JPEG
// ("terrain\%08x.jpg", one 32 x 32 tile per 2 x 2 cells) and its terrain file
// (".tnt"): the current form through the map model's own writer, the older form
// laid out here.
#include "tools/demodata/demoset.h"

#include <cstdint>
#include <string>
#include <vector>

class IZephDevice;
class MapData;
class MapGameData;

namespace demodata {

// What the map model writes terrain files with: the rendering device its textures
// are made with and the palettes of their minimap and radar image.
struct TerrainContext {
  IZephDevice& device;
  MapGameData& palettes;
};

// Heights of the section's cells, row-major.
std::vector<uint8_t> SectionHeights(const SectionRecipe& section);
// The section's picture: RGB rows, 16 pixels per cell.
std::vector<uint8_t> SectionPicture(const SectionRecipe& section, const WorldLook& look);
// The tile of the section's picture that tile (column, row) of the section shows:
// mostly its own, but a few tiles repeat the picture's first one.
struct TilePlace {
  uint8_t column = 0, row = 0;
};
TilePlace SectionTile(const SectionRecipe& section, int column, int row);

// Copies the section's heights, features and tiles into the map with its top left
// cell at (left, top), both even.
void PasteSection(MapData& map, const SectionRecipe& section, int32_t left, int32_t top);
// Writes the map's terrain file at `path` and reads it back, which loads its tile
// pictures into the device through the file system: a terrain file written after
// that has its minimap and radar image made from them.
bool LoadTilePictures(MapData& map, const std::string& path);
// LoadTilePictures, then the terrain file written again at the same path.
bool WriteTntWithImages(MapData& map, const std::string& path);

bool WriteTerrainPicture(const SectionRecipe& section, const WorldLook& look);
// Writes "sections\<world>\<folder>\<file>", the current form through
// WriteTntWithImages.
bool WriteSectionTerrain(const SectionRecipe& section, const WorldLook& look,
                         const TerrainContext& context);

}  // namespace demodata
