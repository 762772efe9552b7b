// Writing the map as a terrain file, version 0x4000.
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/tntimage.h"
#include "platform/os/bytes.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Where each block of the file starts, in the order the blocks are written.
struct TntLayout {
  size_t heights, features, names, tileIds, tileColumns, tileRows, minimap, radar, end;
};

TntLayout LayOut(size_t cells, size_t tiles, size_t names, size_t radarBytes) {
  TntLayout at{};
  at.heights = TntImage::kHeaderSize;
  at.features = at.heights + cells;
  at.names = at.features + cells * 2;
  at.tileIds = at.names + names * TntImage::kNameRecordSize;
  at.tileColumns = at.tileIds + tiles * 4;
  at.tileRows = at.tileColumns + tiles;
  at.minimap = at.tileRows + tiles;
  at.radar = at.minimap + 8 + size_t(MapData::kMinimapSize) * MapData::kMinimapSize;
  at.end = at.radar + 8 + radarBytes;
  return at;
}

}  // namespace

bool MapData::WriteTnt(const char* path) {
  // No reader takes a map without cells back: refuse rather than write one.
  if (m_cells.empty()) return false;
  if (!BuildMinimap(m_worldName, false) || !BuildRadarImage(m_worldName)) return false;
  TakeWaterHeightFromSides();
  const std::vector<uint8_t> file = EncodeTnt();
  return QovaFileSystem::WriteFile(path, file.data(), int32_t(file.size())) == int32_t(file.size());
}

void MapData::TakeWaterHeightFromSides() {
  TdfFile sides;
  if (!sides.Load("gamedata\\sidedata.tdf", true)) return;
  const TdfNode* root = sides.GetRoot();
  for (int32_t n = 0; root && n < root->GetChildCount(); ++n) {
    char sectionName[32];
    std::snprintf(sectionName, sizeof sectionName, "SIDE%d", n);
    const TdfNode* side = root->FindChild(sectionName);
    if (!side) continue;
    char name[kNameSize] = {};
    side->GetString(name, "name", int32_t(sizeof name), "");
    if (os::equalNoCase(name, m_worldName)) {
      m_waterHeight = side->GetInt("waterheight", 0);
      return;
    }
  }
}

std::vector<uint8_t> MapData::EncodeTnt() const {
  const int32_t radarWidth = std::clamp(m_radarWidth, 0, kRadarWidth);
  const int32_t radarHeight = std::clamp(m_radarHeight, 0, kRadarHeight);
  const size_t radarBytes = size_t(radarWidth) * size_t(radarHeight);
  const TntLayout at = LayOut(m_cells.size(), m_tiles.size(), m_featureTypes.size(), radarBytes);
  std::vector<uint8_t> file(at.end);
  uint8_t* const out = file.data();

  // A cell's feature index is the position of its type in the name table. Ids below
  // the reserved range without a type are written as "no feature": kept, they would
  // name whichever feature has that position after a reload. Reserved ids stay.
  std::vector<uint16_t> positions = FeatureValueTable();
  for (size_t i = 0; i < m_featureTypes.size(); ++i)
    positions[size_t(m_featureTypes[i].id)] = uint16_t(i);
  for (size_t i = 0; i < m_cells.size(); ++i) {
    out[at.heights + i] = m_cells[i].height;
    os::storeU16le(out + at.features + 2 * i, positions[m_cells[i].featureId]);
  }
  for (size_t i = 0; i < m_featureTypes.size(); ++i) {
    uint8_t* record = out + at.names + i * TntImage::kNameRecordSize;
    os::storeU32le(record, uint32_t(i));
    // The reader takes at most 127 characters; the field is zero-filled after them.
    const size_t length =
        std::min(std::strlen(m_featureTypes[i].name), TntImage::kNameFieldSize - 1);
    std::memcpy(record + 4, m_featureTypes[i].name, length);
  }
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    os::storeU32le(out + at.tileIds + 4 * i, m_tiles[i].jpegId);
    out[at.tileColumns + i] = m_tiles[i].column;
    out[at.tileRows + i] = m_tiles[i].row;
  }
  os::storeU32le(out + at.minimap, kMinimapSize);
  os::storeU32le(out + at.minimap + 4, kMinimapSize);
  std::copy(m_minimap.begin(), m_minimap.end(), out + at.minimap + 8);
  os::storeU32le(out + at.radar, uint32_t(radarWidth));
  os::storeU32le(out + at.radar + 4, uint32_t(radarHeight));
  for (int32_t row = 0; row < radarHeight; ++row) {
    std::copy_n(m_radar.begin() + ptrdiff_t(size_t(row) * kRadarWidth), radarWidth,
                out + at.radar + 8 + size_t(row) * size_t(radarWidth));
  }

  const bool hasNames = !m_featureTypes.empty();
  const uint32_t header[] = {uint32_t(TntImage::kVersion),
                             uint32_t(m_width),
                             uint32_t(m_height),
                             uint32_t(m_waterHeight),
                             uint32_t(at.heights),
                             uint32_t(at.features),
                             hasNames ? uint32_t(at.names) : 0,
                             uint32_t(m_featureTypes.size()),
                             uint32_t(at.tileIds),
                             uint32_t(at.tileColumns),
                             uint32_t(at.tileRows),
                             uint32_t(at.minimap),
                             uint32_t(at.radar)};
  static_assert(sizeof header == TntImage::kHeaderSize);
  for (size_t i = 0; i < std::size(header); ++i) os::storeU32le(out + 4 * i, header[i]);
  return file;
}
