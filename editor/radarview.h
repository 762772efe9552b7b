#pragma once
// The radar pane: the whole map from its minimap, with the part the map view shows.
#include "platform/afx/view.h"

class CRadarView : public CView {
  DECLARE_DYNCREATE(CRadarView)
 public:
  CRadarView();
  ~CRadarView() override;

 protected:
  void OnDraw(CDC* pDC) override;
};

// The radar view of the one main window; null while there is none.
extern CRadarView* g_pRadarView;
