#include "platform/afx/listbox.h"

#include <QListWidget>

BOOL CListBox::Attach(CWnd* pControl) {
  m_list = pControl ? qobject_cast<QListWidget*>(pControl->GetWidget()) : nullptr;
  return m_list ? TRUE : FALSE;
}

int CListBox::AddString(const char* text) {
  if (!m_list) return LB_ERR;
  m_list->addItem(QString::fromLatin1(text ? text : ""));
  return m_list->count() - 1;
}

int CListBox::GetCount() const {
  return m_list ? m_list->count() : 0;
}

int CListBox::GetCurSel() const {
  if (!m_list) return LB_ERR;
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  return selected.isEmpty() ? LB_ERR : m_list->row(selected.first());
}

int CListBox::SetCurSel(int nSelect) {
  if (!m_list) return LB_ERR;
  if (nSelect < 0 || nSelect >= m_list->count()) {
    m_list->clearSelection();
    return LB_ERR;
  }
  m_list->setCurrentRow(nSelect, QItemSelectionModel::ClearAndSelect);
  return nSelect;
}

std::string CListBox::GetText(int nIndex) const {
  const QListWidgetItem* item = m_list ? m_list->item(nIndex) : nullptr;
  return item ? item->text().toLatin1().toStdString() : std::string();
}

void DDX_Control(CDataExchange* pDX, int nIDC, CListBox& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}

namespace afx {

QWidget* CreateListBoxWidget(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return list;
}

void ConnectListBoxNotifications(QWidget* listBox, CWnd* pDialog, UINT nID) {
  auto* list = qobject_cast<QListWidget*>(listBox);
  if (!list) return;
  QObject::connect(list, &QListWidget::itemDoubleClicked, list, [pDialog, nID] {
    pDialog->SendMessage(WM_COMMAND, (WPARAM(LBN_DBLCLK) << 16) | (nID & 0xFFFF), 0);
  });
}

}  // namespace afx
