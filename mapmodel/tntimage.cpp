/*
 * Parses a whole terrain file image held by the caller into a TntImage. Parse reads the version
 * and the 13 int32 header fields, checks the map size, then hands over to ParseCurrent for version
 * 0x4000 or ParseOlder for 0x2000 and 0x2010. Each of these first records every byte range the
 * header names in a BlockMap, which refuses a range outside the file and any overlap. Only after
 * that does it take spans and build arrays. Pictures and grid blocks are spans into the caller's
 * bytes, so LoadTnt keeps the loaded file and the image together in LoadedTnt.
 */
#include "mapmodel/tntimage.h"

#include "mapmodel/mapdata.h"
#include "platform/os/bytes.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr size_t kHeaderFields = 13;
using Header = std::array<int32_t, kHeaderFields>;

// Version 0x2000 files are only read up to their twelfth field.
constexpr uint64_t kHeaderSize2000 = 48;
constexpr size_t kPictureHeaderSize = 8;

// The byte ranges a header names. Each must lie inside the file, and none may
// overlap another or the header: every writer lays the blocks one after the other.
class BlockMap {
 public:
  // The header is recorded as the first block, so no named block may start inside it.
  BlockMap(size_t fileSize, uint64_t headerSize) : m_fileSize(fileSize) {
    m_blocks.push_back({0, headerSize});
  }

  bool Add(int64_t offset, uint64_t size) {
    // The check uses size > fileSize - offset so that a huge size cannot wrap. With fileSize 100
    // and offset 90, a size of 11 fails because 11 > 10. An offset equal to the file size passes
    // only for an empty block.
    if (offset < 0 || uint64_t(offset) > m_fileSize || size > m_fileSize - uint64_t(offset))
      return false;
    m_blocks.push_back({uint64_t(offset), size});
    return true;
  }

  // After sorting by offset, one pass over neighbours finds any overlap. A block that starts
  // exactly where the previous one ends passes. The sum cannot wrap, because Add bounded both
  // parts by the file size.
  bool Disjoint() {
    std::sort(m_blocks.begin(), m_blocks.end(),
              [](const Block& a, const Block& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < m_blocks.size(); ++i) {
      if (m_blocks[i - 1].offset + m_blocks[i - 1].size > m_blocks[i].offset) return false;
    }
    return true;
  }

 private:
  struct Block {
    uint64_t offset;
    uint64_t size;
  };
  uint64_t m_fileSize;
  std::vector<Block> m_blocks;
};

// A minimap or radar block: two int32 sizes, then height rows of width bytes. No
// picture of the format is larger than the 512 x 432 radar image.
bool AddPicture(std::span<const uint8_t> file, int64_t offset, BlockMap& blocks,
                std::optional<TntPicture>& picture) {
  os::ByteReader reader(file);
  // A negative offset is refused before it is cast to unsigned.
  if (offset < 0 || !reader.seek(uint64_t(offset))) return false;
  const int32_t width = reader.i32le();
  const int32_t height = reader.i32le();
  if (reader.failed() || width < 0 || height < 0 || width > MapData::kRadarWidth ||
      height > MapData::kRadarHeight)
    return false;
  // Both sizes are bounded by the radar's, so the product is small. Recording the 8-byte head
  // together with the pixels keeps the subspan below inside the checked range.
  const uint64_t pixelCount = uint64_t(width) * uint64_t(height);
  if (!blocks.Add(offset, kPictureHeaderSize + pixelCount)) return false;
  picture =
      TntPicture{width, height, file.subspan(size_t(offset) + kPictureHeaderSize, pixelCount)};
  return true;
}

bool AddNameTable(int64_t offset, int32_t count, BlockMap& blocks) {
  if (count < 0) return false;
  // An empty table is not recorded, so its offset goes unchecked; readTntFeatureNames then reads
  // no records.
  return count == 0 || blocks.Add(offset, uint64_t(count) * TntImage::kNameRecordSize);
}

// Version 0x4000: heights, feature indices, name table, tile ids, columns and rows,
// minimap and radar, at the offsets of header fields 4 to 12.
TntStatus ParseCurrent(TntImage& image, std::span<const uint8_t> file, const Header& h,
                       TntImage::Arrays arrays) {
  // A tile covers 2 x 2 cells. A 64 x 32 map has 2048 cells and 32 x 16 = 512 tiles; an odd width
  // or height drops the last cell column or row from the tile count.
  const size_t cellCount = size_t(image.width) * size_t(image.height);
  const size_t tileCount = size_t(image.width / 2) * size_t(image.height / 2);
  const int32_t nameCount = h[7];
  BlockMap blocks(file.size(), TntImage::kHeaderSize);
  // The && chain stops at the first failure. AddPicture may already have set a picture when
  // Disjoint fails, but Parse then resets the image.
  const bool fits = blocks.Add(h[4], cellCount) && blocks.Add(h[5], cellCount * 2) &&
                    AddNameTable(h[6], nameCount, blocks) && blocks.Add(h[8], tileCount * 4) &&
                    blocks.Add(h[9], tileCount) && blocks.Add(h[10], tileCount) &&
                    (h[11] == 0 || AddPicture(file, h[11], blocks, image.minimap)) &&
                    (h[12] == 0 || AddPicture(file, h[12], blocks, image.radar));
  if (!fits || !blocks.Disjoint()) return TntStatus::Damaged;

  image.waterHeight = h[3];
  image.featureNames = readTntFeatureNames(file, uint64_t(h[6]), nameCount);
  const auto heights = file.subspan(size_t(h[4]), cellCount);
  const auto features = file.subspan(size_t(h[5]), cellCount * 2);
  const auto ids = file.subspan(size_t(h[8]), tileCount * 4);
  const auto columns = file.subspan(size_t(h[9]), tileCount);
  const auto rows = file.subspan(size_t(h[10]), tileCount);
  image.blocks = {heights, features, ids, columns, rows};
  // With BlocksOnly, cells and tiles stay empty and the reader works from image.blocks.
  if (arrays == TntImage::Arrays::BlocksOnly) return TntStatus::Ok;
  image.cells.resize(cellCount);
  MapCell* cells = image.cells.data();
  for (size_t i = 0; i < cellCount; ++i) {
    cells[i].height = heights[i];
    cells[i].featureId = os::loadU16le(&features[2 * i]);
  }
  image.tiles.resize(tileCount);
  MapTile* tiles = image.tiles.data();
  for (size_t i = 0; i < tileCount; ++i) {
    tiles[i].jpegId = os::loadU32le(&ids[4 * i]);
    tiles[i].column = columns[i];
    tiles[i].row = rows[i];
  }
  return TntStatus::Ok;
}

// Versions 0x2000 and 0x2010: an array of 4-byte cells (height, feature index, one
// byte), the name table, and pictures flagged in the header. No tile grid.
TntStatus ParseOlder(TntImage& image, std::span<const uint8_t> file, const Header& h) {
  const size_t cellCount = size_t(image.width) * size_t(image.height);
  const int32_t nameCount = h[7];
  const bool is2000 = image.version == TntImage::kVersion2000;
  // A 0x2000 file flags its minimap in bit 0 of byte 44, the low byte of field 11. A 0x2010 file
  // uses bit 0 of field 12 for the minimap and bit 1 for the radar.
  const bool hasMinimap = is2000 ? (file[44] & 1) != 0 : (h[12] & 1) != 0;
  const bool hasRadar = !is2000 && (h[12] & 2) != 0;
  BlockMap blocks(file.size(), is2000 ? kHeaderSize2000 : TntImage::kHeaderSize);
  const bool fits = blocks.Add(h[4], cellCount * 4) && AddNameTable(h[8], nameCount, blocks) &&
                    (!hasMinimap || AddPicture(file, h[10], blocks, image.minimap)) &&
                    (!hasRadar || AddPicture(file, h[11], blocks, image.radar));
  if (!fits || !blocks.Disjoint()) return TntStatus::Damaged;

  image.waterHeight = h[9];
  image.featureNames = readTntFeatureNames(file, uint64_t(h[8]), nameCount);
  const auto cells = file.subspan(size_t(h[4]), cellCount * 4);
  image.cells.reserve(cellCount);
  for (size_t i = 0; i < cellCount; ++i)
    image.cells.push_back(
        MapCell{cells[4 * i], uint16_t(cells[4 * i + 1] | cells[4 * i + 2] << 8), 0});
  return TntStatus::Ok;
}

}  // namespace

std::vector<TntFeatureName> readTntFeatureNames(std::span<const uint8_t> file, uint64_t offset,
                                                int32_t count) {
  std::vector<TntFeatureName> names(static_cast<size_t>(count));
  os::ByteReader reader(file);
  reader.seek(offset);
  for (TntFeatureName& record : names) {
    record.index = reader.i32le();
    // A record is a 4-byte index plus the 128-byte name field, which makes kNameRecordSize 132.
    record.name = reader.fixedString(TntImage::kNameFieldSize);
    // A name field without a terminator holds 127 characters and a stray byte.
    if (record.name.size() >= TntImage::kNameFieldSize)
      record.name.resize(TntImage::kNameFieldSize - 1);
  }
  return names;
}

std::vector<uint16_t> FeatureValueTable() {
  // Values from kFirstReservedFeatureId up to kNoFeature map to themselves. The loop counter is
  // uint32_t, so the test value <= kNoFeature can become false even at the top of the 16-bit
  // range.
  std::vector<uint16_t> table(size_t(kNoFeature) + 1, kNoFeature);
  for (uint32_t value = kFirstReservedFeatureId; value <= kNoFeature; ++value)
    table[value] = uint16_t(value);
  return table;
}

std::string TntFaultText(TntStatus status, const TntImage& image) {
  char version[16];
  // Eight hex digits, for example 0x00002010, fit the 16-byte buffer.
  std::snprintf(version, sizeof version, "0x%08x", uint32_t(image.version));
  switch (status) {
    case TntStatus::Ok:
      // Ok alone is not enough: an older version parses but holds no grid, so it still gets a
      // fault text.
      if (image.HasTerrainGrid()) return {};
      return std::string("holds no terrain grid (version ") + version + ")";
    case TntStatus::UnknownVersion:
      return std::string("is of an unknown version (") + version + ")";
    case TntStatus::Damaged: return "is damaged";
    case TntStatus::Missing: return "is missing or empty";
  }
  return {};
}

void TntImage::FreeBuffers() {
  // Assigning {} releases the storage as well as the elements. The pictures are left alone, since
  // they are spans into the file.
  tiles = {};
  cells = {};
  featureNames = {};
  blocks = {};
}

TntStatus TntImage::Parse(std::span<const uint8_t> file, Arrays arrays) {
  *this = TntImage{};
  os::ByteReader reader(file);
  version = reader.i32le();
  if (reader.failed()) return TntStatus::Damaged;
  if (version != kVersion && version != kVersion2000 && version != kVersion2010)
    return TntStatus::UnknownVersion;
  // Even 0x2000 files must hold all 52 header bytes, since all 12 remaining fields are read.
  if (!reader.has(kHeaderSize - 4)) return TntStatus::Damaged;
  Header header{version};
  for (size_t i = 1; i < kHeaderFields; ++i) header[i] = reader.i32le();
  if (!MapData::IsValidSize(header[1], header[2])) return TntStatus::Damaged;
  width = header[1];
  height = header[2];

  const TntStatus status = version == kVersion ? ParseCurrent(*this, file, header, arrays)
                                               : ParseOlder(*this, file, header);
  if (status != TntStatus::Ok) {
    // Only the version is kept, so that TntFaultText can name it.
    const int32_t kept = version;
    *this = TntImage{};
    version = kept;
  }
  return status;
}

LoadedTnt LoadTnt(const char* path, QovaBundle* from, TntImage::Arrays arrays) {
  LoadedTnt loaded;
  // If the load fails, the status stays Missing, the default.
  std::optional<MapFileImage> file = LoadMapFile(path, from);
  if (!file) return loaded;
  loaded.file = std::move(*file);
  loaded.status = loaded.image.Parse(loaded.file.Span(), arrays);
  return loaded;
}
