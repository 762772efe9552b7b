#pragma once
// CWnd: a window of the program over one Qt widget. Qt events arrive as the
// handler calls the program overrides (OnPaint, OnLButtonDown, OnTimer ...); a
// handler that calls the base version asks for Qt's own processing.

#include "platform/afx/cmdtarget.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QEvent;
class QWidget;
class QScrollBar;
class CDC;
class CFrameWnd;
struct CCreateContext;

namespace afx {
class WndBridge;
struct PostBox;
}  // namespace afx

namespace afx {

// A window handle a worker thread may keep: posting through it is safe from any
// thread and fails once the window is gone, however long the handle lives.
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(std::shared_ptr<PostBox> box) : m_box(std::move(box)) {}
  bool Post(UINT message, WPARAM wParam, LPARAM lParam) const;

 private:
  std::shared_ptr<PostBox> m_box;
};

}  // namespace afx

using HWND = afx::WindowHandle;
BOOL PostMessage(const HWND& hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// The mouse cursor's position in screen coordinates.
BOOL GetCursorPos(CPoint* point);

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;  // the creation context, when there is one
  DWORD style = 0;
  CRect rect;
  UINT id = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

class CScrollBar;

// Hit-test code handed to OnSetCursor for the client area.
constexpr UINT HTCLIENT = 1;

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  virtual BOOL Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
                      const CRect& rect, CWnd* pParentWnd, UINT nID,
                      CCreateContext* pContext = nullptr);
  // Destroys the window and its children: OnDestroy parent first, then the
  // widgets, then PostNcDestroy children first (views and frames delete
  // themselves there).
  virtual BOOL DestroyWindow();

  QWidget* GetWidget() const;        // the whole window, for placing it
  QWidget* GetClientWidget() const;  // the client area, which paints and takes input
  bool IsWindow() const { return GetWidget() != nullptr; }
  static CWnd* FromWidget(const QWidget* widget);
  // The owner that makes a dialog a window of its own (never a real window).
  static CWnd* GetDesktopWindow();

  UINT GetDlgCtrlID() const { return m_nID; }
  CWnd* GetParent() const;
  CWnd* GetDlgItem(UINT nID) const;
  CFrameWnd* GetParentFrame() const;
  DWORD GetStyle() const { return m_dwStyle; }
  BOOL ModifyStyle(DWORD remove, DWORD add);

  void GetClientRect(CRect* rect) const;
  void GetWindowRect(CRect* rect) const;  // screen coordinates, frame included
  void ScreenToClient(CPoint* point) const;
  void MoveWindow(int x, int y, int width, int height, BOOL bRepaint = TRUE);
  void MoveWindow(const CRect& rect, BOOL bRepaint = TRUE);
  BOOL ShowWindow(int nCmdShow);
  // Returns whether the window was disabled before.
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowVisible() const;
  BOOL IsZoomed() const;
  BOOL IsIconic() const;
  void UpdateWindow();
  void Invalidate(BOOL bErase = TRUE);
  void InvalidateRect(const CRect* rect, BOOL bErase = TRUE);
  void SetWindowText(const char* text);
  // The bytes the title was set from while it shows them.
  std::string GetWindowText() const;
  CWnd* SetFocus();

  uintptr_t SetTimer(uintptr_t nIDEvent, UINT nElapse);
  BOOL KillTimer(uintptr_t nIDEvent);
  CWnd* SetCapture();
  static BOOL ReleaseCapture();
  static CWnd* GetCapture();

  // The message is queued for the window's thread and dropped when the window is
  // gone before it arrives. A worker thread posts through GetSafeHwnd(), which
  // stays valid when this object does not.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  HWND GetSafeHwnd() const { return HWND(m_postBox); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Win32-style scroll bars (WS_HSCROLL / WS_VSCROLL): the position only moves
  // when the program sets it, usually from its OnHScroll / OnVScroll.
  void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
  // The part of the content the window shows at once, in scroll units: the thumb is
  // that long against the range, so it shows how much of the content is in view.
  void SetScrollPage(int nBar, int nPage);
  void GetScrollRange(int nBar, int* lpMinPos, int* lpMaxPos) const;
  int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
  int GetScrollPos(int nBar) const;

  void DragAcceptFiles(BOOL bAccept = TRUE);
  int MessageBox(const char* lpszText, const char* lpszCaption = nullptr, UINT nType = 0);

  // The event bridge calls these; they are public only for it.
  bool DispatchEvent(QWidget* target, QEvent* event);
  void DispatchTimer(int qtTimerId);
  void DispatchPosted(UINT message, WPARAM wParam, LPARAM lParam);
  void DispatchScroll(int nBar, int action);

 protected:
  // A child window of this one was made and is about to get OnCreate; frames give
  // their panes and bars their places here.
  virtual void AttachChild(CWnd* pChild) { (void)pChild; }
  // Builds the Qt widget of this window class; the base makes a plain QWidget.
  virtual QWidget* CreateWidget(QWidget* parent);
  // Messages posted or sent by number; the base looks them up in the map.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);

  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  virtual void OnDestroy();
  virtual void PostNcDestroy() {}
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* pDC);
  virtual void OnSize(UINT nType, int cx, int cy);
  virtual void OnShowWindow(BOOL bShow, UINT nStatus);
  virtual void OnClose();
  virtual void OnSetFocus(CWnd* pOldWnd);
  virtual void OnLButtonDown(UINT nFlags, CPoint point);
  virtual void OnLButtonUp(UINT nFlags, CPoint point);
  virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
  virtual void OnRButtonDown(UINT nFlags, CPoint point);
  virtual void OnRButtonUp(UINT nFlags, CPoint point);
  virtual void OnMouseMove(UINT nFlags, CPoint point);
  // The mouse left the client area.
  virtual void OnMouseLeave();
  virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  virtual void OnTimer(uintptr_t nIDEvent);
  virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  virtual void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  virtual void OnDropFiles(const std::string& path);
  // A button went down in the window; views become the active view here.
  virtual int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);

  // Called from a handler: let Qt process the event as it would without us.
  void Default() { m_bCallDefault = true; }

 private:
  void AddScrollBars(DWORD dwStyle);
  void AttachBridge();
  bool DispatchClientEvent(QEvent* event);
  bool DispatchWindowEvent(QEvent* event);
  bool DispatchMouse(QEvent* event);
  bool DispatchKey(QEvent* event, bool down);
  void CollectTree(std::vector<CWnd*>& out);
  void Detach();
  QScrollBar* ScrollBar(int nBar) const;

  QWidget* m_pWidget = nullptr;
  QWidget* m_pClient = nullptr;
  afx::WndBridge* m_pBridge = nullptr;
  std::shared_ptr<afx::PostBox> m_postBox;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  UINT m_nID = 0;
  DWORD m_dwStyle = 0;
  bool m_bCallDefault = false;
  std::unordered_map<uintptr_t, int> m_timers;  // program id -> Qt timer id
  std::unordered_map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messages;
  struct ScrollState {
    int min = 0;
    int max = 0;
    int pos = 0;
    int page = 0;  // 0: none set
  };
  ScrollState m_scroll[2];

  friend class CFrameWnd;
};
