#pragma once
// CFrameWnd: a top-level window with menu, accelerators, control bars and one
// client window. Commands go to the active view (which passes them to its
// document), then to the frame, then to the application.

#include "platform/afx/wnd.h"

#include <vector>

class CView;
class CDocument;
class CControlBar;
class QMenu;

namespace afx {
struct Accelerator;
class AcceleratorFilter;
}  // namespace afx

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // Creates the window with menu, accelerators, icon and title of the resource id.
  virtual BOOL LoadFrame(UINT nIDResource,
                         DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* pView);
  CDocument* GetActiveDocument() const;
  void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

  void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
  void DockControlBar(CControlBar* pBar);
  void ShowControlBar(CControlBar* pBar, BOOL bShow);
  CControlBar* GetControlBar(UINT nID) const;

  BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pUpdate) override;
  // Runs a command as a menu pick would; FALSE when it is disabled or nobody maps it.
  BOOL ExecuteCommand(UINT nID);
  // Idle work: refreshes toolbar buttons and status panes from their update handlers.
  void UpdateControlBars();
  // The frame's menu bar (null for frames without a menu).
  QMenu* FindMenuPopup(const char* title) const;

  // Used by the accelerator filter.
  BOOL TranslateAccelerator(UINT vk, UINT modifiers, const std::string& text);

 protected:
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void OnDropFiles(const std::string& path) override;
  QWidget* CreateWidget(QWidget* parent) override;
  void AttachChild(CWnd* pChild) override;
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

 private:
  void BuildMenu(UINT nIDResource);
  void UpdateMenu(QMenu* menu);

  CView* m_pActiveView = nullptr;
  DWORD m_dwDockStyle = 0;
  UINT m_nIDResource = 0;
  const std::vector<afx::Accelerator>* m_pAccelerators = nullptr;
  afx::AcceleratorFilter* m_pAcceleratorFilter = nullptr;
  std::vector<CControlBar*> m_controlBars;

  friend class CToolBar;
  friend class CStatusBar;
};
