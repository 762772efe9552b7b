#pragma once
// The frame's toolbar and status bar.

#include "platform/afx/wnd.h"

#include <vector>

class QAction;
class QLabel;
class CFrameWnd;

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
  DWORD GetDockStyle() const { return m_dwDockStyle; }
  DWORD GetBarStyle() const { return m_dwBarStyle; }
  // Runs the update handlers of the bar's items through the frame's route.
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHandler) = 0;

 protected:
  DWORD m_dwDockStyle = 0;
  DWORD m_dwBarStyle = 0;
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  // Flat buttons are the only kind Qt draws, so TBSTYLE_FLAT needs no work.
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID = AFX_IDW_TOOLBAR);
  // Buttons from the toolbar resource, in its order.
  BOOL LoadToolBar(UINT nIDResource);
  int GetCount() const { return static_cast<int>(m_buttons.size()); }
  UINT GetItemID(int nIndex) const;
  QAction* GetButtonAction(int nIndex) const;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHandler) override;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  std::vector<std::pair<UINT, QAction*>> m_buttons;
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  using CWnd::Create;
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
              UINT nID = AFX_IDW_STATUS_BAR);
  // ID_SEPARATOR makes the stretching message pane; other ids show their string.
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  UINT GetItemID(int nIndex) const;
  BOOL SetPaneText(int nIndex, const char* lpszNewText, BOOL bUpdate = TRUE);
  std::string GetPaneText(int nIndex) const;
  BOOL IsPaneEnabled(int nIndex) const;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHandler) override;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  std::vector<std::pair<UINT, QLabel*>> m_panes;
};
