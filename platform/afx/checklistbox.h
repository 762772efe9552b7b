#pragma once
// CCheckListBox: a dialog's list box whose lines carry check marks, bound to its
// member by DDX_Control. A check mark the user changes reaches the dialog as
// WM_COMMAND with CLBN_CHKCHANGE; marks the program sets send nothing.

#include "platform/afx/listbox.h"

constexpr UINT CLBN_CHKCHANGE = 40;

class CCheckListBox : public CListBox {
 public:
  // FALSE when the window is not a check list box.
  BOOL Attach(CWnd* pControl);
  // A new unchecked line; its index, or LB_ERR without a control.
  int AddString(const char* text);
  // 1 checked, 0 not; a line outside the list is left alone.
  void SetCheck(int nIndex, int nCheck);
  // 0 for a line outside the list.
  int GetCheck(int nIndex) const;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CCheckListBox& rControl);

namespace afx {

QWidget* CreateCheckListWidget(QWidget* parent);
void ConnectCheckListNotifications(QWidget* checkList, CWnd* pDialog, UINT nID);

}  // namespace afx
