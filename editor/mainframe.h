#pragma once
// The main window: toolbar, status bar, remembered placement and the 2x2
// splitter holding the catalogue, map, radar and section panes.

#include "editor/fixedsplitterwnd.h"
#include "platform/afx/controlbars.h"
#include "platform/afx/frame.h"

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame();

  // Sets the message pane and repaints it at once.
  void SetStatusText(const char* text);

  CFixedSplitterWnd& Splitter() { return m_splitter; }
  CToolBar& ToolBar() { return m_toolBar; }
  CStatusBar& StatusBar() { return m_statusBar; }

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
  void OnDestroy() override;
  void OnShowWindow(BOOL bShow, UINT nStatus) override;

 private:
  bool m_firstShow = true;
  bool m_restoredZoomed = false;
  CStatusBar m_statusBar;
  CToolBar m_toolBar;
  CFixedSplitterWnd m_splitter;
};
