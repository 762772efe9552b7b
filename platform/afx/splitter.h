#pragma once
// A static splitter: a fixed grid of panes divided by bars the user can drag.
// Each row and column keeps {minimum, ideal, current} sizes; RecalcLayout lays
// the panes out from the ideal sizes, and the layout, tracking and drawing steps
// are virtual so a program can change them.

#include "platform/afx/wnd.h"

#include <span>
#include <vector>

struct CRowColInfo {
  int nMinSize = 0;
  int nIdealSize = 0;
  int nCurSize = 0;
};

namespace afx {

// Lays out entries along one axis of `total` pixels with `gap` pixels between
// shown entries: every entry but the last gets its ideal size (none when that is
// below its minimum, less when space runs out); the last takes what is left.
void LayoutRowCol(std::span<CRowColInfo> info, int total, int gap);

}  // namespace afx

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
 public:
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

  // Width of the system's window border, and the splitter's measures built on it.
  static constexpr int kWindowBorder = 1;
  static constexpr int kPaneBorder = 2 * kWindowBorder;
  static constexpr int kSplitterGap = 6;

  BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                    UINT nID = AFX_IDW_PANE_FIRST);
  // Creates a pane and takes sizeInit as the ideal size of its row and column.
  virtual BOOL CreateView(int row, int col, const CRuntimeClass* pViewClass, CSize sizeInit,
                          CCreateContext* pContext);

  int GetRowCount() const { return static_cast<int>(m_rowInfo.size()); }
  int GetColumnCount() const { return static_cast<int>(m_colInfo.size()); }
  CWnd* GetPane(int row, int col) const;
  UINT IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
  void SetRowInfo(int row, int cyIdeal, int cyMin);
  void SetColumnInfo(int col, int cxIdeal, int cxMin);
  void GetRowInfo(int row, int& cyCur, int& cyMin) const;
  void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
  const CRowColInfo& RowInfo(int row) const { return m_rowInfo[row]; }
  const CRowColInfo& ColumnInfo(int col) const { return m_colInfo[col]; }
  // The cell of a pane, border included, in splitter client coordinates.
  CRect GetPaneCell(int row, int col) const;

  virtual void RecalcLayout();
  virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);
  virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
  // Makes the next (or previous) shown pane after `current` active, wrapping around.
  void ActivateNextPane(bool previous, const CWnd* current);
  // y (x) is where the top (left) of the bar below (right of) the row (column)
  // now lies; the row's (column's) ideal size follows it.
  virtual void TrackRowSize(int y, int row);
  virtual void TrackColumnSize(int x, int col);
  virtual void DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside);

 protected:
  void GetInsideRect(CRect& rect) const;
  void OnPaint() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnShowWindow(BOOL bShow, UINT nStatus) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

  std::vector<CRowColInfo> m_rowInfo;
  std::vector<CRowColInfo> m_colInfo;

 private:
  struct BarHit {
    bool row = false;  // a row bar (horizontal) or a column bar
    int index = -1;    // the row or column above or left of the bar
  };
  BarHit HitTestBar(CPoint point) const;
  int EntryStart(const std::vector<CRowColInfo>& info, int index) const;

  std::vector<CWnd*> m_panes;
  BarHit m_tracking;
  int m_trackOffset = 0;
};
