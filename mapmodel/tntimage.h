#pragma once
// A terrain file (".tnt") parsed in memory: the map reader, section paste, the
// catalogue preview and the section thumbnails all read terrain files through this
// one parse. Terrain files come from other users' packages and from the game data,
// so the whole header is checked against the bytes present before anything is built.
//
// Layout of the current version 0x4000 (little-endian; offsets from the file start):
// a 52-byte header of 13 int32 fields (version, width and height in cells, water
// height, offsets of the heights, feature indices and feature-name table, number of
// name records, offsets of tile ids, tile columns and tile rows, offsets of the
// minimap and radar blocks), then the blocks in that order.
#include "mapmodel/mapfileio.h"
#include "mapmodel/maprecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class TntStatus {
  Ok,
  // Not one of the three versions the editor knows.
  UnknownVersion,
  // A known version whose header does not fit the file.
  Damaged,
  // The file cannot be loaded, or holds no bytes.
  Missing,
};

// One record of the feature-name table: the index that the cells' feature indices
// refer to, and the feature's name.
struct TntFeatureName {
  int32_t index = 0;
  std::string name;  // at most 127 characters
};

// A picture of palette indices stored in the file: rows of width bytes. For the
// radar the two sizes are the largest column and row index that got a colour.
struct TntPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::span<const uint8_t> pixels;  // inside the file image
};

// A feature of a terrain file or section matched to a feature type of the map.
struct FeatureRemap {
  int32_t fileIndex = 0;
  int32_t mapId = 0;  // 16-bit feature id
  char name[FeatureType::kNameSize] = {};
};

// The `count` records of a feature-name table at that offset (checked by the caller to
// lie in the file).
std::vector<TntFeatureName> readTntFeatureNames(std::span<const uint8_t> file, uint64_t offset,
                                                int32_t count);

// A lookup over every 16-bit feature value of a terrain file's cells: reserved values
// map to themselves, every other value to "no feature" until the caller fills it in.
std::vector<uint16_t> FeatureValueTable();

struct TntImage {
  static constexpr int32_t kVersion = 0x4000;
  // Older versions: only their minimap (and radar) is of use.
  static constexpr int32_t kVersion2000 = 0x2000;
  static constexpr int32_t kVersion2010 = 0x2010;
  static constexpr size_t kHeaderSize = 52;
  static constexpr size_t kNameRecordSize = 132;
  static constexpr size_t kNameFieldSize = 128;

  int32_t version = 0;
  int32_t width = 0;  // cells
  int32_t height = 0;
  int32_t waterHeight = 0;
  std::vector<TntFeatureName> featureNames;  // in table order
  std::vector<MapTile> tiles;                // (width / 2) x (height / 2); version 0x4000 only
  std::vector<MapCell> cells;                // width x height; feature ids are file indices
  std::optional<TntPicture> minimap;
  std::optional<TntPicture> radar;
  // The current version's grid blocks inside the file image, each checked to lie in
  // the file: heights (a byte a cell), feature indices (16-bit little-endian a cell),
  // tile ids (32-bit little-endian a tile), tile columns and rows (a byte a tile).
  struct GridBlocks {
    std::span<const uint8_t> heights, features, tileIds, tileColumns, tileRows;
  } blocks;

  // How much of the grids Parse builds: the cell and tile arrays, or only their blocks
  // for a reader that fills arrays of its own straight from the file.
  enum class Arrays { Build, BlocksOnly };

  // Fills the image from a whole file held by the caller, who keeps it while the
  // pictures and blocks are used. On any status but Ok the image holds no buffers.
  TntStatus Parse(std::span<const uint8_t> file, Arrays arrays = Arrays::Build);
  // Frees the built arrays (tiles, cells, names).
  void FreeBuffers();
  // Only the current version carries the tile grid that the map and a paste need;
  // older files are good for their minimap alone.
  bool HasTerrainGrid() const { return !blocks.tileIds.empty(); }
};

// What keeps a terrain file from being used, as the end of a sentence whose subject
// is the file: "is damaged", "is of an unknown version (0x00003000)", "holds no
// terrain grid (version 0x00002010)". Empty for a usable file.
std::string TntFaultText(TntStatus status, const TntImage& image);

class QovaBundle;

// A terrain file loaded whole and parsed; the image's pictures lie in `file`. Without
// status Ok the image holds no buffers, only the version the file names.
struct LoadedTnt {
  TntStatus status = TntStatus::Missing;
  MapFileImage file;
  TntImage image;

  bool Ok() const { return status == TntStatus::Ok; }
};

// Loads and parses the terrain file (through the file system's search, or out of that
// one mounted package only). Terrain files come from other users and the game data:
// whatever is wrong with one is a status for the caller to report, never the end of
// the program.
LoadedTnt LoadTnt(const char* path, QovaBundle* from = nullptr,
                  TntImage::Arrays arrays = TntImage::Arrays::Build);
