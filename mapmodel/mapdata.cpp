/*
 * Holds the life cycle and grid access of the edited map. The constructor sizes the minimap and
 * radar buffers once at full size, loads the model-render texture folder and makes the seam
 * texture. Clear empties the map but keeps its grids as spares, which New then reuses; Resize
 * builds new grids and copies the old ones in. Every texture goes back through ReleaseTexture,
 * which nulls the handle, so releasing twice does nothing.
 */
#include "mapmodel/mapdata.h"

#include "engine/texturebank.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/textfield.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace {

// The cell that New and Resize fill new grids with: height 0 and no feature.
constexpr MapCell kEmptyCell{0, kNoFeature, 0};
// Opaque red in ARGB 1555.
constexpr uint16_t kSeamColor = 0xFC00;

// Only the far edges are compared, because Resize keeps the grid's top-left corner in place by
// copying at offset 0, 0.
template <typename T>
bool OutsideSize(const T& placed, int32_t width, int32_t height) {
  return placed.x >= width || placed.z >= height;
}

}  // namespace

MapData::MapData(IZephDevice* device, const char* name, const char* worldName,
                 const ZephTexture playerMarkers[kPlayerCount], MapGameData* gameData)
    : m_minimap(size_t(kMinimapSize) * kMinimapSize),
      m_radar(size_t(kRadarWidth) * kRadarHeight),
      m_device(device),
      m_gameData(gameData),
      m_featurePositions(kFirstReservedFeatureId, -1) {
  CopyField(m_name, name ? name : "");
  CopyField(m_worldName, worldName ? worldName : "");
  // Without markers, the entries stay null.
  if (playerMarkers) std::copy_n(playerMarkers, kPlayerCount, m_playerMarkers);
  // The model renders that make unit and feature sprites take their textures here.
  TextureBank::LoadFolder("textures\\");
  uint16_t red[16];
  std::fill(std::begin(red), std::end(red), kSeamColor);
  // Without a device there is no seam texture; ReleaseTexture accepts a null one.
  if (m_device)
    m_seamTexture = m_device->CreateTexture(ZEPH_FORMAT_ARGB1555, 4, 4, red, 0, nullptr);
}

MapData::~MapData() {
  // Clear releases the map's textures before the texture bank is freed.
  Clear();
  TextureBank::FreeAll();
  ReleaseTexture(m_seamTexture);
}

void MapData::ReleaseTexture(ZephTexture& texture) {
  if (texture && m_device) m_device->ReleaseTexture(&texture);
  texture = nullptr;
}

void MapData::ReleaseMapTextures() {
  for (TileTexture& tile : m_tileTextures) ReleaseTexture(tile.texture);
  for (FeatureType& type : m_featureTypes) {
    // A type that does not own its texture uses the view's shared default, which is left alone.
    if (type.ownsTexture) ReleaseTexture(type.texture);
  }
  for (PlacedUnit& unit : m_units) ReleaseTexture(unit.texture);
}

void MapData::Clear() {
  m_width = 0;
  m_height = 0;
  m_zoom = 1.0f;
  m_useAllUnits = true;
  m_packageOnDisk.reset();
  // The buffers are kept only when non-empty, so a second Clear in a row does not throw away the
  // spares kept by the first.
  if (!m_cells.empty()) m_spareCells = std::exchange(m_cells, {});
  if (!m_tiles.empty()) m_spareTiles = std::exchange(m_tiles, {});
  m_mayHoldUnknownFeatureIds = false;
  m_lassoCells = {};
  m_lassoTiles = {};
  m_lassoWidth = 0;
  m_lassoHeight = 0;
  ReleaseMapTextures();
  m_tileTextures.clear();
  m_tileTexturePositions.clear();
  m_featureTypes.clear();
  IndexFeatureTypes();
  m_units.clear();
  m_startPositions.clear();
  // Use-only entries stay in the list; each one is allowed again.
  for (UseOnlyEntry& entry : m_useOnly) entry.allowed = 1;
  theScenarioScript.Clear();
  m_mission.name[0] = '\0';
  m_mission.description[0] = '\0';
  m_mission.briefing[0] = '\0';
}

bool MapData::IsValidSize(int64_t widthCells, int64_t heightCells) {
  const auto valid = [](int64_t cells) {
    // For example, 64 passes, while 63 (odd) and 4096 (above 2048) fail.
    return cells > 0 && cells % 2 == 0 && cells <= kMaxCells;
  };
  return valid(widthCells) && valid(heightCells);
}

bool MapData::New(int32_t widthCells, int32_t heightCells) {
  // A size of 16 x 16 passes IsValidSize but is refused here, because it is smaller than one unit.
  if (!IsValidSize(widthCells, heightCells) || widthCells < kCellsPerUnit ||
      heightCells < kCellsPerUnit)
    return false;
  Clear();
  // Taking the spare buffer lets assign reuse its capacity instead of allocating fresh memory.
  m_cells = std::exchange(m_spareCells, {});
  m_cells.assign(size_t(widthCells) * size_t(heightCells), kEmptyCell);
  m_tiles = std::exchange(m_spareTiles, {});
  // There is one tile per 2 x 2 cells, so 64 x 64 cells give 32 x 32 tiles.
  m_tiles.assign(size_t(widthCells / 2) * size_t(heightCells / 2), MapTile{});
  m_width = widthCells;
  m_height = heightCells;
  std::fill(m_minimap.begin(), m_minimap.end(), 0);
  std::fill(m_radar.begin(), m_radar.end(), 0);
  return true;
}

bool MapData::Resize(int32_t widthUnits, int32_t heightUnits) {
  if (widthUnits < 1 || heightUnits < 1 || widthUnits > kMaxUnits || heightUnits > kMaxUnits)
    return false;
  // For example, 3 units give 96 cells; the largest, 64 units, gives 2048, far inside int32.
  const int32_t width = widthUnits * kCellsPerUnit;
  const int32_t height = heightUnits * kCellsPerUnit;
  std::vector<MapCell> cells(size_t(width) * size_t(height), kEmptyCell);
  std::vector<MapTile> tiles(size_t(width / 2) * size_t(height / 2));
  // CopyGridArea clips, so shrinking drops the old right and bottom parts, and growing leaves
  // empty cells and default tiles there.
  CopyGridArea(CellGrid(), CellGrid().Whole(), GridSpan<MapCell>{cells.data(), width, height}, 0,
               0);
  CopyGridArea(TileGrid(), TileGrid().Whole(),
               GridSpan<MapTile>{tiles.data(), width / 2, height / 2}, 0, 0);
  // A unit whose reference cell stays inside keeps its place even when its footprint
  // now reaches past the edge.
  for (size_t i = m_units.size(); i-- > 0;) {
    if (OutsideSize(m_units[i], width, height)) RemoveUnit(i);
  }
  std::erase_if(m_startPositions,
                [&](const StartPosition& start) { return OutsideSize(start, width, height); });
  // The members are replaced only after the units and start positions have been checked against
  // the new size.
  m_cells = std::move(cells);
  m_tiles = std::move(tiles);
  m_width = width;
  m_height = height;
  return true;
}

MapCell MapData::GetCell(int32_t x, int32_t z) const {
  x = std::max(x, 0);
  z = std::max(z, 0);
  // With an empty map the width is 0, so every read gives a default cell.
  if (x >= m_width || z >= m_height) return MapCell{};
  return m_cells[size_t(z) * size_t(m_width) + size_t(x)];
}

void MapData::SetCell(int32_t x, int32_t z, const MapCell& cell) {
  // The guard comes before the clamp: on an empty map, m_width - 1 would be -1 and the index would
  // fall outside the grid.
  if (m_cells.empty()) return;
  x = std::clamp(x, 0, m_width - 1);
  z = std::clamp(z, 0, m_height - 1);
  m_cells[size_t(z) * size_t(m_width) + size_t(x)] = cell;
  // Reserved ids are not looked up; an id that names no type sets the flag that makes the next
  // drawing sweep the whole grid.
  if (cell.featureId < kFirstReservedFeatureId && !FindFeatureType(cell.featureId))
    m_mayHoldUnknownFeatureIds = true;
}

void MapData::SetTile(int32_t x, int32_t z, const MapTile& tile) {
  if (m_tiles.empty()) return;
  x = std::clamp(x, 0, TilesAcross() - 1);
  z = std::clamp(z, 0, TilesDown() - 1);
  m_tiles[size_t(z) * size_t(TilesAcross()) + size_t(x)] = tile;
}

bool MapData::DumpHeights(const char* path) const {
  std::string text;
  text.reserve(m_cells.size() * 4);
  for (int32_t z = 0; z < m_height; ++z) {
    for (int32_t x = 0; x < m_width; ++x) {
      char digits[4];
      const auto end = std::to_chars(digits, digits + sizeof digits, int(GetCell(x, z).height)).ptr;
      text.append(digits, end);
    }
    text += '\n';
  }
  // The write counts as failed when WriteFile returns a negative value.
  return QovaFileSystem::WriteFile(path, text.data(), int32_t(text.size())) >= 0;
}

void MapData::AddTileTexture(TileTexture texture) {
  // emplace keeps an existing key, so a second texture with the same JPEG id is appended, but
  // lookups keep finding the first.
  m_tileTexturePositions.emplace(texture.jpegId, m_tileTextures.size());
  m_tileTextures.push_back(std::move(texture));
}

const TileTexture* MapData::FindTileTexture(uint32_t jpegId) const {
  const auto found = m_tileTexturePositions.find(jpegId);
  return found == m_tileTexturePositions.end() ? nullptr : &m_tileTextures[found->second];
}

// A map has a scenario once any unit is placed or any rule list of the script holds an entry.
bool MapData::HasScenario() const {
  return !m_units.empty() ||
         std::any_of(theScenarioScript.rules.begin(), theScenarioScript.rules.end(),
                     [](const auto& list) { return !list.empty(); });
}
