// Editing on the map view: what the mouse buttons, mouse moves, keys and the
// auto-scroll timers do in each mode, and the commands of the map's popup menu.
#include "editor/landrithview.h"

void CLandrithView::OnLButtonDown(UINT nFlags, CPoint point) {
  CView::OnLButtonDown(nFlags, point);
}

void CLandrithView::OnLButtonUp(UINT nFlags, CPoint point) {
  CView::OnLButtonUp(nFlags, point);
}

void CLandrithView::OnRButtonDown(UINT nFlags, CPoint point) {
  CView::OnRButtonDown(nFlags, point);
}

void CLandrithView::OnRButtonUp(UINT nFlags, CPoint point) {
  CView::OnRButtonUp(nFlags, point);
}

void CLandrithView::OnMouseMove(UINT nFlags, CPoint point) {
  CView::OnMouseMove(nFlags, point);
}

void CLandrithView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CLandrithView::OnTimer(uintptr_t nIDEvent) {
  CView::OnTimer(nIDEvent);
}

void CLandrithView::StartLandLasso() {}
void CLandrithView::StartClearArea() {}
void CLandrithView::EndLandLasso() {}
void CLandrithView::ClearSelections() {}

void CLandrithView::OnDeleteUnit() {}
void CLandrithView::OnUnitProperties() {}
void CLandrithView::OnDeleteFeature() {}
void CLandrithView::OnDeleteStartPosition() {}
void CLandrithView::OnDeleteTrigger() {}
void CLandrithView::OnTriggerProperties() {}
