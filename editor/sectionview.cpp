#include "editor/sectionview.h"

IMPLEMENT_DYNCREATE(CSectionView, CView)

CSectionView* g_pSectionView = nullptr;

CSectionView::CSectionView() {
  g_pSectionView = this;
}

CSectionView::~CSectionView() {
  if (g_pSectionView == this) g_pSectionView = nullptr;
}

BOOL CSectionView::Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
                          const CRect& rect, CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  return CView::Create(lpszClassName, lpszWindowName, dwStyle | WS_HSCROLL, rect, pParentWnd, nID,
                       pContext);
}

void CSectionView::OnDraw(CDC*) {}
