#pragma once
// CListBox: a dialog's list box control, bound to its member by DDX_Control. A
// double-click on a line reaches the dialog as WM_COMMAND with LBN_DBLCLK, a
// selection the user makes with LBN_SELCHANGE; changes the program makes send
// nothing. A sorted list box keeps its lines in order without regard to case.

#include "platform/afx/dialog.h"

#include <QPointer>
#include <string>

class QListWidget;
class QWidget;

constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr int LB_ERR = -1;

class CListBox {
 public:
  // FALSE when the window is not a list box.
  BOOL Attach(CWnd* pControl);
  // The index of the new line (the last one unless the list is sorted); LB_ERR
  // without a control.
  int AddString(const char* text);
  void ResetContent();
  // The first line from nStartAfter + 1 on (wrapping) that equals the text
  // without regard to case; LB_ERR when none does.
  int FindStringExact(int nStartAfter, const char* text) const;
  int GetCount() const;
  // LB_ERR when no line is selected.
  int GetCurSel() const;
  // -1 clears the selection; an index outside the list answers LB_ERR and clears it too.
  int SetCurSel(int nSelect);
  // The bytes the line was added with.
  std::string GetText(int nIndex) const;

 protected:
  QPointer<QListWidget> m_list;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CListBox& rControl);

namespace afx {

QWidget* CreateListBoxWidget(QWidget* parent, bool sorted = false);
void ConnectListBoxNotifications(QWidget* listBox, CWnd* pDialog, UINT nID);

}  // namespace afx
