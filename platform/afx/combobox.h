#pragma once
// CComboBox: a dialog's drop-down list, bound to its member by DDX_Control, or a
// combo box window of its own made by Create. A choice the user makes reaches the
// dialog as WM_COMMAND with CBN_SELCHANGE; changes the program makes send nothing.

#include "platform/afx/dialog.h"

#include <QPointer>
#include <memory>
#include <string>

class QComboBox;
class QWidget;

constexpr UINT CBN_SELCHANGE = 1;
constexpr int CB_ERR = -1;

// Combo box styles: CBS_DROPDOWN has a text field the user types in,
// CBS_DROPDOWNLIST only a list to pick from.
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;

class CComboBox {
 public:
  // FALSE when the window is not a drop-down list.
  BOOL Attach(CWnd* pControl);
  // A child window of the parent holding a combo box of that style; it goes with
  // its parent. A second Create replaces the first window.
  BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
  // The window made by Create, or null.
  CWnd* GetWindow() const { return m_window.get(); }
  // The index of the new last line; CB_ERR without a control.
  int AddString(const char* text);
  void ResetContent();
  int GetCount() const;
  // CB_ERR when no line is selected.
  int GetCurSel() const;
  // -1 clears the selection; an index outside the list answers CB_ERR and clears it too.
  int SetCurSel(int nSelect);
  // The bytes the line was added with.
  std::string GetLBText(int nIndex) const;

 private:
  QPointer<QComboBox> m_combo;
  std::unique_ptr<CWnd> m_window;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CComboBox& rControl);

namespace afx {

QWidget* CreateDropDownList(QWidget* parent);
void ConnectComboBoxNotifications(QWidget* comboBox, CWnd* pDialog, UINT nID);

}  // namespace afx
