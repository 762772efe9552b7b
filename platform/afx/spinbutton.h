#pragma once
// CSpinButtonCtrl: a dialog's pair of arrows that steps the number in its buddy edit,
// bound to its member by DDX_Control. An arrow (or the Up and Down keys in the buddy)
// reads the buddy's number, steps it by one within the range and writes it back; the
// dialog then hears EN_CHANGE from the buddy, as from the user's typing. What is typed
// into the buddy stays as typed: the range binds the arrows only.

#include "platform/afx/dialog.h"

#include <QPointer>

class QWidget;

namespace afx {
class SpinArrows;
}

class CSpinButtonCtrl {
 public:
  // FALSE when the window is not a spin control.
  BOOL Attach(CWnd* pControl);
  // The edit whose text the arrows step; returns the buddy before, or null.
  CWnd* SetBuddy(CWnd* pWndBuddy);
  CWnd* GetBuddy() const;
  // Either order of the bounds is taken; the arrows step within them.
  void SetRange32(int nLower, int nUpper);
  void GetRange32(int& nLower, int& nUpper) const;
  // Clamped into the range and written into the buddy without telling the dialog;
  // returns the position before.
  int SetPos32(int nPos);
  // The buddy's number clamped into the range (the last position when the buddy
  // holds no number, or there is no buddy).
  int GetPos32() const;

 private:
  QPointer<afx::SpinArrows> m_arrows;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CSpinButtonCtrl& rControl);

namespace afx {

QWidget* CreateSpinWidget(QWidget* parent);

}  // namespace afx
