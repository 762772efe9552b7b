// Drawing the visible part of the map through the rendering device, and the red
// marks on steep seams between blocks. Every shape is one textured quad; the device
// clips what lies outside its viewport.
#include "mapmodel/mapdata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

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

void MapData::DrawTiles(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                        int32_t clientHeight) const {
  const float zoom = m_zoom;
  // A tile's size on screen; below one pixel the visible range would divide by zero.
  const int64_t step = std::max<int64_t>(1, int64_t(float(kTilePixels) * zoom));
  const int64_t across = TilesAcross();
  const int64_t down = TilesDown();
  const int64_t firstColumn = std::clamp<int64_t>(scrollX / kTilePixels, 0, across);
  const int64_t endColumn =
      std::clamp<int64_t>(clientWidth / step + scrollX / kTilePixels + 1, 0, across);
  const int64_t firstRow = std::clamp<int64_t>(scrollY / kTilePixels, 0, down);
  const int64_t endRow =
      std::clamp<int64_t>(clientHeight / step + scrollY / kTilePixels + 1, 0, down);
  // Every row of tiles starts at the same screen columns.
  std::vector<float> lefts;
  lefts.reserve(size_t(std::max<int64_t>(0, endColumn - firstColumn)));
  for (int64_t column = firstColumn; column < endColumn; ++column)
    lefts.push_back(float(int64_t(float(column * kTilePixels - scrollX) * zoom)));
  // Neighbouring tiles that show neighbouring squares of one picture make one quad
  // when a tile is a whole number of texels per screen pixel: sampled in one piece, the
  // picture gives every pixel the texel it gives it tile by tile, and the device is
  // asked once instead of up to sixteen times.
  const bool joinsTiles = kTilePixels % step == 0;
  const TileTexture* texture = nullptr;
  float tilesAcross = 1;  // the texture's size in tiles
  float tilesDown = 1;
  int64_t heldColumns = 0;  // the tile squares it holds (see TileTexture::HoldsTile)
  int64_t heldRows = 0;
  const auto textureOf = [&](const MapTile& tile) {
    // Neighbouring tiles mostly come from one picture.
    if (!texture || texture->jpegId != tile.jpegId) {
      texture = FindTileTexture(tile.jpegId);
      if (!texture) return false;
      tilesAcross = float(texture->widthCells / 2);
      tilesDown = float(texture->heightCells / 2);
      heldColumns = std::min<int64_t>(texture->widthCells / 2, texture->image.width / kTilePixels);
      heldRows = std::min<int64_t>(texture->heightCells / 2, texture->image.height / kTilePixels);
    }
    return tile.column < heldColumns && tile.row < heldRows;
  };
  for (int64_t row = firstRow; row < endRow; ++row) {
    const float top = float(int64_t(float(row * kTilePixels - scrollY) * zoom));
    const MapTile* tiles = &m_tiles[size_t(row * across)];
    for (int64_t column = firstColumn; column < endColumn; ++column) {
      const MapTile& tile = tiles[column];
      if (!textureOf(tile)) continue;
      const float left = lefts[size_t(column - firstColumn)];
      float right = left + float(step);
      uint32_t lastColumn = tile.column;
      while (joinsTiles && column + 1 < endColumn) {
        const MapTile& next = tiles[column + 1];
        if (next.jpegId != tile.jpegId || next.row != tile.row || next.column != lastColumn + 1 ||
            lefts[size_t(column + 1 - firstColumn)] != right || !textureOf(next))
          break;
        ++column;
        ++lastColumn;
        right += float(step);
      }
      DrawQuad(texture->texture, {left, top, right, top + float(step)},
               float(tile.column) / tilesAcross, float(tile.row) / tilesDown,
               float(lastColumn + 1) / tilesAcross, float(tile.row + 1) / tilesDown);
    }
  }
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
    for (int64_t x = cells.firstX; x < cells.endX; ++x) {
      const MapCell& cell = m_cells[size_t(z * m_width + x)];
      if (cell.featureId >= kFirstReservedFeatureId) continue;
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
