// The map view's frame: its layers in drawing order, the placement previews under
// the mouse, scrolling and size.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/mapviewplaces.h"
#include "editor/radarview.h"
#include "editor/sectionpreview.h"
#include "editor/viewpresenttarget.h"
#include "mapmodel/scenarioscript.h"
#include "platform/afx/dc.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <span>

namespace {

using mapview::kBlockPixels;
using mapview::kCellPixels;
constexpr int32_t kUnitPixels = 512;    // 32 cells
constexpr int32_t kBlockCells = 16;     // a seam mark covers one block's cells
constexpr int32_t kSeamTolerance = 32;  // largest mean height step that still fits
constexpr int32_t kScrollLine = 64;
constexpr int32_t kScrollPage = 256;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The grid's quads: the software device ignores the colour in translucent mode,
// other devices tint with it.
constexpr uint32_t kGridDiffuse = 0;

// Casting cuts toward zero, which is what every screen mapping here wants.
int32_t Trunc(float value) {
  return int32_t(value);
}

// The zoom and scroll positions a frame is drawn with.
struct ViewScroll {
  float zoom = 1.0f;
  int32_t x = 0;  // map pixels
  int32_t y = 0;
  int32_t zoomedX = 0;  // trunc(x x zoom): the map pixel at the window's left, zoomed
  int32_t zoomedY = 0;

  // Terrain-aligned layers (background, grid, bands, previews): the zoomed map
  // pixel less the zoomed scroll.
  float GridX(float mapPixel) const { return mapPixel * zoom - float(zoomedX); }
  float GridY(float mapPixel) const { return mapPixel * zoom - float(zoomedY); }
  // Object layers (selections, triggers, region rectangles): the distance from the
  // scroll position, zoomed.
  float ObjectX(int32_t mapPixel) const { return float(Trunc(float(mapPixel - x) * zoom)); }
  float ObjectY(int32_t mapPixel) const { return float(Trunc(float(mapPixel - y) * zoom)); }
};

ViewScroll CurrentScroll(const CLandrithView& view) {
  ViewScroll scroll;
  scroll.zoom = view.GetMap() ? view.GetMap()->Zoom() : 1.0f;
  scroll.x = view.GetScrollPos(SB_HORZ);
  scroll.y = view.GetScrollPos(SB_VERT);
  scroll.zoomedX = Trunc(float(scroll.x) * scroll.zoom);
  scroll.zoomedY = Trunc(float(scroll.y) * scroll.zoom);
  return scroll;
}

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

// One textured quad from (left, top) to (right, bottom) in screen pixels, corners in
// the order top-left, top-right, bottom-right, bottom-left.
void DrawQuad(IZephDevice& device, ZephTexture texture, float left, float top, float right,
              float bottom, uint32_t diffuse = kWhite) {
  const ZephVertex corners[4] = {
      {left, top, 0, 1, diffuse, 0, 0, 0},
      {right, top, 0, 1, diffuse, 0, 1, 0},
      {right, bottom, 0, 1, diffuse, 0, 1, 1},
      {left, bottom, 0, 1, diffuse, 0, 0, 1},
  };
  device.DrawSprite(texture, corners);
}

// A rectangle of map pixels through the object mapping.
void DrawMapRect(IZephDevice& device, ZephTexture texture, const ViewScroll& scroll,
                 const CRect& pixels) {
  DrawQuad(device, texture, scroll.ObjectX(pixels.left), scroll.ObjectY(pixels.top),
           scroll.ObjectX(pixels.right), scroll.ObjectY(pixels.bottom));
}

// Whether a square of side b at (x, y) touches the client rectangle.
bool TouchesClient(const CRect& client, float x, float y, float b) {
  return x + b >= float(client.left) && x <= float(client.right) && y + b >= float(client.top) &&
         y <= float(client.bottom);
}

// A scroll position moved by a bar's code: lines and pages within 0 and the limit,
// the thumb where it is dragged; other codes leave it.
int32_t ScrolledPosition(int32_t position, int32_t limit, UINT code, UINT thumb) {
  switch (code) {
    case SB_LINEUP: return std::max(0, position - kScrollLine);
    case SB_LINEDOWN: return std::min(limit, position + kScrollLine);
    case SB_PAGEUP: return std::max(0, position - kScrollPage);
    case SB_PAGEDOWN: return std::min(limit, position + kScrollPage);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return int32_t(thumb);
    default: return position;
  }
}

// The map size in map pixels less the client, never below 0.
int32_t ScrollLimit(int32_t units, int32_t client) {
  return std::max(0, units * kUnitPixels - client);
}

int32_t RoundUpTo8(int32_t size) {
  return (size + 7) & ~7;
}

void InvalidateRadar() {
  if (g_pRadarView) g_pRadarView->Invalidate();
}

}  // namespace

void CLandrithView::OnDraw(CDC*) {
  if (!m_pDevice) return;
  CRect window;
  GetWindowRect(&window);
  IZephDevice& device = *m_pDevice;
  device.BeginFrame();
  device.SetDrawMode(ZEPH_DRAW_FILTER_POINT);
  device.SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
  device.SetColorKey(0xFFFF00FF);
  device.Clear(0, 1, 1);
  device.BeginScene();
  device.SetDrawMode(ZEPH_DRAW_OPAQUE);
  DrawBackground();
  if (HasMapCells()) {
    const ViewScroll scroll = CurrentScroll(*this);
    m_pMap->Draw(scroll.x, scroll.y, window.Width(), window.Height());
    m_pMap->DrawHeightSeams(scroll.x, scroll.y, window.Width(), window.Height());
    device.SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
    DrawCursorPreview();
    DrawSelection();
    device.SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
    DrawGameAreaBands();
    DrawRegionRectangle();
    if (m_bShowTriggers) DrawTriggers();
    if (m_bShowGrid) DrawGrid();
  }
  device.EndScene();
  device.EndFrame();
}

// The device presents each frame into the target's image; it is shown 1:1 in
// logical pixels, so on a high-density screen the device works at the logical size.
void CLandrithView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
  if (m_pPresentTarget && !m_pPresentTarget->Frame().isNull())
    dc.GetPainter()->drawImage(QPoint(0, 0), m_pPresentTarget->Frame());
}

// Only the renderer paints the window.
BOOL CLandrithView::OnEraseBkgnd(CDC*) {
  return TRUE;
}

void CLandrithView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  if (!m_pDevice) return;
  const int32_t width = RoundUpTo8(cx);
  const int32_t height = RoundUpTo8(cy);
  if (width <= 0 || height <= 0) return;
  m_pDevice->SetResolution(width, height);
  SetScrollRange(SB_HORZ, 0, ScrollLimit(WidthUnits(), width), TRUE);
  SetScrollRange(SB_VERT, 0, ScrollLimit(HeightUnits(), height), TRUE);
}

void CLandrithView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  int minimum = 0;
  int limit = 0;
  GetScrollRange(SB_HORZ, &minimum, &limit);
  SetScrollPos(SB_HORZ, ScrolledPosition(GetScrollPos(SB_HORZ), limit, nSBCode, nPos), TRUE);
  Invalidate();
  InvalidateRadar();
  CView::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CLandrithView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  int minimum = 0;
  int limit = 0;
  GetScrollRange(SB_VERT, &minimum, &limit);
  SetScrollPos(SB_VERT, ScrolledPosition(GetScrollPos(SB_VERT), limit, nSBCode, nPos), TRUE);
  Invalidate();
  InvalidateRadar();
  CView::OnVScroll(nSBCode, nPos, pScrollBar);
}

void CLandrithView::ResetScrolling(BOOL bRedraw) {
  CRect client;
  GetClientRect(&client);
  SetScrollRange(SB_HORZ, 0, ScrollLimit(WidthUnits(), client.Width()), FALSE);
  SetScrollRange(SB_VERT, 0, ScrollLimit(HeightUnits(), client.Height()), FALSE);
  SetScrollPos(SB_HORZ, 0, bRedraw);
  SetScrollPos(SB_VERT, 0, bRedraw);
}

void CLandrithView::ShowTriggers(bool show) {
  m_bShowTriggers = show;
  Invalidate();
}

void CLandrithView::ShowGrid(bool show) {
  m_bShowGrid = show;
  Invalidate();
}

// Blocks of 256 map pixels, each a quad one pixel inside its square on two sides,
// at even screen columns.
void CLandrithView::DrawBackground() {
  const ViewScroll scroll = CurrentScroll(*this);
  CRect client;
  GetClientRect(&client);
  const float b = float(kBlockPixels) * scroll.zoom;
  for (int32_t r = 0; r < 2 * HeightUnits(); ++r) {
    const float y = float(Trunc(float(r) * b - float(scroll.zoomedY)) & ~1);
    for (int32_t c = 0; c < 2 * WidthUnits(); ++c) {
      const float x = float(Trunc(float(c) * b - float(scroll.zoomedX)) & ~1);
      if (!TouchesClient(client, x, y, b)) continue;
      DrawQuad(*m_pDevice, m_backgroundTexture, x + 1, y, x + b, y + b - 1);
    }
  }
}

// Red over the map's last 128 pixel rows and, above them, its last 32 pixel columns:
// the parts the game does not play on.
void CLandrithView::DrawGameAreaBands() {
  const ViewScroll scroll = CurrentScroll(*this);
  const float right = scroll.GridX(float(WidthUnits() * kUnitPixels));
  const float bottom = scroll.GridY(float(HeightUnits() * kUnitPixels));
  const float bandTop = bottom - 128 * scroll.zoom;
  DrawQuad(*m_pDevice, m_redTexture, 0, bandTop, right, bottom);
  DrawQuad(*m_pDevice, m_redTexture, right - 32 * scroll.zoom, 0, right, bandTop);
}

// Two screen pixels wide at every zoom, green and blue by turns.
void CLandrithView::DrawGrid() {
  const ViewScroll scroll = CurrentScroll(*this);
  CRect client;
  GetClientRect(&client);
  const float b = float(kBlockPixels) * scroll.zoom;
  for (int32_t r = 0; r < 2 * HeightUnits(); ++r) {
    const float y = float(r) * b - float(scroll.zoomedY);
    for (int32_t c = 0; c < 2 * WidthUnits(); ++c) {
      const float x = float(c) * b - float(scroll.zoomedX);
      if (!TouchesClient(client, x, y, b)) continue;
      DrawQuad(*m_pDevice, r % 2 == 0 ? m_greenTexture : m_blueTexture, x, y + b - 1, x + b - 1,
               y + b + 1, kGridDiffuse);
      DrawQuad(*m_pDevice, c % 2 == 0 ? m_greenTexture : m_blueTexture, x + b - 1, y, x + b + 1,
               y + b + 1, kGridDiffuse);
    }
  }
}

// Trigger areas in blue: the one being dragged out, then every trigger of the script.
void CLandrithView::DrawTriggers() {
  const ViewScroll scroll = CurrentScroll(*this);
  if (m_bNewTriggerDragging) {
    CRect pixels =
        mapview::InPixels(mapview::SquaresBetween(m_newTriggerStart, m_newTriggerEnd), kCellPixels);
    pixels.right = std::min(pixels.right, m_pMap->Width() * kCellPixels);
    pixels.bottom = std::min(pixels.bottom, m_pMap->Height() * kCellPixels);
    DrawMapRect(*m_pDevice, m_blueTexture, scroll, pixels);
  }
  for (const ScriptTrigger& trigger : theScenarioScript.triggers)
    DrawMapRect(*m_pDevice, m_blueTexture, scroll, mapview::TriggerRect(trigger));
}

// The land lasso's copy where it would be pasted (green) or the blocks being lassoed
// (red), and the cells of the area being cleared (red).
void CLandrithView::DrawRegionRectangle() {
  const ViewScroll scroll = CurrentScroll(*this);
  if (m_bLassoMode && m_bLassoCopyHeld) {
    const int32_t left = (m_lassoPastePosition.x - m_lassoPasteOffset.x) * kBlockPixels;
    const int32_t top = (m_lassoPastePosition.y - m_lassoPasteOffset.y) * kBlockPixels;
    DrawMapRect(*m_pDevice, m_greenTexture, scroll,
                CRect(left, top, left + (m_lassoEnd.x - m_lassoStart.x + 1) * kBlockPixels,
                      top + (m_lassoEnd.y - m_lassoStart.y + 1) * kBlockPixels));
  }
  if (m_bLassoDragging) {
    DrawMapRect(*m_pDevice, m_redTexture, scroll,
                mapview::InPixels(mapview::SquaresBetween(m_lassoStart, m_lassoEnd), kBlockPixels));
  }
  if (m_bClearAreaMode &&
      std::min({m_clearAreaStart.x, m_clearAreaStart.y, m_clearAreaEnd.x, m_clearAreaEnd.y}) >= 0) {
    DrawMapRect(
        *m_pDevice, m_redTexture, scroll,
        mapview::InPixels(mapview::SquaresBetween(m_clearAreaStart, m_clearAreaEnd), kCellPixels));
  }
}

// Green over the selected unit's sprite, the selected feature's sprite and the
// selected start position's marker.
void CLandrithView::DrawSelection() {
  const ViewScroll scroll = CurrentScroll(*this);
  if (const PlacedUnit* unit = SelectedUnit()) {
    const int32_t height = m_pMap->GetCell(unit->x, unit->z).height;
    DrawMapRect(*m_pDevice, m_greenTexture, scroll, mapview::UnitRect(*unit, height));
  }
  if (const FeatureType* type = SelectedFeatureType())
    DrawMapRect(*m_pDevice, m_greenTexture, scroll,
                mapview::FeatureRect(*type, m_selectedFeaturePixel));
  for (const StartPosition& position : m_pMap->StartPositions()) {
    if (position.player != m_nSelectedStartPosition) continue;
    DrawMapRect(*m_pDevice, m_greenTexture, scroll, mapview::StartPositionRect(position));
    break;
  }
}

// What the catalogue's caret item would put on the map, under the mouse.
void CLandrithView::DrawCursorPreview() {
  CPoint mouse;
  CRect window;
  GetWindowRect(&window);
  if (!GetCursorPos(&mouse) || !window.PtInRect(mouse) || !g_pItemView) return;
  ScreenToClient(&mouse);
  ItemCatalog& catalog = g_pItemView->Catalog();
  const CatalogItem item = g_pItemView->CatalogItemOf(g_pItemView->Tree().GetCaretItem());
  if (item == kNoCatalogItem) return;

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
      m_pDevice->SetDrawMode(ZEPH_DRAW_OPAQUE);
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
      m_pDevice->SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
      DrawUnitPreview(*unit, cellScreenX, cellScreenY);
      return;
    }
    case CatalogKind::Feature: {
      const CatalogFeature* feature = catalog.FeatureAt(item);
      if (!feature) return;
      m_pDevice->SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
      DrawFeaturePreview(*feature, cellScreenX, cellScreenY);
      return;
    }
    default: return;
  }
}

void CLandrithView::DrawStartPositionPreview(int32_t x, int32_t y, ZephTexture marker) {
  const float side = float(mapview::kStartPositionPixels) * CurrentScroll(*this).zoom;
  DrawQuad(*m_pDevice, marker, float(x), float(y), float(x) + side, float(y) + side);
}

void CLandrithView::DrawSectionPreview(const CatalogSection& section, int32_t x, int32_t y) {
  if (!section.preview || !section.preview->texture) return;
  const float zoom = CurrentScroll(*this).zoom;
  DrawQuad(*m_pDevice, section.preview->texture, float(x), float(y),
           float(x) + float(section.preview->width) * zoom,
           float(y) + float(section.preview->height) * zoom);
}

namespace {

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
    const bool besideOnMap = side.vertical ? besideX >= 0 && besideX < m_pMap->Width()
                                           : besideZ >= 0 && besideZ < m_pMap->Height();
    if (!besideOnMap) continue;
    const int32_t length =
        std::min<int32_t>(int32_t(side.edge.size()), side.vertical ? rows : columns);
    for (int32_t first = 0; first < length; first += kBlockCells) {
      const int32_t startX = side.firstCellX + (side.vertical ? 0 : first);
      const int32_t startZ = side.firstCellZ + (side.vertical ? first : 0);
      if (startX < 0 || startZ < 0 || startX >= m_pMap->Width() || startZ >= m_pMap->Height())
        continue;
      const bool matching =
          SegmentMatches(*m_pMap, side, first, std::min(kBlockCells, length - first));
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
  DrawQuad(*m_pDevice, matching ? m_greenTexture : m_redTexture, left, top, right, bottom);
}

// The unit's picture standing on the cell under the mouse, covered in red where it
// may not be placed.
void CLandrithView::DrawUnitPreview(const CatalogUnit& unit, int32_t x, int32_t y) {
  if (!unit.previewTexture || unit.previewWidth == 0 || unit.previewHeight == 0) return;
  const ViewScroll scroll = CurrentScroll(*this);
  const int32_t cellX = Trunc((float(scroll.x) + float(x) / scroll.zoom) / kCellPixels);
  const int32_t cellZ = Trunc((float(scroll.y) + float(y) / scroll.zoom) / kCellPixels);
  const int32_t height = m_pMap->GetCell(cellX, cellZ).height;
  const float width = float(unit.previewWidth) * scroll.zoom;
  const float tall = float(unit.previewHeight) * scroll.zoom;
  const float left = float(x) - width / 2;
  const float top = float(y) - (float(height / 2) * scroll.zoom + tall / 2);
  DrawQuad(*m_pDevice, unit.previewTexture, left, top, left + width, top + tall);
  if (!m_pMap->CanPlaceUnit(cellX, cellZ, unit.footprintX, unit.footprintZ, unit.bmcode,
                            unit.maxSlope))
    DrawQuad(*m_pDevice, m_redTexture, left, top, left + width, top + tall);
}

// The feature's picture on the cell under the mouse, lifted by the cell's height,
// covered in red on a cell that refuses features.
void CLandrithView::DrawFeaturePreview(const CatalogFeature& feature, int32_t x, int32_t y) {
  if (!feature.previewTexture || feature.previewWidth == 0 || feature.previewHeight == 0) return;
  const ViewScroll scroll = CurrentScroll(*this);
  const int32_t cellX = Trunc((float(scroll.x) + float(x) / scroll.zoom) / kCellPixels);
  const int32_t cellZ = Trunc((float(scroll.y) + float(y) / scroll.zoom) / kCellPixels);
  const MapCell cell = m_pMap->GetCell(cellX, cellZ);
  const int32_t lift = (cell.height >> 1) & 0x7F;
  const float left =
      float(Trunc(scroll.zoom * float(feature.footprintX * 8 - feature.previewXOffset) + float(x)));
  const float top =
      float(
          Trunc(scroll.zoom * float(feature.footprintZ * 8 - feature.previewYOffset) + float(y))) -
      float(lift) * scroll.zoom;
  const float right = left + float(feature.previewWidth) * scroll.zoom;
  const float bottom = top + float(feature.previewHeight) * scroll.zoom;
  DrawQuad(*m_pDevice, feature.previewTexture, left, top, right, bottom);
  if (cell.featureId == kNoPlacementFeatureId)
    DrawQuad(*m_pDevice, m_redTexture, left, top, right, bottom);
}
