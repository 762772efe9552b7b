#pragma once
// The four panes of the main window. Each is an empty view for now: the map view,
// the radar view, the section view and the catalogue frame with its view.

#include "platform/afx/view.h"

class CLandrithView : public CView {
  DECLARE_DYNCREATE(CLandrithView)
 public:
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

class CItemView : public CView {
  DECLARE_DYNCREATE(CItemView)
 protected:
  void OnDraw(CDC* pDC) override;
};

// The catalogue pane: a view that holds the catalogue view as its child.
class CItemFrame : public CView {
  DECLARE_DYNCREATE(CItemFrame)
 public:
  CItemFrame();
  CItemView* GetItemView() const { return m_pItemView; }

 protected:
  void OnDraw(CDC* pDC) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  CItemView* m_pItemView;
};
