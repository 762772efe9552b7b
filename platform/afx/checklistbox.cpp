/*
 * Tags list-box widgets as check lists with a dynamic property and lets CCheckListBox work only on
 * widgets carrying that tag. A widget must come from CreateCheckListWidget for Attach and
 * ConnectCheckListNotifications to accept it. Lines added or marked by the program change the
 * widget with its signals blocked. The connection made by ConnectCheckListNotifications turns each
 * remaining itemChanged into a WM_COMMAND carrying CLBN_CHKCHANGE to the dialog.
 */
#include "platform/afx/checklistbox.h"

#include <QListWidget>
#include <QSignalBlocker>

namespace {

const char* const kCheckListProperty = "afxCheckList";

bool IsCheckList(const QWidget* widget) {
  return widget && widget->property(kCheckListProperty).toBool();
}

}  // namespace

BOOL CCheckListBox::Attach(CWnd* pControl) {
  if (!pControl || !IsCheckList(pControl->GetWidget())) {
    // Clearing m_list on refusal makes the later calls see no control rather than one attached
    // before.
    m_list = nullptr;
    return FALSE;
  }
  return CListBox::Attach(pControl);
}

int CCheckListBox::AddString(const char* text) {
  const int at = CListBox::AddString(text);
  if (at == LB_ERR) return LB_ERR;
  // Without the blocker, setting the flag and state would emit itemChanged and reach the dialog as
  // if the user had checked the line.
  const QSignalBlocker quiet(m_list);
  QListWidgetItem* item = m_list->item(at);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return at;
}

void CCheckListBox::SetCheck(int nIndex, int nCheck) {
  QListWidgetItem* item = m_list ? m_list->item(nIndex) : nullptr;
  if (!item) return;
  const QSignalBlocker quiet(m_list);
  item->setCheckState(nCheck ? Qt::Checked : Qt::Unchecked);
}

int CCheckListBox::GetCheck(int nIndex) const {
  const QListWidgetItem* item = m_list ? m_list->item(nIndex) : nullptr;
  return item && item->checkState() == Qt::Checked ? 1 : 0;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CCheckListBox& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}

namespace afx {

QWidget* CreateCheckListWidget(QWidget* parent) {
  QWidget* list = CreateListBoxWidget(parent);
  list->setProperty(kCheckListProperty, true);
  return list;
}

void ConnectCheckListNotifications(QWidget* checkList, CWnd* pDialog, UINT nID) {
  auto* list = qobject_cast<QListWidget*>(checkList);
  if (!list || !IsCheckList(list)) return;
  // Lines are not editable and the program's own changes are silenced, so a change
  // reaching here is the user's check mark.
  QObject::connect(list, &QListWidget::itemChanged, list, [pDialog, nID] {
    // For nID 1001 (0x3E9) this gives wParam 0x002803E9: CLBN_CHKCHANGE, 40 or 0x28, in the high
    // word and the id in the low word.
    pDialog->SendMessage(WM_COMMAND, (WPARAM(CLBN_CHKCHANGE) << 16) | (nID & 0xFFFF), 0);
  });
}

}  // namespace afx
