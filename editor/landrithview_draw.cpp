// The map view's frame: its layers in drawing order, scrolling and size, and the
// repaints that follow a change of what the view shows.
#include "editor/landrithview.h"
#include "editor/mapviewplaces.h"
#include "editor/mapviewquads.h"
#include "editor/radarview.h"
#include "editor/viewpresenttarget.h"
#include "mapmodel/scenarioscript.h"
#include "platform/afx/dc.h"
#include "platform/afx/document.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>

using mapview::CurrentScroll;
using mapview::DrawMapRect;
using mapview::DrawQuad;
using mapview::kBlockPixels;
using mapview::kCellPixels;
using mapview::Trunc;
using mapview::ViewScroll;

namespace {

constexpr int32_t kUnitPixels = 512;  // 32 cells
// The parts of the map the game does not play on: its last four tile rows and its
// last tile column.
constexpr int32_t kOutsideRows = 128;
constexpr int32_t kOutsideColumns = 32;
constexpr int32_t kScrollLine = 64;
constexpr int32_t kScrollPage = 256;
// The grid's quads: the software device ignores the colour in translucent mode,
// other devices tint with it.
constexpr uint32_t kGridDiffuse = 0;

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

// The map pixels a client side of that many screen pixels shows at the zoom.
int32_t VisibleMapPixels(int32_t client, float zoom) {
  return zoom > 0 ? Trunc(float(client) / zoom) : client;
}

// The map size in map pixels less what the client shows of it, never below 0: the
// view never scrolls past the map's right or bottom edge.
int32_t ScrollLimit(int32_t units, int32_t visible) {
  return std::max(0, units * kUnitPixels - visible);
}

int32_t RoundUpTo8(int32_t size) {
  return (size + 7) & ~7;
}

}  // namespace

mapview::ViewScroll mapview::CurrentScroll(const CLandrithView& view) {
  ViewScroll scroll;
  scroll.zoom = view.GetMap() ? view.GetMap()->Zoom() : 1.0f;
  scroll.x = view.GetScrollPos(SB_HORZ);
  scroll.y = view.GetScrollPos(SB_VERT);
  scroll.zoomedX = Trunc(float(scroll.x) * scroll.zoom);
  scroll.zoomedY = Trunc(float(scroll.y) * scroll.zoom);
  return scroll;
}

// --- What the view shows ---

void CLandrithView::MapChanged() {
  if (CDocument* document = GetDocument()) document->SetModifiedFlag();
  RepaintMap();
}

void CLandrithView::RepaintMap() {
  Invalidate();
  if (g_pRadarView) g_pRadarView->Invalidate();
}

void CLandrithView::MapReplaced(BOOL bRedraw) {
  ResetScrolling(bRedraw);
  ForgetSelections();
  RepaintMap();
}

void CLandrithView::ShowTriggers(bool show) {
  m_edit.showTriggers = show;
  Invalidate();
}

void CLandrithView::ShowGrid(bool show) {
  m_edit.showGrid = show;
  Invalidate();
}

// A map left without cells (a failed load) has nothing to show or edit.
bool CLandrithView::HasMapCells() const {
  return m_map && m_map->Width() > 0 && m_map->Height() > 0;
}

// --- The frame ---

void CLandrithView::OnDraw(CDC*) {
  if (!m_device) return;
  CRect window;
  GetWindowRect(&window);
  IZephDevice& device = *m_device;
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
    m_map->Draw(scroll.x, scroll.y, window.Width(), window.Height());
    m_map->DrawHeightSeams(scroll.x, scroll.y, window.Width(), window.Height());
    device.SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
    DrawCursorPreview();
    DrawSelection();
    device.SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
    DrawGameAreaBands();
    DrawRegionRectangle();
    if (m_edit.showTriggers) DrawTriggers();
    if (m_edit.showGrid) DrawGrid();
  }
  device.EndScene();
  device.EndFrame();
}

// The device presents each frame into the target's image; it is shown 1:1 in
// logical pixels, so on a high-density screen the device works at the logical size.
// The client is opaque to the window system (see Create): what no frame covers, before
// the device starts or while its frame is smaller than the client, is painted black,
// the device's clear colour.
void CLandrithView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
  // A device started with a target of its own shows its frames there.
  if (m_device && !m_presentTarget) return;
  QPainter& painter = *dc.GetPainter();
  QRegion uncovered(GetClientWidget()->rect());
  if (m_presentTarget && !m_presentTarget->Frame().isNull()) {
    painter.drawImage(QPoint(0, 0), m_presentTarget->Frame());
    uncovered -= m_presentTarget->Frame().rect();
  }
  for (const QRect& rect : uncovered) painter.fillRect(rect, Qt::black);
}

// Only the renderer paints the window.
BOOL CLandrithView::OnEraseBkgnd(CDC*) {
  return TRUE;
}

// Blocks of 256 map pixels, each a quad one pixel inside its square on two sides,
// at even screen columns. Blocks that the map's tiles will wholly cover are left out.
void CLandrithView::DrawBackground() {
  const ViewScroll scroll = CurrentScroll(*this);
  CRect client;
  GetClientRect(&client);
  CRect window;
  GetWindowRect(&window);
  const MapData::TileCover tiles =
      HasMapCells() ? m_map->TilesInView(scroll.x, scroll.y, window.Width(), window.Height())
                    : MapData::TileCover{};
  const float b = float(kBlockPixels) * scroll.zoom;
  for (int32_t r = 0; r < 2 * HeightUnits(); ++r) {
    const float y = float(Trunc(float(r) * b - float(scroll.zoomedY)) & ~1);
    for (int32_t c = 0; c < 2 * WidthUnits(); ++c) {
      const float x = float(Trunc(float(c) * b - float(scroll.zoomedX)) & ~1);
      if (!TouchesClient(client, x, y, b)) continue;
      if (tiles.Covers(Trunc(x + 1), Trunc(y), Trunc(x + b), Trunc(y + b - 1))) continue;
      DrawQuad(*m_device, m_textures.background, x + 1, y, x + b, y + b - 1);
    }
  }
}

// Red over the map's last 128 pixel rows and, above them, its last 32 pixel columns.
void CLandrithView::DrawGameAreaBands() {
  const ViewScroll scroll = CurrentScroll(*this);
  const float right = scroll.GridX(float(WidthUnits() * kUnitPixels));
  const float bottom = scroll.GridY(float(HeightUnits() * kUnitPixels));
  const float bandTop = bottom - kOutsideRows * scroll.zoom;
  DrawQuad(*m_device, m_textures.red, 0, bandTop, right, bottom);
  DrawQuad(*m_device, m_textures.red, right - kOutsideColumns * scroll.zoom, 0, right, bandTop);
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
      DrawQuad(*m_device, r % 2 == 0 ? m_textures.green : m_textures.blue, x, y + b - 1, x + b - 1,
               y + b + 1, kGridDiffuse);
      DrawQuad(*m_device, c % 2 == 0 ? m_textures.green : m_textures.blue, x + b - 1, y, x + b + 1,
               y + b + 1, kGridDiffuse);
    }
  }
}

// Trigger areas in blue: the one being dragged out, then every trigger of the script.
void CLandrithView::DrawTriggers() {
  const ViewScroll scroll = CurrentScroll(*this);
  if (const auto* drag = std::get_if<NewTriggerDrag>(&m_edit.mode)) {
    CRect pixels = mapview::InPixels(mapview::SquaresBetween(drag->start, drag->end), kCellPixels);
    pixels.right = std::min(pixels.right, m_map->Width() * kCellPixels);
    pixels.bottom = std::min(pixels.bottom, m_map->Height() * kCellPixels);
    DrawMapRect(*m_device, m_textures.blue, scroll, pixels);
  }
  for (const ScriptTrigger& trigger : theScenarioScript.triggers)
    DrawMapRect(*m_device, m_textures.blue, scroll, mapview::TriggerRect(trigger));
}

// The land lasso's copy where it would be pasted (green) or the blocks being lassoed
// (red), and the cells of the area being cleared (red).
void CLandrithView::DrawRegionRectangle() {
  const ViewScroll scroll = CurrentScroll(*this);
  if (const auto* lasso = std::get_if<LassoMode>(&m_edit.mode)) {
    if (lasso->phase == LassoMode::Phase::HoldingCopy) {
      const int32_t left = (lasso->pastePosition.x - lasso->pasteOffset.x) * kBlockPixels;
      const int32_t top = (lasso->pastePosition.y - lasso->pasteOffset.y) * kBlockPixels;
      DrawMapRect(*m_device, m_textures.green, scroll,
                  CRect(left, top, left + (lasso->end.x - lasso->start.x + 1) * kBlockPixels,
                        top + (lasso->end.y - lasso->start.y + 1) * kBlockPixels));
    } else if (lasso->phase == LassoMode::Phase::Dragging) {
      DrawMapRect(
          *m_device, m_textures.red, scroll,
          mapview::InPixels(mapview::SquaresBetween(lasso->start, lasso->end), kBlockPixels));
    }
  } else if (const auto* area = std::get_if<ClearAreaMode>(&m_edit.mode)) {
    if (std::min({area->start.x, area->start.y, area->end.x, area->end.y}) >= 0)
      DrawMapRect(*m_device, m_textures.red, scroll,
                  mapview::InPixels(mapview::SquaresBetween(area->start, area->end), kCellPixels));
  }
}

// Green over the selected unit's sprite, the selected feature's sprite and the
// selected start position's marker.
void CLandrithView::DrawSelection() {
  const ViewScroll scroll = CurrentScroll(*this);
  const MapSelection& selection = m_edit.selection;
  if (const PlacedUnit* unit = SelectedUnit()) {
    const int32_t height = m_map->GetCell(unit->x, unit->z).height;
    DrawMapRect(*m_device, m_textures.green, scroll, mapview::UnitRect(*unit, height));
  }
  if (const FeatureType* type = SelectedFeatureType())
    DrawMapRect(*m_device, m_textures.green, scroll,
                mapview::FeatureRect(*type, selection.featurePixel));
  for (const StartPosition& position : m_map->StartPositions()) {
    if (position.player != selection.startPosition) continue;
    DrawMapRect(*m_device, m_textures.green, scroll, mapview::StartPositionRect(position));
    break;
  }
}

// --- Scrolling and size ---

void CLandrithView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  if (!m_device) return;
  const int32_t width = RoundUpTo8(cx);
  const int32_t height = RoundUpTo8(cy);
  if (width <= 0 || height <= 0) return;
  m_device->SetResolution(width, height);
  fitScrollBars(cx, cy, TRUE);
}

void CLandrithView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  ApplyScrollCode(SB_HORZ, nSBCode, nPos);
  CView::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CLandrithView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  ApplyScrollCode(SB_VERT, nSBCode, nPos);
  CView::OnVScroll(nSBCode, nPos, pScrollBar);
}

// A bar's line, page or thumb move: the map view and the radar show the new area.
void CLandrithView::ApplyScrollCode(int nBar, UINT code, UINT thumb) {
  int minimum = 0;
  int limit = 0;
  GetScrollRange(nBar, &minimum, &limit);
  SetScrollPos(nBar, ScrolledPosition(GetScrollPos(nBar), limit, code, thumb), TRUE);
  RepaintMap();
}

void CLandrithView::ResetScrolling(BOOL bRedraw) {
  CRect client;
  GetClientRect(&client);
  fitScrollBars(client.Width(), client.Height(), FALSE);
  SetScrollPos(SB_HORZ, 0, bRedraw);
  SetScrollPos(SB_VERT, 0, bRedraw);
}

void CLandrithView::ZoomChanged() {
  CRect client;
  GetClientRect(&client);
  fitScrollBars(client.Width(), client.Height(), TRUE);
  RepaintMap();
}

// Each bar's page is the map pixels the client shows at the zoom, so its thumb is as
// long against the bar as the view against the map; its limit keeps that page on
// the map. A position beyond a shrunk limit comes back to it.
void CLandrithView::fitScrollBars(int clientWidth, int clientHeight, BOOL bRedraw) {
  const float zoom = m_map ? m_map->Zoom() : 1.0f;
  const int32_t across = VisibleMapPixels(clientWidth, zoom);
  const int32_t down = VisibleMapPixels(clientHeight, zoom);
  SetScrollPage(SB_HORZ, across);
  SetScrollPage(SB_VERT, down);
  SetScrollRange(SB_HORZ, 0, ScrollLimit(WidthUnits(), across), bRedraw);
  SetScrollRange(SB_VERT, 0, ScrollLimit(HeightUnits(), down), bRedraw);
}

// Keys and the drags' auto-scroll: within the bar's range.
void CLandrithView::ScrollBy(int nBar, int32_t delta) {
  int low = 0;
  int high = 0;
  GetScrollRange(nBar, &low, &high);
  SetScrollPos(nBar, std::clamp(GetScrollPos(nBar) + delta, low, std::max(low, high)));
}
