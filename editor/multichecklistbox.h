#pragma once
// CMultiCheckListBox: a check list box with extended selection whose check boxes act
// on the whole selection. A click on a line's check box, a double-click on it, or
// Space on the caret line, when that line is selected, sets the mark of every
// selected line to the opposite of that line's and tells the dialog with
// CLBN_CHKCHANGE; on a line that is not selected they do what the plain check list
// box does. A click also takes the focus.
#include "platform/afx/checklistbox.h"

#include <QPointer>

class QObject;

class CMultiCheckListBox : public CCheckListBox {
 public:
  CMultiCheckListBox() = default;
  ~CMultiCheckListBox();
  CMultiCheckListBox(const CMultiCheckListBox&) = delete;
  CMultiCheckListBox& operator=(const CMultiCheckListBox&) = delete;

  // FALSE when the window is not a check list box.
  BOOL Attach(CWnd* pControl);
  BOOL GetSel(int nIndex) const;
  // Selects or deselects one line; the dialog is not told.
  void SetSel(int nIndex, BOOL bSelect = TRUE);
  // What the user's toggle of a selected line does; false (nothing done) for a line
  // that is not selected.
  bool ToggleSelected(int nIndex);

 private:
  QPointer<QObject> m_filter;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CMultiCheckListBox& rControl);
