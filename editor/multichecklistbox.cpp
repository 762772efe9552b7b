/*
 * A check list box with extended selection that checks or unchecks all selected lines together.
 * Attach installs an event filter on both the list and its viewport. A left press or double-click
 * on a check indicator, or an unmodified Space, goes to ToggleSelected before the list sees it.
 * When that call toggles, the filter consumes the event, and after a press also the release that
 * follows, so the list's own one-line toggle never runs. ToggleSelected then reports the change to
 * the parent dialog as a CLBN_CHKCHANGE command.
 */
#include "editor/multichecklistbox.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// Asks the list's style where the check indicator of the item under the point lies; returns false
// when no item is there.
bool OnCheckBox(QListWidget* list, QPoint at) {
  const QModelIndex index = list->indexAt(at);
  if (!index.isValid()) return false;
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.rect = list->visualRect(index);
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  return list->style()
      ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
      .contains(at);
}

// Sees the user's toggles before the list's own check handling does, which would
// change the clicked line alone.
class SelectionToggleFilter : public QObject {
 public:
  SelectionToggleFilter(QListWidget* list, CMultiCheckListBox* owner)
      : QObject(list), m_list(list), m_owner(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_list->viewport()) return OnMouse(event);
    if (watched == m_list && event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // An unselected current row makes this return false, so the list handles Space itself.
      if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier)
        return m_owner->ToggleSelected(m_list->currentRow());
    }
    return false;
  }

 private:
  bool OnMouse(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease && m_eatRelease) {
      // The list would toggle the clicked line on the release of a press we took.
      m_eatRelease = false;
      return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !OnCheckBox(m_list, at)) return false;
    m_list->setFocus(Qt::MouseFocusReason);
    m_eatRelease = m_owner->ToggleSelected(m_list->indexAt(at).row());
    return m_eatRelease;
  }

  QListWidget* m_list;
  CMultiCheckListBox* m_owner;
  bool m_eatRelease = false;
};

}  // namespace

CMultiCheckListBox::~CMultiCheckListBox() {
  delete m_filter;
}

BOOL CMultiCheckListBox::Attach(CWnd* pControl) {
  if (!CCheckListBox::Attach(pControl)) return FALSE;
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Attaching again replaces the earlier filter rather than stacking a second one.
  delete m_filter;
  m_filter = new SelectionToggleFilter(m_list, this);
  m_list->installEventFilter(m_filter);
  // Mouse events reach the viewport, while key presses reach the list itself.
  m_list->viewport()->installEventFilter(m_filter);
  return TRUE;
}

BOOL CMultiCheckListBox::GetSel(int nIndex) const {
  const QListWidgetItem* line = m_list ? m_list->item(nIndex) : nullptr;
  return line && line->isSelected() ? TRUE : FALSE;
}

void CMultiCheckListBox::SetSel(int nIndex, BOOL bSelect) {
  QListWidgetItem* line = m_list ? m_list->item(nIndex) : nullptr;
  if (!line) return;
  const QSignalBlocker quiet(m_list);
  line->setSelected(bSelect != FALSE);
}

bool CMultiCheckListBox::ToggleSelected(int nIndex) {
  if (!GetSel(nIndex)) return false;
  // Every selected line takes the opposite of the clicked line's check: clicking a checked line
  // unchecks all selected lines, whatever their own state.
  const int mark = GetCheck(nIndex) ? 0 : 1;
  for (int i = 0; i < GetCount(); ++i) {
    if (GetSel(i)) SetCheck(i, mark);
  }
  CWnd* control = CWnd::FromWidget(m_list);
  if (CWnd* dialog = control ? control->GetParent() : nullptr) {
    // The high word carries the notification code and the low word the control id.
    dialog->SendMessage(WM_COMMAND,
                        (WPARAM(CLBN_CHKCHANGE) << 16) | (control->GetDlgCtrlID() & 0xFFFF), 0);
  }
  return true;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CMultiCheckListBox& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}
