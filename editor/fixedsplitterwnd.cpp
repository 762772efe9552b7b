/*
 * Before the base class lays out the panes, RecalcLayout resizes the column and row records
 * according to this window's own style bits, either into equal shares or measured from the far
 * end. When anchoring is on, a bar drag keeps the dragged entry's ideal size and moves the change
 * onto the next entry. With FSS_NO_TRACKING set, the mouse handlers fall back to default
 * processing, and wheel messages are always swallowed.
 */
#include "editor/fixedsplitterwnd.h"

#include "editor/fixedsplitterlayout.h"
#include "platform/afx/dc.h"

void CFixedSplitterWnd::RecalcLayout() {
  // Records are only resized while the window is visible, but the base layout runs in every case,
  // after them.
  if (IsWindowVisible()) {
    CRect inside;
    GetInsideRect(inside);
    const DWORD style = GetStyle();
    // The equal bit is tested first, so it wins when both bits are set; with neither bit set, the
    // records stay as the base class keeps them.
    if (style & FSS_EQUAL_COLUMNS) {
      DivideEqually(m_colInfo, inside.Width(), kSplitterGap);
    } else if (style & FSS_ANCHOR_COLUMNS) {
      DivideAnchored(m_colInfo, inside.Width(), kSplitterGap, kWindowBorder);
    }
    if (style & FSS_EQUAL_ROWS) {
      DivideEqually(m_rowInfo, inside.Height(), kSplitterGap);
    } else if (style & FSS_ANCHOR_ROWS) {
      DivideAnchored(m_rowInfo, inside.Height(), kSplitterGap, kWindowBorder);
    }
  }
  CSplitterWnd::RecalcLayout();
}

void CFixedSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (nType != splitBorder) {
    CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
    return;
  }
  // Without a device context the border is only invalidated, so it is drawn on the next paint.
  if (!pDC) {
    InvalidateRect(&rect, FALSE);
    return;
  }
  pDC->Draw3dRect(rect, RGB(180, 75, 25), RGB(245, 5, 25));
  CRect inner = rect;
  // The second frame sits inside the first, inset by the window border on each side.
  inner.DeflateRect(kWindowBorder, kWindowBorder);
  pDC->Draw3dRect(inner, RGB(145, 95, 75), RGB(220, 65, 40));
}

void CFixedSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd) {
  CSplitterWnd::SetActivePane(row, col, pWnd);
}

// With anchoring, a drag moves the bar where the user sees it while the sizes
// stay measured from the far end: the neighbour takes the change and the dragged
// entry's ideal size stays as it was.
void CFixedSplitterWnd::TrackRowSize(int y, int row) {
  // Example: with ideal size 100 and a drag to 130, the next row gains 100 - 130 = -30 and this
  // row goes back to 100.
  const int remembered = m_rowInfo[row].nIdealSize;
  CSplitterWnd::TrackRowSize(y, row);
  // The last row has no neighbour, so it keeps the size the base class set.
  if ((GetStyle() & FSS_ANCHOR_ROWS) && row + 1 < GetRowCount()) {
    m_rowInfo[row + 1].nIdealSize += remembered - m_rowInfo[row].nIdealSize;
    m_rowInfo[row].nIdealSize = remembered;
  }
}

void CFixedSplitterWnd::TrackColumnSize(int x, int col) {
  const int remembered = m_colInfo[col].nIdealSize;
  CSplitterWnd::TrackColumnSize(x, col);
  if ((GetStyle() & FSS_ANCHOR_COLUMNS) && col + 1 < GetColumnCount()) {
    m_colInfo[col + 1].nIdealSize += remembered - m_colInfo[col].nIdealSize;
    m_colInfo[col].nIdealSize = remembered;
  }
}

void CFixedSplitterWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  // With tracking off, clicks get default window processing instead of starting a bar drag.
  if (Tracks())
    CSplitterWnd::OnLButtonDown(nFlags, point);
  else
    Default();
}

void CFixedSplitterWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
  if (Tracks())
    CSplitterWnd::OnLButtonDblClk(nFlags, point);
  else
    Default();
}

void CFixedSplitterWnd::OnMouseMove(UINT nFlags, CPoint point) {
  if (Tracks())
    CSplitterWnd::OnMouseMove(nFlags, point);
  else
    Default();
}

BOOL CFixedSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  // Without tracking, this returns FALSE after default processing instead of using the splitter's
  // cursor handling.
  if (Tracks()) return CSplitterWnd::OnSetCursor(pWnd, nHitTest, message);
  Default();
  return FALSE;
}

BOOL CFixedSplitterWnd::OnMouseWheel(UINT, short, CPoint) {
  return TRUE;
}
