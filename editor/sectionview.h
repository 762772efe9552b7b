#pragma once
// The section pane: a strip of thumbnails of the catalogue group being shown.
#include "platform/afx/view.h"

class CSectionView : public CView {
  DECLARE_DYNCREATE(CSectionView)
 public:
  CSectionView();
  ~CSectionView() override;
  BOOL Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
              const CRect& rect, CWnd* pParentWnd, UINT nID,
              CCreateContext* pContext = nullptr) override;

 protected:
  void OnDraw(CDC* pDC) override;
};

// The section view of the one main window; null while there is none.
extern CSectionView* g_pSectionView;
