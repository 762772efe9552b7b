#include "mapmodel/tntstream.h"

#include "mapmodel/mapdata.h"
#include "platform/os/bytes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kHeaderFields = 13;
constexpr uint64_t kPictureHeadSize = 8;

// The grids are millions of records written once each, so the loops that write them
// go eight cells or four tiles at a time where the processor allows, every record in
// whole stores. Records are little-endian in memory as in the file.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(MapCell) == 4 && sizeof(MapTile) == 8);

// Writes `count` cells from their heights and 16-bit feature indices; returns the
// largest index below the reserved range among them (-1: none).
int32_t writeCells(const uint8_t* heights, const uint8_t* indices, size_t count, MapCell* cells) {
  auto* out = reinterpret_cast<uint8_t*>(cells);
  size_t i = 0;
  int32_t largest = -1;
#if defined(__SSE2__)
  // The largest index is kept as index + 1 (0 for a reserved one) in signed lanes
  // offset by 0x8000, the order SSE2's 16-bit maximum compares in.
  const __m128i offset = _mm_set1_epi16(INT16_MIN);
  const __m128i lastOrdinary = _mm_set1_epi16(int16_t((kFirstReservedFeatureId - 1) ^ 0x8000));
  const __m128i one = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  __m128i most = offset;
  for (; i + 8 <= count; i += 8) {
    const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + 2 * i));
    const __m128i height =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(heights + i)), zero);
    // Per cell: height | low index byte << 8, then high index byte | zero byte << 8.
    const __m128i low = _mm_or_si128(height, _mm_slli_epi16(index, 8));
    const __m128i high = _mm_srli_epi16(index, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi16(low, high));
    const __m128i reserved = _mm_cmpgt_epi16(_mm_xor_si128(index, offset), lastOrdinary);
    const __m128i counted = _mm_andnot_si128(reserved, _mm_add_epi16(index, one));
    most = _mm_max_epi16(most, _mm_xor_si128(counted, offset));
  }
  alignas(16) uint16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
  for (const uint16_t lane : lanes) largest = std::max(largest, int32_t(lane ^ 0x8000) - 1);
#endif
  for (; i < count; ++i) {
    const uint16_t index = os::loadU16le(indices + 2 * i);
    const uint32_t cell = uint32_t(heights[i]) | uint32_t(index) << 8;
    std::memcpy(out + 4 * i, &cell, sizeof cell);
    if (index < kFirstReservedFeatureId) largest = std::max<int32_t>(largest, index);
  }
  return largest;
}

// Writes `count` tiles from their 32-bit ids, columns and rows.
void writeTiles(const uint8_t* ids, const uint8_t* columns, const uint8_t* rows, size_t count,
                MapTile* tiles) {
  auto* out = reinterpret_cast<uint8_t*>(tiles);
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    const __m128i id = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + 4 * i));
    int32_t fourColumns, fourRows;
    std::memcpy(&fourColumns, columns + i, 4);
    std::memcpy(&fourRows, rows + i, 4);
    // Per tile: id, then column | row << 8 | two zero bytes.
    const __m128i place = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(fourColumns), _mm_cvtsi32_si128(fourRows)), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_unpacklo_epi32(id, place));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i + 16), _mm_unpackhi_epi32(id, place));
  }
#endif
  for (; i < count; ++i) {
    const uint64_t tile =
        uint64_t(os::loadU32le(ids + 4 * i)) | uint64_t(columns[i]) << 32 | uint64_t(rows[i]) << 40;
    std::memcpy(out + 8 * i, &tile, sizeof tile);
  }
}

}  // namespace

TntStreamReader::TntStreamReader(uint64_t fileSize, std::vector<MapCell> cells,
                                 std::vector<MapTile> tiles)
    : m_fileSize(fileSize), m_cells(std::move(cells)), m_tiles(std::move(tiles)) {}

void TntStreamReader::fail() {
  m_failed = true;
  m_held = {};
  m_heights = {};
  m_tileIds = {};
  m_columns = {};
}

bool TntStreamReader::finished() const {
  return !m_failed && m_position == m_fileSize && m_width > 0 && m_next == m_plan.size();
}

bool TntStreamReader::addBlock(Block block, int64_t offset, uint64_t size) {
  const uint64_t after =
      m_plan.empty() ? TntImage::kHeaderSize : m_plan.back().offset + m_plan.back().size;
  if (offset < 0 || uint64_t(offset) < after || uint64_t(offset) > m_fileSize ||
      size > m_fileSize - uint64_t(offset))
    return false;
  m_plan.push_back({block, uint64_t(offset), size});
  return true;
}

bool TntStreamReader::plan() {
  os::ByteReader reader(m_header);
  int32_t h[kHeaderFields];
  for (int32_t& field : h) field = reader.i32le();
  if (h[0] != TntImage::kVersion || !MapData::IsValidSize(h[1], h[2]) || h[7] < 0) return false;
  m_width = h[1];
  m_height = h[2];
  m_waterHeight = h[3];
  m_nameCount = h[7];
  const uint64_t cells = uint64_t(m_width) * uint64_t(m_height);
  const uint64_t tiles = cells / 4;
  const bool laidOut =
      addBlock(Block::Heights, h[4], cells) && addBlock(Block::Features, h[5], cells * 2) &&
      (m_nameCount == 0 ||
       addBlock(Block::Names, h[6], uint64_t(m_nameCount) * TntImage::kNameRecordSize)) &&
      addBlock(Block::TileIds, h[8], tiles * 4) && addBlock(Block::TileColumns, h[9], tiles) &&
      addBlock(Block::TileRows, h[10], tiles) &&
      (h[11] == 0 || addBlock(Block::MinimapHead, h[11], kPictureHeadSize)) &&
      (h[12] == 0 || addBlock(Block::RadarHead, h[12], kPictureHeadSize));
  if (!laidOut) return false;
  // Every block fits the file, so the grids are at most a few times its size.
  m_cells.resize(cells);
  m_tiles.resize(tiles);
  m_heights.resize(cells);
  m_tileIds.resize(tiles * 4);
  m_columns.resize(tiles);
  return true;
}

bool TntStreamReader::addPicture(Block pixels, std::span<const uint8_t> head, uint64_t offset) {
  os::ByteReader reader(head);
  const int32_t width = reader.i32le();
  const int32_t height = reader.i32le();
  if (width < 0 || height < 0 || width > MapData::kRadarWidth || height > MapData::kRadarHeight)
    return false;
  // The pixels go in before the blocks after the head, which must still follow them.
  const uint64_t size = uint64_t(width) * uint64_t(height);
  const uint64_t start = offset + kPictureHeadSize;
  const auto at = m_plan.begin() + ptrdiff_t(m_next + 1);
  if (size > m_fileSize - start || (at != m_plan.end() && start + size > at->offset)) return false;
  m_plan.insert(at, {pixels, start, size});
  return true;
}

bool TntStreamReader::readBlock(const Span& span, uint64_t at, std::span<const uint8_t> bytes) {
  switch (span.block) {
    case Block::Heights: std::memcpy(m_heights.data() + at, bytes.data(), bytes.size()); break;
    case Block::Features: readFeatures(at, bytes); break;
    case Block::TileIds: std::memcpy(m_tileIds.data() + at, bytes.data(), bytes.size()); break;
    case Block::TileColumns: std::memcpy(m_columns.data() + at, bytes.data(), bytes.size()); break;
    case Block::TileRows:
      // A tile is whole once its row comes: it is written in one go, never read back.
      writeTiles(m_tileIds.data() + 4 * at, m_columns.data() + at, bytes.data(), bytes.size(),
                 m_tiles.data() + at);
      break;
    case Block::Names:
    case Block::MinimapHead:
    case Block::RadarHead:
      m_held.insert(m_held.end(), bytes.begin(), bytes.end());
      if (m_held.size() < span.size) break;
      if (span.block == Block::Names) {
        m_names = readTntFeatureNames(m_held, 0, m_nameCount);
      } else if (!addPicture(span.block == Block::MinimapHead ? Block::Minimap : Block::Radar,
                             m_held, span.offset)) {
        return false;
      }
      m_held.clear();
      break;
    case Block::Minimap:
    case Block::Radar: break;  // the map builds its own images
  }
  return true;
}

void TntStreamReader::readFeatures(uint64_t at, std::span<const uint8_t> bytes) {
  const size_t first = size_t(at / 2);
  if (at % 2 != 0) {
    // The first byte of this index ended the piece before: it waits in m_held.
    const uint8_t index[2] = {m_held[0], bytes[0]};
    storeCells(first, index);
    m_held.clear();
    bytes = bytes.subspan(1);
    storeCells(first + 1, bytes.first(bytes.size() / 2 * 2));
  } else {
    storeCells(first, bytes.first(bytes.size() / 2 * 2));
  }
  if (bytes.size() % 2 != 0) m_held.assign(1, bytes.back());
}

void TntStreamReader::storeCells(size_t first, std::span<const uint8_t> indices) {
  m_largestIndex = std::max(m_largestIndex, writeCells(m_heights.data() + first, indices.data(),
                                                       indices.size() / 2, m_cells.data() + first));
}

bool TntStreamReader::take(std::span<const uint8_t> bytes) {
  if (m_failed) return false;
  if (bytes.size() > m_fileSize - m_position) {
    fail();
    return false;
  }
  while (!bytes.empty()) {
    if (m_position < TntImage::kHeaderSize) {
      const size_t count = std::min<size_t>(bytes.size(), TntImage::kHeaderSize - m_position);
      std::memcpy(m_header + m_position, bytes.data(), count);
      m_position += count;
      bytes = bytes.subspan(count);
      if (m_position == TntImage::kHeaderSize && !plan()) {
        fail();
        return false;
      }
      continue;
    }
    // Bytes between blocks, and after the last, belong to none.
    const uint64_t end = m_next < m_plan.size() ? m_plan[m_next].offset : m_fileSize;
    if (m_position < end) {
      const size_t count = size_t(std::min<uint64_t>(bytes.size(), end - m_position));
      m_position += count;
      bytes = bytes.subspan(count);
      continue;
    }
    const Span span = m_plan[m_next];
    const size_t count =
        size_t(std::min<uint64_t>(bytes.size(), span.offset + span.size - m_position));
    if (!readBlock(span, m_position - span.offset, bytes.first(count))) {
      fail();
      return false;
    }
    m_position += count;
    bytes = bytes.subspan(count);
    if (m_position == span.offset + span.size) ++m_next;
  }
  // An empty block is read as soon as it is reached.
  while (m_position >= TntImage::kHeaderSize && m_next < m_plan.size() &&
         m_plan[m_next].size == 0 && m_plan[m_next].offset <= m_position) {
    if (!readBlock(m_plan[m_next], 0, {})) {
      fail();
      return false;
    }
    ++m_next;
  }
  return true;
}
