#include "editor/landrithview.h"

#include "platform/afx/dc.h"

IMPLEMENT_DYNCREATE(CLandrithView, CView)
IMPLEMENT_DYNCREATE(CRadarView, CView)
IMPLEMENT_DYNCREATE(CSectionView, CView)
IMPLEMENT_DYNCREATE(CItemView, CView)
IMPLEMENT_DYNCREATE(CItemFrame, CView)

namespace {

constexpr UINT kItemViewId = 1;

}  // namespace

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
void CItemView::OnDraw(CDC*) {}

CItemFrame::CItemFrame() : m_pItemView(nullptr) {}

void CItemFrame::OnDraw(CDC*) {}

int CItemFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CView::OnCreate(lpCreateStruct) == -1) return -1;
  // The catalogue view lives as this pane's child window, which deletes it with
  // itself (also when its creation fails).
  m_pItemView = new CItemView;
  CRect rect;
  GetClientRect(&rect);
  if (!m_pItemView->Create(nullptr, nullptr,
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, this,
                           kItemViewId)) {
    m_pItemView = nullptr;
    return -1;
  }
  return 0;
}

void CItemFrame::OnSize(UINT, int cx, int cy) {
  Default();
  if (m_pItemView && m_pItemView->IsWindow()) m_pItemView->MoveWindow(0, 0, cx, cy);
}
