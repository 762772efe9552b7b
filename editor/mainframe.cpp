/*
 * Builds the main window. During creation it restores the saved placement, then creates a flat
 * dockable toolbar and a four-pane status bar, and creation fails if either one fails. The client
 * area is a static 2x2 splitter whose panes hold the item frame, radar, section and map views; the
 * row sizes are set once all four exist. Whether the restored placement was maximised is kept from
 * creation until the first show, which then maximises instead of showing normally. Destruction
 * saves the placement back.
 */
#include "editor/mainframe.h"

#include "editor/appwindowposition.h"
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/radarview.h"
#include "editor/resource.h"
#include "editor/sectionview.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

// Pane 0, the separator, is the message pane that SetStatusText writes to; the other three show
// the lock keys.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

constexpr int kMinimumRowHeight = 64;

}  // namespace

CMainFrame::CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  m_restoredZoomed =
      RestoreAppWindowPosition(GetWidget(), "Landrith", "MainWindow", 1.0, 1.0, false);
  const DWORD barStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS |
                         CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
  if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT, barStyle, AFX_IDW_TOOLBAR) ||
      !m_toolBar.LoadToolBar(IDR_MAINFRAME)) {
    return -1;
  }
  if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
      !m_statusBar.SetIndicators(kIndicators, 4)) {
    return -1;
  }
  m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_toolBar);
  return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (!m_splitter.CreateStatic(this, 2, 2, WS_CHILD | WS_VISIBLE | FSS_ANCHOR_ROWS,
                               AFX_IDW_PANE_FIRST)) {
    return FALSE;
  }
  if (!m_splitter.CreateView(0, 0, RUNTIME_CLASS(CItemFrame), CSize(200, 380), pContext) ||
      !m_splitter.CreateView(1, 0, RUNTIME_CLASS(CRadarView), CSize(200, 200), pContext) ||
      !m_splitter.CreateView(1, 1, RUNTIME_CLASS(CSectionView), CSize(640, 200), pContext) ||
      !m_splitter.CreateView(0, 1, RUNTIME_CLASS(CLandrithView), CSize(640, 380), pContext)) {
    return FALSE;
  }
  // Row 0 asks for 380 pixels and row 1 for 176; neither shrinks below kMinimumRowHeight.
  m_splitter.SetRowInfo(0, 380, kMinimumRowHeight);
  m_splitter.SetRowInfo(1, 176, kMinimumRowHeight);
  m_splitter.RecalcLayout();
  return TRUE;
}

void CMainFrame::OnDestroy() {
  SaveAppWindowPosition(GetWidget(), "Landrith", "MainWindow");
  CFrameWnd::OnDestroy();
}

void CMainFrame::OnShowWindow(BOOL bShow, UINT nStatus) {
  if (bShow && m_firstShow && m_restoredZoomed) {
    ShowWindow(SW_SHOWMAXIMIZED);
    m_firstShow = false;
    return;
  }
  CFrameWnd::OnShowWindow(bShow, nStatus);
}

void CMainFrame::SetStatusText(const char* text) {
  m_statusBar.SetPaneText(0, text, TRUE);
}
