#include "editor/radarview.h"

IMPLEMENT_DYNCREATE(CRadarView, CView)

CRadarView* g_pRadarView = nullptr;

CRadarView::CRadarView() {
  g_pRadarView = this;
}

CRadarView::~CRadarView() {
  if (g_pRadarView == this) g_pRadarView = nullptr;
}

void CRadarView::OnDraw(CDC*) {}
