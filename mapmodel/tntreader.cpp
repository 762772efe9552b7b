// Reading a terrain file into the map.
#include "mapmodel/mapdata.h"
#include "mapmodel/terrainimage.h"
#include "mapmodel/textfield.h"
#include "mapmodel/tntimage.h"

#include <unordered_set>

bool MapData::ReadTnt(const char* path, QovaBundle* from) {
  LoadedTnt loaded = LoadTnt(path, from);
  // Older versions carry no tile grid; only their minimap is of use elsewhere.
  if (!loaded.Ok() || !loaded.image.HasTerrainGrid()) return false;
  TntImage& image = loaded.image;

  m_width = image.width;
  m_height = image.height;
  m_waterHeight = image.waterHeight;
  const std::vector<uint16_t> mapIds = RemapFeatures(image.featureNames);
  m_cells = std::move(image.cells);
  for (MapCell& cell : m_cells) cell.featureId = mapIds[cell.featureId];
  m_mayHoldUnknownFeatureIds = false;  // every id is now a type's, "no feature" or reserved
  m_tiles = std::move(image.tiles);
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
