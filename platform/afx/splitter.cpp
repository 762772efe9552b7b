/*
 * Lays out a fixed grid of panes, each a window created from a runtime class, with bars between
 * them that the user drags. Each row and column holds an ideal, a minimum and a current size.
 * RecalcLayout turns ideal sizes into current ones through LayoutRowCol, then moves each pane into
 * its cell less a border and hides panes whose cell is empty. Painting, hit testing and dragging
 * all place bars by summing current sizes and gaps with EntryStart, so they agree with the last
 * layout. A drag sets the ideal size of the row or column before the bar and lays out again on
 * every mouse move.
 */
#include "platform/afx/splitter.h"

#include "platform/afx/dc.h"
#include "platform/afx/frame.h"
#include "platform/afx/view.h"

#include <QCursor>
#include <QWidget>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

namespace afx {

// Every entry but the last gets its ideal size, capped by the room left; the last takes whatever
// remains. With a total of 300, a gap of 6 and ideals of 100 and 50 for three entries, the first
// gets 100 (194 left), the second 50 (138 left) and the third 138. A negative total counts as 0.
void LayoutRowCol(std::span<CRowColInfo> info, int total, int gap) {
  int left = std::max(total, 0);
  for (std::size_t i = 0; i < info.size(); ++i) {
    CRowColInfo& entry = info[i];
    if (i + 1 == info.size()) {
      entry.nCurSize = left;
      break;
    }
    // An entry whose ideal is below its minimum is hidden at size 0 rather than shown squeezed.
    int size = entry.nIdealSize < entry.nMinSize ? 0 : entry.nIdealSize;
    size = std::clamp(size, 0, left);
    entry.nCurSize = size;
    left -= size;
    // A hidden entry has no bar after it.
    if (size > 0) left -= std::min(gap, left);
  }
}

}  // namespace afx

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID) {
  // Counts outside 1 to 16 are refused before any layout state is touched.
  if (nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16) return FALSE;
  m_rowInfo.assign(nRows, CRowColInfo{});
  m_colInfo.assign(nCols, CRowColInfo{});
  // Panes are kept row by row: a cell's slot is row × column count + col.
  m_panes.assign(static_cast<std::size_t>(nRows * nCols), nullptr);
  return Create(nullptr, nullptr, dwStyle, CRect(), pParentWnd, nID);
}

BOOL CSplitterWnd::CreateView(int row, int col, const CRuntimeClass* pViewClass, CSize sizeInit,
                              CCreateContext* pContext) {
  // A cell that already holds a live pane is refused.
  if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColumnCount() || GetPane(row, col))
    return FALSE;
  // The initial size becomes the ideal of the whole row and the whole column, so a later view in
  // the same row or column overrides it.
  m_rowInfo[row].nIdealSize = sizeInit.cy;
  m_colInfo[col].nIdealSize = sizeInit.cx;
  CObject* object = pViewClass ? pViewClass->CreateObject() : nullptr;
  auto* wnd = dynamic_cast<CWnd*>(object);
  if (!wnd) {
    delete object;
    return FALSE;
  }
  const CRect rect(0, 0, sizeInit.cx, sizeInit.cy);
  if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, this,
                   IdFromRowCol(row, col), pContext)) {
    // When Create fails, the slot stays empty, so the cell can be tried again.
    return FALSE;
  }
  m_panes[static_cast<std::size_t>(row * GetColumnCount() + col)] = wnd;
  return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColumnCount()) return nullptr;
  CWnd* pane = m_panes[static_cast<std::size_t>(row * GetColumnCount() + col)];
  // A pane whose window no longer exists reads as none, which also frees its cell for CreateView.
  return pane && pane->IsWindow() ? pane : nullptr;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
  if (row < 0 || row >= GetRowCount()) return;
  m_rowInfo[row].nIdealSize = cyIdeal;
  m_rowInfo[row].nMinSize = cyMin;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
  if (col < 0 || col >= GetColumnCount()) return;
  m_colInfo[col].nIdealSize = cxIdeal;
  m_colInfo[col].nMinSize = cxMin;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
  // Unlike the setters, this does no range check, so row must be a valid index.
  cyCur = m_rowInfo[row].nCurSize;
  cyMin = m_rowInfo[row].nMinSize;
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
  cxCur = m_colInfo[col].nCurSize;
  cxMin = m_colInfo[col].nMinSize;
}

void CSplitterWnd::GetInsideRect(CRect& rect) const {
  GetClientRect(&rect);
}

// Each shown entry before index adds its size and one gap; hidden ones add nothing, as in
// LayoutRowCol. Sizes 100, 0 and 50 with a gap of 6 put index 3 at 100+6+50+6 = 162.
int CSplitterWnd::EntryStart(const std::vector<CRowColInfo>& info, int index) const {
  int pos = 0;
  for (int i = 0; i < index; ++i) {
    if (info[i].nCurSize > 0) pos += info[i].nCurSize + kSplitterGap;
  }
  return pos;
}

CRect CSplitterWnd::GetPaneCell(int row, int col) const {
  const int x = EntryStart(m_colInfo, col);
  const int y = EntryStart(m_rowInfo, row);
  return CRect(x, y, x + m_colInfo[col].nCurSize, y + m_rowInfo[row].nCurSize);
}

void CSplitterWnd::RecalcLayout() {
  CRect inside;
  GetInsideRect(inside);
  afx::LayoutRowCol(m_colInfo, inside.Width(), kSplitterGap);
  afx::LayoutRowCol(m_rowInfo, inside.Height(), kSplitterGap);
  for (int row = 0; row < GetRowCount(); ++row) {
    for (int col = 0; col < GetColumnCount(); ++col) {
      CWnd* pane = GetPane(row, col);
      if (!pane) continue;
      CRect cell = GetPaneCell(row, col);
      // Cells are measured from the inside rectangle, so they are moved by its origin.
      cell.OffsetRect(inside.left, inside.top);
      // A row or column laid out at size 0 leaves an empty cell, and its pane is hidden instead of
      // moved.
      if (cell.IsRectEmpty()) {
        pane->GetWidget()->hide();
        continue;
      }
      cell.DeflateRect(kPaneBorder, kPaneBorder);
      // Taking the border off a very small cell can leave a negative size, which is raised to 0.
      pane->MoveWindow(cell.left, cell.top, std::max(cell.Width(), 0), std::max(cell.Height(), 0));
      pane->GetWidget()->show();
    }
  }
  // The bars move with the panes, so the whole splitter repaints.
  Invalidate();
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  // Without a device context the area is only marked for repainting.
  if (!pDC) {
    InvalidateRect(&rect);
    return;
  }
  if (nType == splitBorder) {
    pDC->Draw3dRect(rect, GetSysColorShadow(), GetSysColorHighlight());
    CRect inner = rect;
    inner.DeflateRect(kWindowBorder, kWindowBorder);
    pDC->Draw3dRect(inner, GetSysColorShadow(), GetSysColorFace());
    return;
  }
  pDC->FillSolidRect(rect, GetSysColorFace());
}

void CSplitterWnd::DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside) {
  for (int col = 0; col + 1 < GetColumnCount(); ++col) {
    const int x = EntryStart(m_colInfo, col) + m_colInfo[col].nCurSize;
    // Bar positions only grow, so once one lies past the inside width none of the later ones can
    // show.
    if (x > cxInside) break;
    // A hidden column has no bar after it, matching the gap LayoutRowCol leaves out.
    if (m_colInfo[col].nCurSize > 0)
      OnDrawSplitter(pDC, splitBar, CRect(x, 0, x + kSplitterGap, cyInside));
  }
  for (int row = 0; row + 1 < GetRowCount(); ++row) {
    const int y = EntryStart(m_rowInfo, row) + m_rowInfo[row].nCurSize;
    if (y > cyInside) break;
    if (m_rowInfo[row].nCurSize > 0)
      OnDrawSplitter(pDC, splitBar, CRect(0, y, cxInside, y + kSplitterGap));
  }
  for (int row = 0; row < GetRowCount(); ++row) {
    for (int col = 0; col < GetColumnCount(); ++col) {
      const CRect cell = GetPaneCell(row, col);
      if (!cell.IsRectEmpty()) OnDrawSplitter(pDC, splitBorder, cell);
    }
  }
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd) {
  CWnd* pane = pWnd ? pWnd : GetPane(row, col);
  if (!pane) return;
  if (auto* view = dynamic_cast<CView*>(pane)) {
    if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(view);
  }
  pane->SetFocus();
}

void CSplitterWnd::ActivateNextPane(bool previous, const CWnd* current) {
  const int count = GetRowCount() * GetColumnCount();
  int at = -1;
  for (int i = 0; i < count; ++i) {
    if (m_panes[static_cast<std::size_t>(i)] == current) at = i;
  }
  // Without a current pane the walk starts just before the first (or after the last).
  const int start = at >= 0 ? at : (previous ? 0 : count - 1);
  for (int step = 1; step <= count; ++step) {
    // With four panes and the current one at 3, forward tries 0, 1, 2, 3 and backward tries 2, 1,
    // 0, 3. The current pane comes last, so it is chosen again only when no other visible pane
    // exists.
    const int i = (start + (previous ? count - step : step)) % count;
    const int row = i / GetColumnCount();
    const int col = i % GetColumnCount();
    CWnd* pane = GetPane(row, col);
    if (pane && pane->GetWidget()->isVisible()) {
      SetActivePane(row, col);
      return;
    }
  }
}

void CSplitterWnd::TrackRowSize(int y, int row) {
  // The bar's place becomes the row's ideal size measured from the row's start; a place above that
  // start gives 0.
  m_rowInfo[row].nIdealSize = std::max(0, y - EntryStart(m_rowInfo, row));
}

void CSplitterWnd::TrackColumnSize(int x, int col) {
  m_colInfo[col].nIdealSize = std::max(0, x - EntryStart(m_colInfo, col));
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect inside;
  GetInsideRect(inside);
  dc.FillSolidRect(inside, GetSysColorFace());
  DrawAllSplitBars(&dc, inside.Width(), inside.Height());
}

void CSplitterWnd::OnSize(UINT, int, int) {
  RecalcLayout();
}

// A layout may depend on the window being shown, and showing a window that
// already has its size sends no size change.
void CSplitterWnd::OnShowWindow(BOOL bShow, UINT) {
  // Default handling runs first, and the layout is done only when the window is being shown.
  Default();
  if (bShow) RecalcLayout();
}

// Rows are tested before columns, so where bars cross the row's bar wins. Neither the last entry
// nor a hidden one has a bar after it.
CSplitterWnd::BarHit CSplitterWnd::HitTestBar(CPoint point) const {
  for (int row = 0; row + 1 < GetRowCount(); ++row) {
    if (m_rowInfo[row].nCurSize <= 0) continue;
    const int y = EntryStart(m_rowInfo, row) + m_rowInfo[row].nCurSize;
    if (point.y >= y && point.y < y + kSplitterGap) return {true, row};
  }
  for (int col = 0; col + 1 < GetColumnCount(); ++col) {
    if (m_colInfo[col].nCurSize <= 0) continue;
    const int x = EntryStart(m_colInfo, col) + m_colInfo[col].nCurSize;
    if (point.x >= x && point.x < x + kSplitterGap) return {false, col};
  }
  return {};
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  m_tracking = HitTestBar(point);
  if (m_tracking.index < 0) return;
  const std::vector<CRowColInfo>& info = m_tracking.row ? m_rowInfo : m_colInfo;
  const int barStart = EntryStart(info, m_tracking.index) + info[m_tracking.index].nCurSize;
  // This is where the press fell inside the bar, so dragging keeps that point under the mouse
  // instead of snapping the bar's edge to it. A press 2 pixels into a bar at 100, then a move to
  // 150, puts the bar at 148.
  m_trackOffset = (m_tracking.row ? point.y : point.x) - barStart;
  SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
  if (m_tracking.index < 0) return;
  // The mouse is captured and may leave the splitter; the bar stays inside it,
  // where it can be seen and dragged back.
  CRect inside;
  GetInsideRect(inside);
  // The bar's start may go no further than the inside size minus one gap, so the whole bar stays
  // inside.
  const int limit = std::max((m_tracking.row ? inside.Height() : inside.Width()) - kSplitterGap, 0);
  const int pos = std::clamp((m_tracking.row ? point.y : point.x) - m_trackOffset, 0, limit);
  if (m_tracking.row) {
    TrackRowSize(pos, m_tracking.index);
  } else {
    TrackColumnSize(pos, m_tracking.index);
  }
  RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint) {
  if (m_tracking.index < 0) return;
  m_tracking = {};
  ReleaseCapture();
}

void CSplitterWnd::OnLButtonDblClk(UINT, CPoint) {}

BOOL CSplitterWnd::OnSetCursor(CWnd*, UINT, UINT) {
  const QPoint p = GetClientWidget()->mapFromGlobal(QCursor::pos());
  // During a drag the held bar keeps its cursor, even when the mouse leaves the bar.
  const BarHit hit = m_tracking.index >= 0 ? m_tracking : HitTestBar(CPoint(p.x(), p.y()));
  if (hit.index < 0) {
    GetClientWidget()->unsetCursor();
  } else {
    GetClientWidget()->setCursor(hit.row ? Qt::SplitVCursor : Qt::SplitHCursor);
  }
  return TRUE;
}
