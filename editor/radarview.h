#pragma once
// The radar pane: the whole map from its minimap, with the part the map view shows.
// A click or a drag in it centres the map view on that point.
#include "platform/afx/view.h"

#include <cstdint>

// Where the minimap lies in the radar pane. The minimap holds the map scaled into a
// 126 x 126 box with its aspect kept; the game's area leaves out the map's last tile
// column and its last four tile rows.
struct RadarBox {
  int32_t width = 0;  // pixels of the minimap the map fills
  int32_t height = 0;
  int32_t shownWidth = 0;  // the game's area of it
  int32_t shownHeight = 0;
  int32_t left = 0;  // the shown area's top-left in the pane
  int32_t top = 0;
  float mapPixelsX = 0;  // map pixels per radar pixel
  float mapPixelsY = 0;
};

// The box of a map of that many cells (both above 0) in a pane of that client size:
// centred, or at the pane's edge where the pane is the smaller.
RadarBox RadarBoxOf(int32_t widthCells, int32_t heightCells, int32_t clientWidth,
                    int32_t clientHeight);

class CRadarView : public CView {
  DECLARE_DYNCREATE(CRadarView)
 public:
  CRadarView();
  ~CRadarView() override;

  // Scrolls the map view so that the map point under the pane point (x, y) comes to
  // the middle of it, as far as its scroll ranges allow.
  void CentreMapView(int32_t x, int32_t y);

 protected:
  void OnDraw(CDC* pDC) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;

 private:
  bool m_tracking = false;  // the left button went down here and has not come up
};

// The radar view of the one main window; null while there is none.
extern CRadarView* g_pRadarView;
