#pragma once
// CComboBox: a dialog's drop-down list, bound to its member by DDX_Control. A
// choice the user makes reaches the dialog as WM_COMMAND with CBN_SELCHANGE;
// changes the program makes send nothing.

#include "platform/afx/dialog.h"

#include <QPointer>
#include <string>

class QComboBox;
class QWidget;

constexpr UINT CBN_SELCHANGE = 1;
constexpr int CB_ERR = -1;

class CComboBox {
 public:
  // FALSE when the window is not a drop-down list.
  BOOL Attach(CWnd* pControl);
  // The index of the new last line; CB_ERR without a control.
  int AddString(const char* text);
  void ResetContent();
  int GetCount() const;
  // CB_ERR when no line is selected.
  int GetCurSel() const;
  // -1 clears the selection; an index outside the list answers CB_ERR and clears it too.
  int SetCurSel(int nSelect);
  std::string GetLBText(int nIndex) const;

 private:
  QPointer<QComboBox> m_combo;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CComboBox& rControl);

namespace afx {

QWidget* CreateDropDownList(QWidget* parent);
void ConnectComboBoxNotifications(QWidget* comboBox, CWnd* pDialog, UINT nID);

}  // namespace afx
