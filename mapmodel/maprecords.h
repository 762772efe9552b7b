#pragma once
// The records of the map being edited. MapCell and MapTile keep the layouts that the
// terrain file's cells, pasted sections and the land-lasso copy share; the others are
// the entries of the map's lists (terrain textures, feature types, placed units,
// start positions, use-only entries).
#include "mapmodel/terrainimage.h"
#include "renderer/zephdevice.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// A cell without a feature.
constexpr uint16_t kNoFeature = 0xFFFF;
// Feature ids from here up are not feature types: terrain files and pasted sections
// carry them unchanged, nothing draws them and no feature type ever gets one.
constexpr uint16_t kFirstReservedFeatureId = 65500;
// A cell on which placing a feature does nothing.
constexpr uint16_t kNoPlacementFeatureId = 0xFFFC;

// One 16 x 16-pixel cell: height, then the 16-bit feature id right after it (the
// layout of the older terrain files' cell arrays), then a zero byte. A cell outside
// the map reads as MapCell{}, all zeros. The two grid records have no member
// initializers, so grids of millions of them are made with one clear, not per field.
struct __attribute__((packed)) MapCell {
  uint8_t height;
  uint16_t featureId;
  uint8_t zero;
};
static_assert(sizeof(MapCell) == 4);
static_assert(offsetof(MapCell, featureId) == 1);

// One 32 x 32-pixel terrain tile: which terrain JPEG ("terrain\%08x.jpg") and which
// 32 x 32 square of it.
struct MapTile {
  uint32_t jpegId;
  uint8_t column;
  uint8_t row;
  uint8_t zero[2];
};
static_assert(sizeof(MapTile) == 8);
static_assert(std::is_trivial_v<MapCell> && std::is_trivial_v<MapTile>);

// A terrain JPEG in use, as a device texture. Its 1555 pixels stay in memory too, so
// the minimap and radar image are built without reading device textures back.
struct TileTexture {
  static constexpr int32_t kTilePixels = 32;

  int32_t width = 0;  // pixels
  int32_t height = 0;
  uint32_t jpegId = 0;
  int32_t widthCells = 0;  // pixels / 16
  int32_t heightCells = 0;
  ZephTexture texture = nullptr;  // owned
  // The texture's pixels. A section's picture gets its size from the section, so
  // the picture itself may be smaller or larger than width x height.
  TerrainImage image;

  // Whether the texture holds tile (column, row): inside the tile grid that drawing
  // maps its texture coordinates over, and inside the picture. Tiles naming a square
  // outside are not drawn and count as having no texture.
  bool HoldsTile(uint32_t column, uint32_t row) const {
    return int64_t(column) < widthCells / 2 && int64_t(row) < heightCells / 2 &&
           int64_t(column + 1) * kTilePixels <= image.width &&
           int64_t(row + 1) * kTilePixels <= image.height;
  }
};

struct FeatureType {
  static constexpr size_t kNameSize = 256;

  char name[kNameSize] = {};
  int32_t width = 0;  // sprite size in pixels
  int32_t height = 0;
  int32_t anchorX = 0;  // the sprite pixel on the feature's reference point
  int32_t anchorY = 0;
  int32_t footprintX = 0;  // cells
  int32_t footprintZ = 0;
  int32_t id = 0;  // 16-bit, unique within the map, below kFirstReservedFeatureId
  ZephTexture texture = nullptr;
  // False for the view's shared default feature texture, which is never released here.
  bool ownsTexture = false;
};

struct PlacedUnit {
  static constexpr size_t kNameSize = 256;

  char unitName[kNameSize] = {};    // object name: model file name without folder and extension
  char uniqueName[kNameSize] = {};  // empty when placed
  int32_t x = 0;                    // reference cell
  int32_t y = 0;                    // height of the reference cell when placed
  int32_t z = 0;
  int32_t player = 0;  // 0-7
  int32_t health = 100;
  int32_t armor = 100;
  int32_t weapon = 100;
  int32_t angle = 180;
  int32_t veteran = 0;
  int32_t width = 0;  // sprite size in pixels
  int32_t height = 0;
  int32_t footprintX = 0;  // cells
  int32_t footprintZ = 0;
  ZephTexture texture = nullptr;  // owned
};

struct StartPosition {
  int32_t x = 0;  // cells
  int32_t z = 0;
  int32_t player = 0;            // 1-8
  ZephTexture marker = nullptr;  // the view's marker of that player, not owned
};

struct UseOnlyEntry {
  static constexpr size_t kNameSize = 256;

  char unitName[kNameSize] = {};  // object name, as PlacedUnit::unitName
  uint8_t allowed = 1;
};

// The mission texts, in the sizes the scenario-properties dialog and the map
// information file use.
struct MissionTexts {
  static constexpr size_t kNameSize = 256;
  static constexpr size_t kDescriptionSize = 256;
  static constexpr size_t kBriefingSize = 16384;

  char name[kNameSize] = {};
  char description[kDescriptionSize] = {};
  char briefing[kBriefingSize] = {};
};
