#include "editor/landrithview.h"

#include "platform/afx/dc.h"

IMPLEMENT_DYNCREATE(CLandrithView, CView)
IMPLEMENT_DYNCREATE(CRadarView, CView)
IMPLEMENT_DYNCREATE(CSectionView, CView)

CLandrithView* g_pLandrithView = nullptr;

CLandrithView::CLandrithView() {
  g_pLandrithView = this;
}

CLandrithView::~CLandrithView() {
  if (g_pLandrithView == this) g_pLandrithView = nullptr;
}

// The map view scrolls itself with its own bars.
BOOL CLandrithView::Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
                           const CRect& rect, CWnd* pParentWnd, UINT nID,
                           CCreateContext* pContext) {
  return CView::Create(lpszClassName, lpszWindowName,
                       dwStyle | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect,
                       pParentWnd, nID, pContext);
}

void CLandrithView::OnDraw(CDC*) {}
void CRadarView::OnDraw(CDC*) {}

BOOL CSectionView::Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
                          const CRect& rect, CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  return CView::Create(lpszClassName, lpszWindowName, dwStyle | WS_HSCROLL, rect, pParentWnd, nID,
                       pContext);
}

void CSectionView::OnDraw(CDC*) {}
