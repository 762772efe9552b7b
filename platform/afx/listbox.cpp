/*
 * CListBox runs a QListWidget that the dialog created through CreateListBoxWidget and that
 * DDX_Control attaches. Each line keeps the bytes it was added with in a data role next to its
 * display text, so GetText returns exactly what AddString received. Sorting is a dynamic property
 * set when the widget is created and read by AddString. Program changes run under QSignalBlocker,
 * so only user actions reach the connections that send WM_COMMAND notifications to the dialog.
 */
#include "platform/afx/listbox.h"

#include "platform/afx/controltext.h"
#include "platform/os/qt/qttext.h"

#include <QListWidget>
#include <QSignalBlocker>

namespace {

// The same property name is written at creation and read by AddString.
const char* const kSortedProperty = "afxSorted";

bool IsSorted(const QListWidget* list) {
  return list->property(kSortedProperty).toBool();
}

}  // namespace

BOOL CListBox::Attach(CWnd* pControl) {
  // A null control, or one that is not a QListWidget, leaves m_list null; every method then
  // answers LB_ERR, 0 or an empty string, and QPointer also becomes null if the widget is deleted.
  m_list = pControl ? qobject_cast<QListWidget*>(pControl->GetWidget()) : nullptr;
  return m_list ? TRUE : FALSE;
}

int CListBox::AddString(const char* text) {
  if (!m_list) return LB_ERR;
  const QSignalBlocker quiet(m_list);
  // A null text adds an empty line.
  const std::string_view bytes = text ? text : "";
  const QString line = os::qt::toQt(bytes);
  int at = m_list->count();
  if (IsSorted(m_list)) {
    // After the lines that sort before it or equal it, so equal lines keep their order.
    at = 0;
    while (at < m_list->count() &&
           QString::compare(m_list->item(at)->text(), line, Qt::CaseInsensitive) <= 0) {
      ++at;
    }
  }
  auto* item = new QListWidgetItem(line);
  // The original bytes are stored so that GetText can return them even if converting them for
  // display changed them.
  item->setData(afx::kTextBytesRole, afx::TextBytes(bytes));
  m_list->insertItem(at, item);
  return at;
}

void CListBox::ResetContent() {
  if (!m_list) return;
  const QSignalBlocker quiet(m_list);
  m_list->clear();
}

int CListBox::FindStringExact(int nStartAfter, const char* text) const {
  if (!m_list || m_list->count() == 0) return LB_ERR;
  const QString wanted = os::qt::toQt(text ? text : "");
  const int count = m_list->count();
  // An out-of-range start, -1 included, searches from 0; with 3 lines and nStartAfter 1 the rows
  // are checked in the order 2, 0, 1.
  const int first = nStartAfter < 0 || nStartAfter >= count ? 0 : nStartAfter + 1;
  for (int step = 0; step < count; ++step) {
    const int at = (first + step) % count;
    if (QString::compare(m_list->item(at)->text(), wanted, Qt::CaseInsensitive) == 0) return at;
  }
  return LB_ERR;
}

int CListBox::GetCount() const {
  return m_list ? m_list->count() : 0;
}

int CListBox::GetCurSel() const {
  if (!m_list) return LB_ERR;
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  // The widget allows only single selection, so there is at most one selected line.
  return selected.isEmpty() ? LB_ERR : m_list->row(selected.first());
}

int CListBox::SetCurSel(int nSelect) {
  if (!m_list) return LB_ERR;
  const QSignalBlocker quiet(m_list);
  if (nSelect < 0 || nSelect >= m_list->count()) {
    m_list->clearSelection();
    return LB_ERR;
  }
  // ClearAndSelect replaces the old selection and also moves the current row.
  m_list->setCurrentRow(nSelect, QItemSelectionModel::ClearAndSelect);
  return nSelect;
}

std::string CListBox::GetText(int nIndex) const {
  const QListWidgetItem* item = m_list ? m_list->item(nIndex) : nullptr;
  return item ? afx::TextOf(item->text(), item->data(afx::kTextBytesRole)) : std::string();
}

void DDX_Control(CDataExchange* pDX, int nIDC, CListBox& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}

namespace afx {

QWidget* CreateListBoxWidget(QWidget* parent, bool sorted) {
  auto* list = new QListWidget(parent);
  // Stored on the widget so that AddString, which only has the widget, knows whether to sort.
  list->setProperty(kSortedProperty, sorted);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return list;
}

void ConnectListBoxNotifications(QWidget* listBox, CWnd* pDialog, UINT nID) {
  auto* list = qobject_cast<QListWidget*>(listBox);
  if (!list) return;
  QObject::connect(list, &QListWidget::itemDoubleClicked, list, [pDialog, nID] {
    // The notification code goes in the high word and the control id in the low word: LBN_DBLCLK
    // for id 1001 gives 0x000203E9.
    pDialog->SendMessage(WM_COMMAND, (WPARAM(LBN_DBLCLK) << 16) | (nID & 0xFFFF), 0);
  });
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [pDialog, nID] {
    pDialog->SendMessage(WM_COMMAND, (WPARAM(LBN_SELCHANGE) << 16) | (nID & 0xFFFF), 0);
  });
}

}  // namespace afx
