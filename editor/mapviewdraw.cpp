// The map view's frame: its layers in drawing order, the placement previews under
// the mouse, scrolling and size.
#include "editor/landrithview.h"

#include "editor/viewpresenttarget.h"

// Draws nothing, and the device context goes unused.
void CLandrithView::OnDraw(CDC*) {}

void CLandrithView::OnPaint() {
  CView::OnPaint();
}

// Only the renderer paints the window.
BOOL CLandrithView::OnEraseBkgnd(CDC*) {
  // Returning nonzero reports the background as already erased, so the window is not filled before
  // each paint.
  return TRUE;
}

void CLandrithView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
}

void CLandrithView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  CView::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CLandrithView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  CView::OnVScroll(nSBCode, nPos, pScrollBar);
}

// Ignores its argument and leaves the scroll positions unchanged.
void CLandrithView::ResetScrolling(BOOL) {}

// Stores the flag and invalidates the view so the next paint uses it.
void CLandrithView::ShowTriggers(bool show) {
  m_bShowTriggers = show;
  Invalidate();
}

// As with triggers, the new flag takes effect on the next paint.
void CLandrithView::ShowGrid(bool show) {
  m_bShowGrid = show;
  Invalidate();
}

// Each drawing layer and preview below has an empty body, so calling it draws nothing.
void CLandrithView::DrawBackground() {}
void CLandrithView::DrawGameAreaBands() {}
void CLandrithView::DrawCursorPreview() {}
void CLandrithView::DrawSelection() {}
void CLandrithView::DrawRegionRectangle() {}
void CLandrithView::DrawTriggers() {}
void CLandrithView::DrawGrid() {}
void CLandrithView::DrawSectionPreview(const CatalogSection&, int32_t, int32_t) {}
void CLandrithView::DrawSectionEdgeMatch(const CatalogSection&, int32_t, int32_t) {}
void CLandrithView::DrawSeamMark(int32_t, int32_t, bool, bool) {}
void CLandrithView::DrawUnitPreview(const CatalogUnit&, int32_t, int32_t) {}
void CLandrithView::DrawFeaturePreview(const CatalogFeature&, int32_t, int32_t) {}
void CLandrithView::DrawStartPositionPreview(int32_t, int32_t, ZephTexture) {}
