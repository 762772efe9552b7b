// Drawing the visible part of the map through the rendering device, and the red
// marks on steep seams between blocks. Every shape is one textured quad; the device
// clips what lies outside its viewport.
#include "mapmodel/mapdata.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
// Sprite textures are transparent where they hold 0x7C1F: the device's form of this.
constexpr uint32_t kSpriteColorKey = 0xFFFF00FF;
constexpr int64_t kCellPixels = 16;
constexpr int64_t kTilePixels = TileTexture::kTilePixels;
constexpr int64_t kMarkerPixels = 16;       // a unit's player marker
constexpr int64_t kStartMarkerPixels = 32;  // a start position's marker
// Height seams are judged between blocks of 16 x 16 cells.
constexpr int32_t kSeamBlockCells = 16;
constexpr int32_t kSeamLimit = 32;

// A tile's picture and square as one number, for runs of neighbouring squares: the
// picture's id in the low 32 bits, then the column, then the row.
uint64_t SquareKey(const MapTile& tile) {
  return uint64_t{tile.jpegId} | uint64_t{tile.column} << 32 | uint64_t{tile.row} << 40;
}
constexpr uint64_t kNextColumn = uint64_t{1} << 32;

// The first cell of row[x, end) whose feature id may name a feature type, else end.
// Most cells carry none, so four are looked at a time where the processor can.
int64_t NextFeatureCell(const MapCell* row, int64_t x, int64_t end) {
#if defined(__SSE2__)
  static_assert(sizeof(MapCell) == 4 && offsetof(MapCell, featureId) == 1);
  const __m128i reserved = _mm_set1_epi32(kFirstReservedFeatureId);
  const __m128i idMask = _mm_set1_epi32(0xFFFF);
  for (; x + 4 <= end; x += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i ids = _mm_and_si128(_mm_srli_epi32(four, 8), idMask);
    if (_mm_movemask_epi8(_mm_cmplt_epi32(ids, reserved)) != 0) break;
  }
#endif
  while (x < end && row[x].featureId >= kFirstReservedFeatureId) ++x;
  return x;
}

}  // namespace

void MapData::DrawQuad(ZephTexture texture, const ScreenQuad& quad, float u0, float v0, float u1,
                       float v1) const {
  if (!texture) return;
  const ZephVertex corners[4] = {
      {quad.left, quad.top, 0.0f, 1.0f, kOpaqueWhite, 0, u0, v0},
      {quad.right, quad.top, 0.0f, 1.0f, kOpaqueWhite, 0, u1, v0},
      {quad.right, quad.bottom, 0.0f, 1.0f, kOpaqueWhite, 0, u1, v1},
      {quad.left, quad.bottom, 0.0f, 1.0f, kOpaqueWhite, 0, u0, v1},
  };
  m_device->DrawSprite(texture, corners);
}

void MapData::Draw(int32_t scrollX, int32_t scrollY, int32_t clientWidth, int32_t clientHeight) {
  if (!m_device) return;
  m_device->SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
  m_device->SetColorKey(kSpriteColorKey);
  DrawTiles(scrollX, scrollY, clientWidth, clientHeight);
  DrawFeatures(scrollX, scrollY, clientWidth, clientHeight);
  DrawUnits(scrollX, scrollY);
  DrawStartPositions(scrollX, scrollY);
}

MapData::TilesOnScreen MapData::TilesOnScreenAt(int32_t scrollX, int32_t scrollY,
                                                int32_t clientWidth, int32_t clientHeight) const {
  const float zoom = m_zoom;
  TilesOnScreen grid;
  // A tile's size on screen; below one pixel the visible range would divide by zero.
  grid.step = std::max<int64_t>(1, int64_t(float(kTilePixels) * zoom));
  const int64_t across = TilesAcross();
  const int64_t down = TilesDown();
  grid.firstColumn = std::clamp<int64_t>(scrollX / kTilePixels, 0, across);
  grid.endColumn =
      std::clamp<int64_t>(clientWidth / grid.step + scrollX / kTilePixels + 1, 0, across);
  grid.firstRow = std::clamp<int64_t>(scrollY / kTilePixels, 0, down);
  grid.endRow = std::clamp<int64_t>(clientHeight / grid.step + scrollY / kTilePixels + 1, 0, down);
  const auto place = [zoom](int64_t first, int64_t end, int32_t scroll, std::vector<float>& out) {
    out.reserve(size_t(std::max<int64_t>(0, end - first)));
    for (int64_t i = first; i < end; ++i)
      out.push_back(float(int64_t(float(i * kTilePixels - scroll) * zoom)));
  };
  place(grid.firstColumn, grid.endColumn, scrollX, grid.lefts);
  place(grid.firstRow, grid.endRow, scrollY, grid.tops);
  return grid;
}

namespace {

// The pictures of tiles met one after another; neighbouring tiles mostly come from one.
class TilePictures {
 public:
  explicit TilePictures(const MapData& map) : m_map(map) {}

  // The picture that draws the tile, or null when there is none or it does not hold
  // the tile's square (see TileTexture::HoldsTile).
  const TileTexture* Of(const MapTile& tile) {
    if (!m_texture || m_texture->jpegId != tile.jpegId) {
      m_texture = m_map.FindTileTexture(tile.jpegId);
      if (!m_texture) return nullptr;
      m_heldColumns =
          std::min<int64_t>(m_texture->widthCells / 2, m_texture->image.width / kTilePixels);
      m_heldRows =
          std::min<int64_t>(m_texture->heightCells / 2, m_texture->image.height / kTilePixels);
    }
    return tile.column < m_heldColumns && tile.row < m_heldRows ? m_texture : nullptr;
  }
  // The columns of tile squares the last picture found holds.
  int64_t HeldColumns() const { return m_heldColumns; }

 private:
  const MapData& m_map;
  const TileTexture* m_texture = nullptr;
  int64_t m_heldColumns = 0;
  int64_t m_heldRows = 0;
};

}  // namespace

void MapData::DrawTiles(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                        int32_t clientHeight) const {
  const TilesOnScreen grid = TilesOnScreenAt(scrollX, scrollY, clientWidth, clientHeight);
  const int64_t across = TilesAcross();
  // Neighbouring tiles that show neighbouring squares of one picture make one quad
  // when a tile is a whole number of texels per screen pixel: sampled in one piece, the
  // picture gives every pixel the texel it gives it tile by tile, and the device is
  // asked once instead of up to sixteen times.
  const bool joinsTiles = kTilePixels % grid.step == 0;
  const float step = float(grid.step);
  TilePictures pictures(*this);
  for (int64_t row = grid.firstRow; row < grid.endRow; ++row) {
    const float top = grid.tops[size_t(row - grid.firstRow)];
    const MapTile* tiles = &m_tiles[size_t(row * across)];
    for (int64_t column = grid.firstColumn; column < grid.endColumn; ++column) {
      const MapTile& tile = tiles[column];
      const TileTexture* texture = pictures.Of(tile);
      if (!texture) continue;
      const float left = grid.lefts[size_t(column - grid.firstColumn)];
      float right = left + step;
      uint32_t lastColumn = tile.column;
      if (joinsTiles) {
        // The run goes on while the next tile is the next square of the same picture
        // row, one the picture holds, that starts where this one ends.
        const int64_t runEnd = std::min(
            grid.endColumn, column + std::min<int64_t>(pictures.HeldColumns(), 256) - tile.column);
        uint64_t expected = SquareKey(tile);
        while (column + 1 < runEnd) {
          expected += kNextColumn;
          if (SquareKey(tiles[column + 1]) != expected ||
              grid.lefts[size_t(column + 1 - grid.firstColumn)] != right)
            break;
          ++column;
          ++lastColumn;
          right += step;
        }
      }
      const float tilesAcross = float(texture->widthCells / 2);
      const float tilesDown = float(texture->heightCells / 2);
      DrawQuad(texture->texture, {left, top, right, top + step}, float(tile.column) / tilesAcross,
               float(tile.row) / tilesDown, float(lastColumn + 1) / tilesAcross,
               float(tile.row + 1) / tilesDown);
    }
  }
}

MapData::TileCover MapData::TilesInView(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                                        int32_t clientHeight) const {
  TileCover cover;
  if (!m_device) return cover;
  const TilesOnScreen grid = TilesOnScreenAt(scrollX, scrollY, clientWidth, clientHeight);
  cover.m_step = int32_t(grid.step);
  cover.m_targetWidth = int32_t(m_device->width());
  cover.m_targetHeight = int32_t(m_device->height());
  // Positions are whole pixels, and mostly small; a tile that does not reach the next
  // one's start leaves a gap no test here accounts for, so none is covered then.
  const auto positions = [&cover](const std::vector<float>& from, std::vector<int32_t>& to) {
    for (float position : from) {
      if (!(std::fabs(position) < float(1 << 24))) return false;
      if (!to.empty() && int64_t(position) > int64_t(to.back()) + cover.m_step) return false;
      to.push_back(int32_t(position));
    }
    return true;
  };
  if (!positions(grid.lefts, cover.m_lefts) || !positions(grid.tops, cover.m_tops)) return {};
  const size_t columns = cover.m_lefts.size();
  cover.m_gapsBefore.reserve(cover.m_tops.size() * (columns + 1));
  TilePictures pictures(*this);
  const int64_t across = TilesAcross();
  for (int64_t row = grid.firstRow; row < grid.endRow; ++row) {
    const MapTile* tiles = &m_tiles[size_t(row * across)];
    uint32_t gaps = 0;
    cover.m_gapsBefore.push_back(0);
    for (int64_t column = grid.firstColumn; column < grid.endColumn; ++column) {
      const TileTexture* texture = pictures.Of(tiles[column]);
      if (!texture || !texture->texture) ++gaps;
      cover.m_gapsBefore.push_back(gaps);
    }
  }
  return cover;
}

bool MapData::TileCover::Covers(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, m_targetWidth);
  bottom = std::min(bottom, m_targetHeight);
  if (left >= right || top >= bottom) return true;
  // The tiles that reach into [first, end) along one axis: they must span it.
  const auto span = [this](const std::vector<int32_t>& starts, int32_t first, int32_t end,
                           size_t* from, size_t* to) {
    const auto begin = std::partition_point(starts.begin(), starts.end(),
                                            [&](int32_t s) { return s + m_step <= first; });
    const auto past = std::partition_point(begin, starts.end(), [&](int32_t s) { return s < end; });
    if (begin == past || *begin > first || *(past - 1) + m_step < end) return false;
    *from = size_t(begin - starts.begin());
    *to = size_t(past - starts.begin());
    return true;
  };
  size_t firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
  if (!span(m_lefts, left, right, &firstColumn, &endColumn) ||
      !span(m_tops, top, bottom, &firstRow, &endRow))
    return false;
  const size_t stride = m_lefts.size() + 1;
  for (size_t row = firstRow; row < endRow; ++row) {
    const uint32_t* gaps = &m_gapsBefore[row * stride];
    if (gaps[endColumn] != gaps[firstColumn]) return false;
  }
  return true;
}

void MapData::ForgetUnknownFeatureIds() {
  for (MapCell& cell : m_cells) {
    if (cell.featureId < kFirstReservedFeatureId && !FindFeatureType(cell.featureId))
      cell.featureId = kNoFeature;
  }
  m_mayHoldUnknownFeatureIds = false;
}

int32_t MapData::ScreenWidth(int32_t clientWidth) const {
  return std::max(clientWidth, int32_t(m_device->width()));
}

int32_t MapData::ScreenHeight(int32_t clientHeight) const {
  return std::max(clientHeight, int32_t(m_device->height()));
}

MapData::CellRange MapData::FeatureCellsInView(int32_t scrollX, int32_t scrollY,
                                               int32_t screenWidth, int32_t screenHeight) const {
  const CellRange whole{0, m_width, 0, m_height};
  const double zoom = m_zoom;
  if (!(zoom > 0) || m_featureTypes.empty()) return whole;
  // How far a sprite reaches from its cell's corner, over every type: the anchor's
  // offset, the sprite's size and, upward, half the greatest cell height.
  int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
  for (const FeatureType& type : m_featureTypes) {
    const int64_t dx = int64_t(type.footprintX) * 8 - type.anchorX;
    const int64_t dy = int64_t(type.footprintZ) * 8 - type.anchorY;
    left = std::min(left, dx);
    right = std::max(right, dx + type.width);
    top = std::min(top, dy - 127);
    bottom = std::max(bottom, dy + type.height);
  }
  // A sprite lies wholly left of the screen once its right edge is below 0, and wholly
  // right of it once its left edge, zoomed, is at the screen's width; two cells to
  // spare either way.
  const auto range = [&](int64_t scroll, int64_t near, int64_t far, int32_t screen, int32_t cells) {
    const double first = std::floor(double(scroll - far) / double(kCellPixels)) - 2;
    const double end =
        std::ceil((double(scroll - near) + double(screen) / zoom) / double(kCellPixels)) + 2;
    return std::pair<int64_t, int64_t>{int64_t(std::clamp(first, 0.0, double(cells))),
                                       int64_t(std::clamp(end, 0.0, double(cells)))};
  };
  const auto [firstX, endX] = range(scrollX, left, right, screenWidth, m_width);
  const auto [firstZ, endZ] = range(scrollY, top, bottom, screenHeight, m_height);
  return {firstX, endX, firstZ, endZ};
}

void MapData::DrawFeatures(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                           int32_t clientHeight) {
  if (m_mayHoldUnknownFeatureIds) ForgetUnknownFeatureIds();
  const float zoom = m_zoom;
  const CellRange cells =
      FeatureCellsInView(scrollX, scrollY, ScreenWidth(clientWidth), ScreenHeight(clientHeight));
  for (int64_t z = cells.firstZ; z < cells.endZ; ++z) {
    const MapCell* row = &m_cells[size_t(z * m_width)];
    for (int64_t x = NextFeatureCell(row, cells.firstX, cells.endX); x < cells.endX;
         x = NextFeatureCell(row, x + 1, cells.endX)) {
      const MapCell& cell = row[x];
      const FeatureType* type = FindFeatureType(cell.featureId);
      if (!type || !type->texture) continue;
      // The sprite's anchor stands on the middle of the footprint, raised by half the
      // ground height.
      const int64_t px = x * kCellPixels + int64_t(type->footprintX) * 8 - type->anchorX - scrollX;
      const int64_t py = z * kCellPixels + int64_t(type->footprintZ) * 8 - type->anchorY -
                         cell.height / 2 - scrollY;
      const float right = float(px + type->width) * zoom;
      const float bottom = float(py + type->height) * zoom;
      if (right < 0 || bottom < 0) continue;
      DrawQuad(type->texture, {float(px) * zoom, float(py) * zoom, right, bottom});
    }
  }
}

void MapData::DrawUnits(int32_t scrollX, int32_t scrollY) const {
  const float zoom = m_zoom;
  for (const PlacedUnit& unit : m_units) {
    const int64_t x = int64_t(unit.x) * kCellPixels;
    const int64_t z = int64_t(unit.z) * kCellPixels;
    if (x < scrollX || z < scrollY) continue;
    const int64_t px = x - unit.width / 2 - scrollX;
    const int64_t py = z - unit.height / 2 - GetCell(unit.x, unit.z).height / 2 - scrollY;
    const float left = float(px) * zoom;
    const float top = float(py) * zoom;
    DrawQuad(unit.texture,
             {left, top, float(px + unit.width) * zoom, float(py + unit.height) * zoom});
    if (unit.player < 0 || unit.player >= kPlayerCount) continue;
    const float marker = float(kMarkerPixels) * zoom;
    DrawQuad(m_playerMarkers[unit.player], {left, top, left + marker, top + marker});
  }
}

void MapData::DrawStartPositions(int32_t scrollX, int32_t scrollY) const {
  const float zoom = m_zoom;
  for (const StartPosition& start : m_startPositions) {
    const int64_t px = int64_t(start.x) * kCellPixels - scrollX;
    const int64_t py = int64_t(start.z) * kCellPixels - scrollY;
    DrawQuad(start.marker,
             {float(px) * zoom, float(py) * zoom, float(px + kStartMarkerPixels) * zoom,
              float(py + kStartMarkerPixels) * zoom});
  }
}

void MapData::DrawHeightSeams(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                              int32_t clientHeight) const {
  if (!m_device) return;
  const int32_t screenWidth = ScreenWidth(clientWidth);
  const int32_t screenHeight = ScreenHeight(clientHeight);
  const float zoom = m_zoom;
  const int64_t blockPixels = kSeamBlockCells * kCellPixels;
  // Marks start a pixel before their block's edge; from the screen's right or bottom
  // edge on nothing of them shows.
  const auto beyond = [zoom](int64_t edge, int32_t screen) {
    return zoom > 0 && float(edge) * zoom - 1 >= float(screen);
  };
  // Below the map's last row (a map less than a block high) heights read as 0.
  const auto height = [this](int32_t x, int32_t z) {
    return z < m_height ? int32_t(m_cells[size_t(z) * size_t(m_width) + size_t(x)].height) : 0;
  };
  for (int32_t bz = 0; bz < m_height; bz += kSeamBlockCells) {
    const int64_t top = int64_t(bz) * kCellPixels - scrollY;
    if (top + blockPixels < 0) continue;
    if (beyond(top, screenHeight)) break;
    for (int32_t bx = 0; bx < m_width; bx += kSeamBlockCells) {
      const int64_t left = int64_t(bx) * kCellPixels - scrollX;
      if (left + blockPixels < 0) continue;
      if (beyond(left, screenWidth)) break;
      if (bx > 0) {
        // The mean heights of the two columns along the block's left edge.
        int32_t inside = 0;
        int32_t outside = 0;
        for (int32_t z = bz; z < bz + kSeamBlockCells; ++z) {
          inside += height(bx, z);
          outside += height(bx - 1, z);
        }
        if (std::abs(inside / kSeamBlockCells - outside / kSeamBlockCells) > kSeamLimit) {
          const float x = float(left) * zoom;
          DrawQuad(m_seamTexture,
                   {x - 1, float(top) * zoom, x + 1, float(top + blockPixels) * zoom});
        }
      }
      // Across the top edge only the block's first column is compared.
      if (bz > 0 && std::abs(height(bx, bz) - height(bx, bz - 1)) > kSeamLimit) {
        const float y = float(top) * zoom;
        DrawQuad(m_seamTexture,
                 {float(left) * zoom, y - 1, float(left + blockPixels) * zoom, y + 1});
      }
    }
  }
}
