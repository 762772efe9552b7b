// Writing the map as a terrain file, version 0x4000.
#include "gamefs/tdffile.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/tntimage.h"
#include "platform/os/bytes.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

// Where each block of the file starts, in the order the blocks are written.
struct TntLayout {
  size_t heights, features, names, tileIds, tileColumns, tileRows, minimap, radar;
};

TntLayout LayOut(size_t cells, size_t tiles, size_t names) {
  TntLayout at{};
  at.heights = TntImage::kHeaderSize;
  at.features = at.heights + cells;
  at.names = at.features + cells * 2;
  at.tileIds = at.names + names * TntImage::kNameRecordSize;
  at.tileColumns = at.tileIds + tiles * 4;
  at.tileRows = at.tileColumns + tiles;
  at.minimap = at.tileRows + tiles;
  at.radar = at.minimap + 8 + size_t(MapData::kMinimapSize) * MapData::kMinimapSize;
  return at;
}

// Records gathered in one bounded buffer and handed on a buffer at a time, so a
// terrain file is never built whole in memory (the largest is about 19 MB).
class BufferedWriter {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;

  explicit BufferedWriter(const std::function<bool(std::span<const uint8_t>)>& write)
      : m_write(write), m_buffer(kBufferSize) {}

  // Writes `count` records of Size bytes, record i filled by fill(destination, i).
  template <size_t Size, typename Fill>
  void Records(size_t count, Fill fill) {
    static_assert(Size <= kBufferSize);
    for (size_t i = 0; i < count;) {
      if (m_used + Size > m_buffer.size()) Flush();
      const size_t batch = std::min(count - i, (m_buffer.size() - m_used) / Size);
      uint8_t* to = m_buffer.data() + m_used;
      for (size_t end = i + batch; i < end; ++i, to += Size) fill(to, i);
      m_used += batch * Size;
    }
  }

  // True when every byte was written.
  bool Finish() {
    Flush();
    return m_ok;
  }

 private:
  void Flush() {
    m_ok = m_ok && (m_used == 0 || m_write({m_buffer.data(), m_used}));
    m_used = 0;
  }

  const std::function<bool(std::span<const uint8_t>)>& m_write;
  std::vector<uint8_t> m_buffer;
  size_t m_used = 0;
  bool m_ok = true;
};

}  // namespace

bool MapData::prepareTnt() {
  // No reader takes a map without cells back: refuse rather than write one.
  if (m_cells.empty()) return false;
  if (!BuildMinimap(m_worldName, false) || !BuildRadarImage(m_worldName)) return false;
  TakeWaterHeightFromSides();
  return true;
}

bool MapData::WriteTnt(const char* path) {
  if (!prepareTnt()) return false;
  os::ReplacingFile file;
  return file.open(path) &&
         streamTnt([&file](std::span<const uint8_t> bytes) { return file.write(bytes); }) &&
         file.commit();
}

bool MapData::writeTntMember(const char* path) {
  if (!prepareTnt() || !path || !*path) return false;
  // Whatever stands at the path (a file of an earlier save, or a link someone placed
  // there) is removed first, never followed; a new name only.
  os::removeFile(path);
  os::File file;
  if (!file.open(path, os::OpenMode::CreateNew)) return false;
  const bool written =
      streamTnt([&file](std::span<const uint8_t> bytes) { return file.write(bytes); });
  return file.close() && written;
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

bool MapData::streamTnt(const std::function<bool(std::span<const uint8_t>)>& write) const {
  const int32_t radarWidth = std::clamp(m_radarWidth, 0, kRadarWidth);
  const int32_t radarHeight = std::clamp(m_radarHeight, 0, kRadarHeight);
  const TntLayout at = LayOut(m_cells.size(), m_tiles.size(), m_featureTypes.size());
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
  BufferedWriter out(write);
  out.Records<4>(std::size(header), [&](uint8_t* to, size_t i) { os::storeU32le(to, header[i]); });

  // A cell's feature index is the position of its type in the name table. Ids below
  // the reserved range without a type are written as "no feature": kept, they would
  // name whichever feature has that position after a reload. Reserved ids stay.
  std::vector<uint16_t> positions = FeatureValueTable();
  for (size_t i = 0; i < m_featureTypes.size(); ++i)
    positions[size_t(m_featureTypes[i].id)] = uint16_t(i);
  out.Records<1>(m_cells.size(), [&](uint8_t* to, size_t i) { *to = m_cells[i].height; });
  out.Records<2>(m_cells.size(), [&](uint8_t* to, size_t i) {
    os::storeU16le(to, positions[m_cells[i].featureId]);
  });
  out.Records<TntImage::kNameRecordSize>(m_featureTypes.size(), [&](uint8_t* to, size_t i) {
    std::memset(to, 0, TntImage::kNameRecordSize);
    os::storeU32le(to, uint32_t(i));
    // The reader takes at most 127 characters; the field is zero-filled after them.
    const size_t length =
        std::min(std::strlen(m_featureTypes[i].name), TntImage::kNameFieldSize - 1);
    std::memcpy(to + 4, m_featureTypes[i].name, length);
  });
  out.Records<4>(m_tiles.size(),
                 [&](uint8_t* to, size_t i) { os::storeU32le(to, m_tiles[i].jpegId); });
  out.Records<1>(m_tiles.size(), [&](uint8_t* to, size_t i) { *to = m_tiles[i].column; });
  out.Records<1>(m_tiles.size(), [&](uint8_t* to, size_t i) { *to = m_tiles[i].row; });

  const uint32_t minimapSize[] = {uint32_t(kMinimapSize), uint32_t(kMinimapSize)};
  out.Records<4>(2, [&](uint8_t* to, size_t i) { os::storeU32le(to, minimapSize[i]); });
  out.Records<1>(m_minimap.size(), [&](uint8_t* to, size_t i) { *to = m_minimap[i]; });
  // The radar block holds the top-left corner of the image that got colours.
  const uint32_t radarSize[] = {uint32_t(radarWidth), uint32_t(radarHeight)};
  out.Records<4>(2, [&](uint8_t* to, size_t i) { os::storeU32le(to, radarSize[i]); });
  for (int32_t row = 0; row < radarHeight; ++row) {
    const uint8_t* pixels = m_radar.data() + size_t(row) * kRadarWidth;
    out.Records<1>(size_t(radarWidth), [pixels](uint8_t* to, size_t i) { *to = pixels[i]; });
  }
  return out.Finish();
}
