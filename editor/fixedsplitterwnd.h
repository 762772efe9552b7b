#pragma once
// The main window's splitter: a static splitter whose behaviour comes from bits
// of its own window style, with fixed border colours and no mouse-wheel use.

#include "platform/afx/splitter.h"

// Style bits (the class-specific low bits of the window style).
constexpr DWORD FSS_ANCHOR_COLUMNS = 0x04;  // the last column keeps its width
constexpr DWORD FSS_ANCHOR_ROWS = 0x08;     // the last row keeps its height
constexpr DWORD FSS_NO_TRACKING = 0x10;     // bars cannot be dragged
constexpr DWORD FSS_EQUAL_COLUMNS = 0x20;   // columns share the width (wins over 0x04)
constexpr DWORD FSS_EQUAL_ROWS = 0x40;      // rows share the height (wins over 0x08)

class CFixedSplitterWnd : public CSplitterWnd {
 public:
  void RecalcLayout() override;
  void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;
  void SetActivePane(int row, int col, CWnd* pWnd = nullptr) override;
  void TrackRowSize(int y, int row) override;
  void TrackColumnSize(int x, int col) override;

 protected:
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

 private:
  bool Tracks() const { return !(GetStyle() & FSS_NO_TRACKING); }
};
