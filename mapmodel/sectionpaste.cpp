// Painting terrain: map sections pasted from the catalogue and the land lasso, a
// rectangle of the map copied and pasted elsewhere. Both copy cells and terrain
// tiles into the map, clipped to it.
#include "mapmodel/mapdata.h"
#include "mapmodel/tntimage.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kBlockCells = MapData::kBlockCells;
constexpr int32_t kBlockTiles = kBlockCells / 2;

// Whether the image holds the grids its size promises. Parse builds them so; the
// paste does not rely on how an image was put together beyond that.
bool holdsItsGrids(const TntImage& section) {
  if (section.width <= 0 || section.height <= 0 || section.tiles.empty()) return false;
  const uint64_t cells = uint64_t(section.width) * uint64_t(section.height);
  const uint64_t tiles = uint64_t(section.width / 2) * uint64_t(section.height / 2);
  return section.cells.size() >= cells && section.tiles.size() >= tiles;
}

// The name records whose index some pasted cell holds, ordered by the first such cell
// (row-major) and, for one index, by the table: the paste makes feature types in the
// order it meets them, and only for the features it pastes. Reserved values are never
// feature types, so records naming them are left out.
std::vector<TntFeatureName> namesInUse(const TntImage& section, const GridArea& used) {
  if (section.featureNames.empty()) return {};
  // Named index -> how many named indices the scan met before it; -1 until met.
  std::unordered_map<int32_t, int32_t> firstUse;
  for (const TntFeatureName& record : section.featureNames) {
    if (record.index >= 0 && record.index < kFirstReservedFeatureId)
      firstUse.emplace(record.index, -1);
  }
  int32_t met = 0;
  for (int64_t r = used.top; r < used.bottom; ++r) {
    const MapCell* row = section.cells.data() + size_t(r) * size_t(section.width);
    for (int64_t c = used.left; c < used.right; ++c) {
      if (row[c].featureId >= kFirstReservedFeatureId) continue;
      const auto named = firstUse.find(row[c].featureId);
      if (named != firstUse.end() && named->second < 0) named->second = met++;
    }
  }
  std::vector<TntFeatureName> names;
  for (const TntFeatureName& record : section.featureNames) {
    const auto named = firstUse.find(record.index);
    if (named != firstUse.end() && named->second >= 0) names.push_back(record);
  }
  std::stable_sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
    return firstUse.at(a.index) < firstUse.at(b.index);
  });
  return names;
}

}  // namespace

bool MapData::PasteSection(const TntImage* section, int32_t x, int32_t z, int32_t heightOffset) {
  if (!section || !holdsItsGrids(*section) || m_cells.empty() || x >= m_width || z >= m_height)
    return false;
  AddSectionTexture(*section);
  // The section's cells that land on the map.
  const GridArea used{std::max(int64_t(0), -int64_t(x)), std::max(int64_t(0), -int64_t(z)),
                      std::min(int64_t(section->width), int64_t(m_width) - x),
                      std::min(int64_t(section->height), int64_t(m_height) - z)};
  if (used.Empty()) return true;

  // File index -> map id, the first record of an index winning. Reserved values stay;
  // cells whose index no record names get no feature, as in a terrain file read whole.
  std::unordered_map<int32_t, uint16_t> mapIds;
  for (const FeatureRemap& remap : MatchFeatureNames(namesInUse(*section, used)))
    mapIds.emplace(remap.fileIndex, uint16_t(remap.mapId));
  const auto mapId = [&](uint16_t index) {
    if (index >= kFirstReservedFeatureId) return index;
    const auto found = mapIds.find(index);
    return found == mapIds.end() ? kNoFeature : found->second;
  };
  const uint8_t lift = uint8_t(heightOffset);
  const GridSpan<const MapCell> cells{section->cells.data(), section->width, section->height};
  CopyGridArea(cells, used, CellGrid(), x, z, [&](const MapCell& cell) {
    return MapCell{uint8_t(cell.height + lift), mapId(cell.featureId), 0};
  });
  // The tiles under the used cells, coordinates halved toward zero as the cells'.
  const GridSpan<const MapTile> tiles{section->tiles.data(), section->width / 2,
                                      section->height / 2};
  CopyGridArea(tiles, {used.left / 2, used.top / 2, used.right / 2, used.bottom / 2}, TileGrid(),
               x / 2, z / 2);
  return true;
}

void MapData::CopyLasso(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_lassoCells = {};
  m_lassoTiles = {};
  m_lassoWidth = 0;
  m_lassoHeight = 0;
  if (m_cells.empty()) return;
  // The view keeps the corners inside the map; the copy never reads outside it.
  const int32_t lastColumn = (m_width - 1) / kBlockCells;
  const int32_t lastRow = (m_height - 1) / kBlockCells;
  left = std::clamp(left, 0, lastColumn);
  right = std::clamp(right, 0, lastColumn);
  top = std::clamp(top, 0, lastRow);
  bottom = std::clamp(bottom, 0, lastRow);
  if (left > right || top > bottom) return;

  // Map sizes are even, so the copy's are, and its cells cover whole tiles.
  const GridArea area{int64_t(left) * kBlockCells, int64_t(top) * kBlockCells,
                      std::min(int64_t(right + 1) * kBlockCells, int64_t(m_width)),
                      std::min(int64_t(bottom + 1) * kBlockCells, int64_t(m_height))};
  m_lassoWidth = int32_t(area.right - area.left);
  m_lassoHeight = int32_t(area.bottom - area.top);
  m_lassoCells.resize(size_t(m_lassoWidth) * size_t(m_lassoHeight));
  CopyGridArea(CellGrid(), area,
               GridSpan<MapCell>{m_lassoCells.data(), m_lassoWidth, m_lassoHeight}, -area.left,
               -area.top);
  m_lassoTiles.resize(size_t(m_lassoWidth / 2) * size_t(m_lassoHeight / 2));
  CopyGridArea(TileGrid(), {area.left / 2, area.top / 2, area.right / 2, area.bottom / 2},
               GridSpan<MapTile>{m_lassoTiles.data(), m_lassoWidth / 2, m_lassoHeight / 2},
               -area.left / 2, -area.top / 2);
}

void MapData::PasteLasso(int32_t bx, int32_t bz) {
  if (m_lassoCells.empty()) return;
  // The copy may name a feature type removed since it was taken.
  m_mayHoldUnknownFeatureIds = true;
  const GridSpan<const MapCell> cells{m_lassoCells.data(), m_lassoWidth, m_lassoHeight};
  CopyGridArea(cells, cells.Whole(), CellGrid(), int64_t(bx) * kBlockCells,
               int64_t(bz) * kBlockCells);
  const GridSpan<const MapTile> tiles{m_lassoTiles.data(), m_lassoWidth / 2, m_lassoHeight / 2};
  CopyGridArea(tiles, tiles.Whole(), TileGrid(), int64_t(bx) * kBlockTiles,
               int64_t(bz) * kBlockTiles);
}
