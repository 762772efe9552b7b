#pragma once
// CScrollBar: a dialog's horizontal scroll bar control. The user's moves reach the
// dialog's OnHScroll with the Win32 scroll codes and a CScrollBar on the control; as
// with a window's own scroll bars, the thumb goes only where the handler puts it with
// SetScrollPos.

#include "platform/afx/dialog.h"

#include <QPointer>
#include <functional>

class QScrollBar;
class QWidget;

class CScrollBar {
 public:
  // FALSE when the window is not a scroll bar.
  BOOL Attach(CWnd* pControl);
  CWnd* GetWindow() const { return m_window; }
  void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
  void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
  // Clamped to the range; returns the old position.
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
  int GetScrollPos() const;

 private:
  CWnd* m_window = nullptr;
  QPointer<QScrollBar> m_bar;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CScrollBar& rControl);

namespace afx {

QWidget* CreateHorizontalScrollBar(QWidget* parent);
// Scroll events of a dialog's scroll bar control, in Win32 codes: nPos is the thumb's
// place for SB_THUMBTRACK and SB_THUMBPOSITION.
void ConnectScrollBarNotifications(QWidget* scrollBar,
                                   std::function<void(UINT nSBCode, UINT nPos)> send);

}  // namespace afx
