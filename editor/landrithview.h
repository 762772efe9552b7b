#pragma once
// The map, radar and section panes of the main window (the catalogue pane is in
// editor/itemview.h). Each is an empty view for now.

#include "platform/afx/view.h"

class CLandrithView : public CView {
  DECLARE_DYNCREATE(CLandrithView)
 public:
  CLandrithView();
  ~CLandrithView() override;
  BOOL Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
              const CRect& rect, CWnd* pParentWnd, UINT nID,
              CCreateContext* pContext = nullptr) override;

 protected:
  void OnDraw(CDC* pDC) override;
};

class CRadarView : public CView {
  DECLARE_DYNCREATE(CRadarView)
 protected:
  void OnDraw(CDC* pDC) override;
};

class CSectionView : public CView {
  DECLARE_DYNCREATE(CSectionView)
 public:
  BOOL Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
              const CRect& rect, CWnd* pParentWnd, UINT nID,
              CCreateContext* pContext = nullptr) override;

 protected:
  void OnDraw(CDC* pDC) override;
};

// The map view of the one main window; null while there is none.
extern CLandrithView* g_pLandrithView;
