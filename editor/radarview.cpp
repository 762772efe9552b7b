/*
 * Paints the radar pane and turns clicks and drags in it into scrolling of the map view.
 * RadarBoxOf places the minimap in the pane and gives how many map pixels one radar pixel covers.
 * OnDraw uses that box to paint the minimap with a yellow outline of the part the map view shows,
 * and CentreMapView uses the same box the other way to set the map view's scroll positions. Both
 * reach the map through g_pLandrithView and do nothing without a map of positive size.
 */
#include "editor/radarview.h"

#include "editor/landrithview.h"
#include "platform/afx/dc.h"

#include <QImage>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNCREATE(CRadarView, CView)

CRadarView* g_pRadarView = nullptr;

namespace {

constexpr COLORREF kBackground = RGB(200, 200, 200);
constexpr COLORREF kShownArea = RGB(255, 255, 0);

// The minimap's pixels of the box as an 8-bit image in the world's colours. A world
// without a palette shows its indices as greys, so the land's shape stays readable.
QImage MinimapImage(const MapData& map, const RadarBox& box, const NamedPaletteRGBA* palette) {
  QImage image(box.width, box.height, QImage::Format_Indexed8);
  // Index 0 fills what the copy leaves out, where the box is larger than the minimap's stored
  // width or height.
  image.fill(0);
  const std::span<const uint8_t> minimap = map.Minimap();
  const int32_t rows = std::min(box.height, map.MinimapHeight());
  const int32_t columns = std::min(box.width, map.MinimapWidth());
  for (int32_t y = 0; y < rows; ++y) {
    // Rows lie kMinimapSize bytes apart in the minimap buffer whatever the box width, and a buffer
    // too short for a row ends the copy there.
    const size_t start = size_t(y) * MapData::kMinimapSize;
    if (start + size_t(columns) > minimap.size()) break;
    std::memcpy(image.scanLine(y), minimap.data() + start, size_t(columns));
  }
  QList<QRgb> colors(256);
  for (int i = 0; i < 256; ++i) {
    // The first three of each entry's four bytes are taken as red, green and blue.
    colors[i] = palette ? qRgb(palette->colors[4 * i], palette->colors[4 * i + 1],
                               palette->colors[4 * i + 2])
                        : qRgb(i, i, i);
  }
  image.setColorTable(colors);
  return image;
}

// Half of the client minus half of the shown area, integer halves; 0 where the
// client is the smaller.
int32_t CentredStart(int32_t client, int32_t shown) {
  return std::max(0, client / 2 - shown / 2);
}

}  // namespace

RadarBox RadarBoxOf(int32_t widthCells, int32_t heightCells, int32_t clientWidth,
                    int32_t clientHeight) {
  RadarBox box;
  const float w = float(widthCells);
  const float h = float(heightCells);
  box.width = box.height = MapData::kMinimapSize;
  // Example: 64 x 32 cells with a 126 box give height int(32/64*126)=63 and width 126, shownWidth
  // 126-int(126/64*2)=123 and shownHeight 63-int(63/32*8)=48. In a 200 x 100 pane that puts left
  // at 100-61=39 and top at 50-24=26, and mapPixelsX is 1024/126, about 8.13.
  if (heightCells < widthCells) box.height = int32_t(h / w * MapData::kMinimapSize);
  if (widthCells < heightCells) box.width = int32_t(w / h * MapData::kMinimapSize);
  box.shownWidth = box.width - int32_t(float(box.width) / w * 2);
  box.shownHeight = box.height - int32_t(float(box.height) / h * 8);
  box.left = CentredStart(clientWidth, box.shownWidth);
  box.top = CentredStart(clientHeight, box.shownHeight);
  box.mapPixelsX = w * 16 / float(box.width);
  box.mapPixelsY = h * 16 / float(box.height);
  return box;
}

CRadarView::CRadarView() {
  g_pRadarView = this;
}

CRadarView::~CRadarView() {
  // Clears the global only while it still names this view, so a view made later keeps its place.
  if (g_pRadarView == this) g_pRadarView = nullptr;
}

void CRadarView::OnDraw(CDC* pDC) {
  const CLandrithView* mapView = g_pLandrithView;
  const MapData* map = mapView ? mapView->GetMap() : nullptr;
  if (!map || map->Width() <= 0 || map->Height() <= 0) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  const RadarBox box = RadarBoxOf(map->Width(), map->Height(), client.Width(), client.Height());

  // Drawn off screen, then copied to the pane in one BitBlt at the end.
  CMemoryDC memory(client.Width(), client.Height());
  memory.FillSolidRect(client, kBackground);
  const QImage minimap =
      MinimapImage(*map, box, mapView->GameData().FindWorldPaletteRGBA(map->WorldName()));
  memory.SetDIBitsToDevice(box.left, box.top, box.shownWidth, box.shownHeight, minimap, 0, 0);

  CRect shown;
  mapView->GetClientRect(&shown);
  const float zoom = map->Zoom();
  // Scroll positions are in map pixels. Dividing by map pixels per radar pixel and adding the box
  // offset gives pane coordinates. The view's width over zoom is the map width it shows: 800
  // pixels at zoom 0.5 is 1600 map pixels, int(1600/8.13)=196 radar pixels.
  const int32_t left = int32_t(float(mapView->GetScrollPos(SB_HORZ)) / box.mapPixelsX + box.left);
  const int32_t top = int32_t(float(mapView->GetScrollPos(SB_VERT)) / box.mapPixelsY + box.top);
  const int32_t right = left + int32_t(float(int32_t(shown.Width() / zoom)) / box.mapPixelsX);
  const int32_t bottom = top + int32_t(float(int32_t(shown.Height() / zoom)) / box.mapPixelsY);
  CPen pen(PS_SOLID, 1, kShownArea);
  CPen* previous = memory.SelectObject(&pen);
  memory.MoveTo(left, top);
  memory.LineTo(right, top);
  memory.LineTo(right, bottom);
  memory.LineTo(left, bottom);
  memory.LineTo(left, top);
  memory.SelectObject(previous);

  pDC->BitBlt(0, 0, client.Width(), client.Height(), memory, 0, 0);
}

// The memory bitmap covers the whole pane.
BOOL CRadarView::OnEraseBkgnd(CDC*) {
  return TRUE;
}

void CRadarView::CentreMapView(int32_t x, int32_t y) {
  CLandrithView* mapView = g_pLandrithView;
  const MapData* map = mapView ? mapView->GetMap() : nullptr;
  if (!map || map->Width() <= 0 || map->Height() <= 0) return;
  CRect client;
  GetClientRect(&client);
  const RadarBox box = RadarBoxOf(map->Width(), map->Height(), client.Width(), client.Height());
  // The point is made relative to the box and kept at 0 or above, so a click left of or above the
  // box aims at the map's edge.
  const int32_t bx = std::clamp(x - box.left, 0, box.left + box.width);
  const int32_t by = std::clamp(y - box.top, 0, box.top + box.height);
  CRect shown;
  mapView->GetClientRect(&shown);
  const float zoom = map->Zoom();
  const float halfWidth = float(shown.Width()) / zoom * 0.5f;
  const float halfHeight = float(shown.Height()) / zoom * 0.5f;
  // bx times map pixels per radar pixel gives the map point; subtracting half the view's width in
  // map pixels brings that point to the middle.
  mapView->SetScrollPos(SB_HORZ, int32_t(float(int32_t(float(bx) * box.mapPixelsX)) - halfWidth));
  mapView->SetScrollPos(SB_VERT, int32_t(float(int32_t(float(by) * box.mapPixelsY)) - halfHeight));
  mapView->Invalidate();
  Invalidate();
}

void CRadarView::OnLButtonDown(UINT nFlags, CPoint point) {
  m_tracking = true;
  CentreMapView(point.x, point.y);
  CView::OnLButtonDown(nFlags, point);
}

// The pane does not take the mouse: moves outside it, or after the button came up
// outside it, do not scroll.
void CRadarView::OnMouseMove(UINT nFlags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  if (m_tracking && (nFlags & MK_LBUTTON) && client.PtInRect(point))
    CentreMapView(point.x, point.y);
  CView::OnMouseMove(nFlags, point);
}

void CRadarView::OnLButtonUp(UINT nFlags, CPoint point) {
  m_tracking = false;
  CView::OnLButtonUp(nFlags, point);
}
