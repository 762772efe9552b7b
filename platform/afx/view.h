#pragma once
// CView: a window that shows a document. Commands reach the view first, then its
// document.

#include "platform/afx/wnd.h"

class CDocument;

constexpr int MA_ACTIVATE = 1;

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CDocument* GetDocument() const { return m_pDocument; }
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pUpdate) override;

 protected:
  virtual void OnDraw(CDC* pDC) = 0;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void OnPaint() override;
  int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override;

 private:
  CDocument* m_pDocument = nullptr;
  friend class CDocument;
};
