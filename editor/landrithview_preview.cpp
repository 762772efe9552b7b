// What follows the mouse over the map view: the catalogue's chosen item where a press
// would place it, red where it may not go, and for a map section the marks that show
// whether its borders meet the map's heights around it.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/mapviewplaces.h"
#include "editor/mapviewquads.h"
#include "editor/sectionpreview.h"

#include <algorithm>
#include <cstdlib>
#include <span>

using mapview::CurrentScroll;
using mapview::DrawQuad;
using mapview::kBlockPixels;
using mapview::kCellPixels;
using mapview::Trunc;
using mapview::ViewScroll;

namespace {

constexpr int32_t kBlockCells = 16;     // a seam mark covers one block's cells
constexpr int32_t kSeamTolerance = 32;  // largest mean height step that still fits

// A client point snapped down to a step of map pixels (16 for cells, 256 for blocks):
// the zoomed map pixel of the step's top-left and the step's index.
struct Snapped {
  int32_t zoomed = 0;
  int32_t index = 0;
};

Snapped SnapToStep(int32_t client, int32_t scroll, float zoom, int32_t step) {
  return {mapview::SnappedPosition(client, scroll, zoom, step),
          mapview::SnappedIndex(client, scroll, zoom, step)};
}

// One side of a section against the map row or column beside it: the heights along
// the section's edge and, at the same places, the map's heights one cell outside.
struct SectionSide {
  std::span<const uint8_t> edge;
  bool vertical = false;
  int32_t firstCellX = 0;  // the section's first cell on that side
  int32_t firstCellZ = 0;
  int32_t outsideX = 0;  // the step from the edge to the map cell beside it
  int32_t outsideZ = 0;
};

// Whether the mean heights of a segment differ by less than the tolerance.
bool SegmentMatches(const MapData& map, const SectionSide& side, int32_t first, int32_t count) {
  int32_t sectionSum = 0;
  int32_t mapSum = 0;
  int32_t cells = 0;
  for (int32_t k = first; k < first + count; ++k) {
    const int32_t x = side.firstCellX + (side.vertical ? 0 : k);
    const int32_t z = side.firstCellZ + (side.vertical ? k : 0);
    if (x < 0 || z < 0 || x >= map.Width() || z >= map.Height()) continue;
    sectionSum += side.edge[size_t(k)];
    mapSum += map.GetCell(x + side.outsideX, z + side.outsideZ).height;
    ++cells;
  }
  if (cells == 0) return true;
  return std::abs(sectionSum / cells - mapSum / cells) < kSeamTolerance;
}

}  // namespace

// What the catalogue's caret item would put on the map, under the mouse.
void CLandrithView::DrawCursorPreview() {
  CPoint mouse;
  CRect window;
  GetWindowRect(&window);
  if (m_mouseGone || !GetCursorPos(&mouse) || !window.PtInRect(mouse)) return;
  ScreenToClient(&mouse);
  const CatalogItem item = CaretCatalogItem();
  if (item == kNoCatalogItem) return;
  ItemCatalog& catalog = g_pItemView->Catalog();

  const ViewScroll scroll = CurrentScroll(*this);
  const Snapped cellX = SnapToStep(mouse.x, scroll.x, scroll.zoom, kCellPixels);
  const Snapped cellY = SnapToStep(mouse.y, scroll.y, scroll.zoom, kCellPixels);
  const int32_t cellScreenX = cellX.zoomed - scroll.zoomedX;
  const int32_t cellScreenY = cellY.zoomed - scroll.zoomedY;
  switch (catalog.Node(item).kind) {
    case CatalogKind::StartPosition: {
      const int32_t player = g_PlayerCombo.GetCurSel();
      if (player >= 0) DrawStartPositionPreview(cellScreenX, cellScreenY, GetMarkerTexture(player));
      return;
    }
    case CatalogKind::Section: {
      const CatalogSection* section = catalog.SectionAt(item);
      if (!section || !section->preview) return;
      const SectionPreview& preview = *section->preview;
      const Snapped blockX = SnapToStep(mouse.x, scroll.x, scroll.zoom, kBlockPixels);
      const Snapped blockY = SnapToStep(mouse.y, scroll.y, scroll.zoom, kBlockPixels);
      // The mouse marks the section's bottom-right block.
      const int32_t stride = std::max(1, Trunc(float(kBlockPixels) * scroll.zoom));
      const int32_t x = blockX.zoomed - (preview.width / kBlockPixels - 1) * stride;
      const int32_t y = blockY.zoomed - (preview.height / kBlockPixels - 1) * stride;
      DrawSectionPreview(*section, x - scroll.zoomedX, y - scroll.zoomedY);
      m_device->SetDrawMode(ZEPH_DRAW_OPAQUE);
      DrawSectionEdgeMatch(*section, (blockX.index + 1) * kBlockCells - preview.width / 16,
                           (blockY.index + 1) * kBlockCells - preview.height / 16);
      return;
    }
    case CatalogKind::Unit:
    case CatalogKind::Building: {
      const CatalogUnit* unit = catalog.Node(item).kind == CatalogKind::Unit
                                    ? catalog.UnitAt(item)
                                    : catalog.BuildingAt(item);
      if (!unit) return;
      m_device->SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
      DrawUnitPreview(*unit, cellScreenX, cellScreenY);
      return;
    }
    case CatalogKind::Feature: {
      const CatalogFeature* feature = catalog.FeatureAt(item);
      if (!feature) return;
      m_device->SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
      DrawFeaturePreview(*feature, cellScreenX, cellScreenY);
      return;
    }
    default: return;
  }
}

void CLandrithView::DrawStartPositionPreview(int32_t x, int32_t y, ZephTexture marker) {
  const float side = float(mapview::kStartPositionPixels) * CurrentScroll(*this).zoom;
  DrawQuad(*m_device, marker, float(x), float(y), float(x) + side, float(y) + side);
}

void CLandrithView::DrawSectionPreview(const CatalogSection& section, int32_t x, int32_t y) {
  if (!section.preview || !section.preview->texture) return;
  const float zoom = CurrentScroll(*this).zoom;
  DrawQuad(*m_device, section.preview->texture, float(x), float(y),
           float(x) + float(section.preview->width) * zoom,
           float(y) + float(section.preview->height) * zoom);
}

// Marks each 16-cell stretch of the section's border green where its heights meet
// the map's beside it within the tolerance, red where pasting would leave a step.
void CLandrithView::DrawSectionEdgeMatch(const CatalogSection& section, int32_t cellX,
                                         int32_t cellZ) {
  if (!section.preview) return;
  const SectionPreview& preview = *section.preview;
  const int32_t columns = preview.width / kCellPixels;
  const int32_t rows = preview.height / kCellPixels;
  const SectionSide sides[] = {
      {preview.topEdge, false, cellX, cellZ, 0, -1},
      {preview.bottomEdge, false, cellX, cellZ + rows - 1, 0, 1},
      {preview.leftEdge, true, cellX, cellZ, -1, 0},
      {preview.rightEdge, true, cellX + columns - 1, cellZ, 1, 0},
  };
  const ViewScroll scroll = CurrentScroll(*this);
  for (const SectionSide& side : sides) {
    const int32_t besideX = side.firstCellX + side.outsideX;
    const int32_t besideZ = side.firstCellZ + side.outsideZ;
    const bool besideOnMap = side.vertical ? besideX >= 0 && besideX < m_map->Width()
                                           : besideZ >= 0 && besideZ < m_map->Height();
    if (!besideOnMap) continue;
    const int32_t length =
        std::min<int32_t>(int32_t(side.edge.size()), side.vertical ? rows : columns);
    for (int32_t first = 0; first < length; first += kBlockCells) {
      const int32_t startX = side.firstCellX + (side.vertical ? 0 : first);
      const int32_t startZ = side.firstCellZ + (side.vertical ? first : 0);
      if (startX < 0 || startZ < 0 || startX >= m_map->Width() || startZ >= m_map->Height())
        continue;
      const bool matching =
          SegmentMatches(*m_map, side, first, std::min(kBlockCells, length - first));
      // The mark lies on the section's outer border line on that side.
      const int32_t borderX = side.vertical && side.outsideX > 0 ? startX + 1 : startX;
      const int32_t borderZ = !side.vertical && side.outsideZ > 0 ? startZ + 1 : startZ;
      DrawSeamMark(Trunc(scroll.GridX(float(borderX * kCellPixels))),
                   Trunc(scroll.GridY(float(borderZ * kCellPixels))), side.vertical, matching);
    }
  }
}

void CLandrithView::DrawSeamMark(int32_t x, int32_t y, bool vertical, bool matching) {
  const float length = float(kBlockPixels) * CurrentScroll(*this).zoom;
  float left = float(x);
  float top = float(y) - 1;
  float right = float(x) + length;
  float bottom = float(y) + 1;
  if (vertical) {
    left = float(x) - 1;
    top = float(y);
    right = float(x) + 1;
    bottom = float(y) + length;
  }
  CRect client;
  GetClientRect(&client);
  if (right < float(client.left) || left > float(client.right) || bottom < float(client.top) ||
      top > float(client.bottom))
    return;
  DrawQuad(*m_device, matching ? m_textures.green : m_textures.red, left, top, right, bottom);
}

// The unit's picture standing on the cell under the mouse, covered in red where it
// may not be placed.
void CLandrithView::DrawUnitPreview(const CatalogUnit& unit, int32_t x, int32_t y) {
  if (!unit.previewTexture || unit.previewWidth == 0 || unit.previewHeight == 0) return;
  const ViewScroll scroll = CurrentScroll(*this);
  const int32_t cellX = Trunc((float(scroll.x) + float(x) / scroll.zoom) / kCellPixels);
  const int32_t cellZ = Trunc((float(scroll.y) + float(y) / scroll.zoom) / kCellPixels);
  const int32_t height = m_map->GetCell(cellX, cellZ).height;
  const float width = float(unit.previewWidth) * scroll.zoom;
  const float tall = float(unit.previewHeight) * scroll.zoom;
  const float left = float(x) - width / 2;
  const float top = float(y) - (float(height / 2) * scroll.zoom + tall / 2);
  DrawQuad(*m_device, unit.previewTexture, left, top, left + width, top + tall);
  if (!m_map->CanPlaceUnit(cellX, cellZ, unit.footprintX, unit.footprintZ, unit.bmcode,
                           unit.maxSlope))
    DrawQuad(*m_device, m_textures.red, left, top, left + width, top + tall);
}

// The feature's picture on the cell under the mouse, lifted by the cell's height,
// covered in red on a cell that refuses features.
void CLandrithView::DrawFeaturePreview(const CatalogFeature& feature, int32_t x, int32_t y) {
  if (!feature.previewTexture || feature.previewWidth == 0 || feature.previewHeight == 0) return;
  const ViewScroll scroll = CurrentScroll(*this);
  const int32_t cellX = Trunc((float(scroll.x) + float(x) / scroll.zoom) / kCellPixels);
  const int32_t cellZ = Trunc((float(scroll.y) + float(y) / scroll.zoom) / kCellPixels);
  const MapCell cell = m_map->GetCell(cellX, cellZ);
  const int32_t lift = (cell.height >> 1) & 0x7F;
  const float left =
      float(Trunc(scroll.zoom * float(feature.footprintX * 8 - feature.previewXOffset) + float(x)));
  const float top =
      float(
          Trunc(scroll.zoom * float(feature.footprintZ * 8 - feature.previewYOffset) + float(y))) -
      float(lift) * scroll.zoom;
  const float right = left + float(feature.previewWidth) * scroll.zoom;
  const float bottom = top + float(feature.previewHeight) * scroll.zoom;
  DrawQuad(*m_device, feature.previewTexture, left, top, right, bottom);
  if (cell.featureId == kNoPlacementFeatureId)
    DrawQuad(*m_device, m_textures.red, left, top, right, bottom);
}
