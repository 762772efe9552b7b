// Reading a terrain file into the map.
#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapfileio.h"
#include "mapmodel/terrainimage.h"
#include "mapmodel/textfield.h"
#include "mapmodel/tntimage.h"
#include "mapmodel/tntstream.h"
#include "platform/os/bytes.h"

#include <unordered_set>
#include <utility>

namespace {

// What a package's terrain member unpacks into at a time: the piece stays in the
// processor's cache while the reader takes it apart.
constexpr size_t kTerrainPiece = 128 * 1024;

}  // namespace

bool MapData::ReadTnt(const char* path, QovaBundle* from) {
  return (from && readTntInPieces(path, from)) || readWholeTnt(path, from);
}

bool MapData::readTntInPieces(const char* path, QovaBundle* from) {
  QovaFile* file = OpenMapFile(path, from);
  const int32_t size = QovaFileSystem::GetLength(file);
  QovaFileSystem::Close(file);
  if (size <= 0) return false;
  TntStreamReader reader(uint64_t(size), std::exchange(m_spareCells, {}),
                         std::exchange(m_spareTiles, {}));
  const bool read = QovaFileSystem::readFromBundleInPieces(
                        from, path, kTerrainPiece,
                        [&reader](std::span<const uint8_t> piece) { return reader.take(piece); }) &&
                    reader.finished();
  if (!read) {
    // Read whole instead; the grids' memory serves that read.
    m_spareCells = reader.takeCells();
    m_spareTiles = reader.takeTiles();
    return false;
  }
  m_width = reader.width();
  m_height = reader.height();
  m_waterHeight = reader.waterHeight();
  m_cells = reader.takeCells();
  m_tiles = reader.takeTiles();
  // A map cleared before reading gives the file's feature types the ids 0, 1, 2 ...
  // in table order, which are their indices: then the cells need no second pass.
  const std::vector<uint16_t> mapIds = RemapFeatures(reader.featureNames());
  bool sameIds = true;
  for (int32_t index = 0; sameIds && index <= reader.largestFeatureIndex(); ++index)
    sameIds = mapIds[size_t(index)] == index;
  if (!sameIds) {
    for (MapCell& cell : m_cells) cell.featureId = mapIds[cell.featureId];
  }
  m_mayHoldUnknownFeatureIds = false;  // every id is now a type's, "no feature" or reserved
  LoadTileTextures();
  return true;
}

bool MapData::readWholeTnt(const char* path, QovaBundle* from) {
  const LoadedTnt loaded = LoadTnt(path, from, TntImage::Arrays::BlocksOnly);
  // Older versions carry no tile grid; only their minimap is of use elsewhere.
  if (!loaded.Ok() || !loaded.image.HasTerrainGrid()) return false;
  const TntImage& image = loaded.image;

  m_width = image.width;
  m_height = image.height;
  m_waterHeight = image.waterHeight;
  // The grids are read straight from the file's blocks into the map's own arrays (those
  // of the map cleared before, where they are of this size), each cell's feature index
  // turned into the map's feature id on the way.
  const std::vector<uint16_t> mapIds = RemapFeatures(image.featureNames);
  const TntImage::GridBlocks& blocks = image.blocks;
  m_cells = std::exchange(m_spareCells, {});
  m_cells.resize(blocks.heights.size());
  for (size_t i = 0; i < m_cells.size(); ++i) {
    const uint16_t index = uint16_t(blocks.features[2 * i] | blocks.features[2 * i + 1] << 8);
    m_cells[i] = MapCell{blocks.heights[i], mapIds[index], 0};
  }
  m_mayHoldUnknownFeatureIds = false;  // every id is now a type's, "no feature" or reserved
  m_tiles = std::exchange(m_spareTiles, {});
  m_tiles.resize(blocks.tileColumns.size());
  for (size_t i = 0; i < m_tiles.size(); ++i)
    m_tiles[i] = MapTile{
        os::loadU32le(&blocks.tileIds[4 * i]), blocks.tileColumns[i], blocks.tileRows[i], {}};
  LoadTileTextures();
  return true;
}

std::vector<FeatureRemap> MapData::MatchFeatureNames(std::span<const TntFeatureName> names) {
  // Every name gets its map id in the order given, so feature types are made in the
  // order the file lists them.
  std::vector<FeatureRemap> remaps(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    remaps[i].fileIndex = names[i].index;
    remaps[i].mapId = FindOrLoadFeatureType(names[i].name);
    CopyField(remaps[i].name, names[i].name);
  }
  return remaps;
}

std::vector<uint16_t> MapData::RemapFeatures(std::span<const TntFeatureName> names) {
  const std::vector<FeatureRemap> remaps = MatchFeatureNames(names);
  // The first record of an index wins. An index no record names, like one whose
  // name found no id, becomes "no feature"; reserved values stay as they are.
  std::vector<uint16_t> mapIds = FeatureValueTable();
  for (auto remap = remaps.rbegin(); remap != remaps.rend(); ++remap) {
    if (remap->fileIndex >= 0 && remap->fileIndex < kFirstReservedFeatureId)
      mapIds[size_t(remap->fileIndex)] = uint16_t(remap->mapId);
  }
  return mapIds;
}

std::optional<TileTexture> MapData::MakeTileTexture(uint32_t jpegId) {
  std::optional<TerrainImage> image = LoadTerrainImage(jpegId);
  if (!image) return std::nullopt;
  ZephTexture texture = CreateTerrainTexture(*image);
  if (!texture) return std::nullopt;
  return TileTexture{image->width,       image->height, jpegId,           image->width / 16,
                     image->height / 16, texture,       std::move(*image)};
}

void MapData::LoadTileTextures() {
  // Only pictures the file system lists are loaded, and a broken one is tried once,
  // however many tiles name it: a map may name a million pictures.
  const std::unordered_set<uint32_t> present = ListTerrainImages();
  std::unordered_set<uint32_t> unusable;
  uint32_t previous = 0;
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    const MapTile& tile = m_tiles[i];
    // Neighbouring tiles mostly come from one picture.
    if (i > 0 && tile.jpegId == previous) continue;
    previous = tile.jpegId;
    if (FindTileTexture(tile.jpegId) || !present.contains(tile.jpegId) ||
        unusable.contains(tile.jpegId))
      continue;
    if (std::optional<TileTexture> texture = MakeTileTexture(tile.jpegId))
      AddTileTexture(std::move(*texture));
    else
      unusable.insert(tile.jpegId);
  }
}
