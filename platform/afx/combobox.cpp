/*
 * CComboBox works a QComboBox that it either makes through ComboBoxWnd in Create or finds on a
 * dialog's control through Attach and DDX_Control. Every list method goes through m_combo and
 * answers CB_ERR, zero or an empty string while it is null. Each line keeps the bytes it was added
 * from under afx::kTextBytesRole, so GetLBText returns them unchanged. Changes the program makes
 * run under a QSignalBlocker, so only the user's choices reach the dialog as CBN_SELCHANGE.
 */
#include "platform/afx/combobox.h"

#include "platform/afx/controltext.h"
#include "platform/os/qt/qttext.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

class ComboBoxWnd : public CWnd {
 protected:
  // The field is editable only when the style's two low bits are exactly CBS_DROPDOWN. For
  // example, CBS_DROPDOWN | CBS_AUTOHSCROLL (0x42) masks to 0x2 and is editable, while
  // CBS_DROPDOWNLIST (0x3) masks to 0x3 and is not.
  QWidget* CreateWidget(QWidget* parent) override {
    auto* combo = new QComboBox(parent);
    // A typed text scrolls sideways in its field, as CBS_AUTOHSCROLL asks; the
    // field has no other mode.
    combo->setEditable((GetStyle() & CBS_DROPDOWNLIST) == CBS_DROPDOWN);
    // Enter in the field adds no line, so the list holds only what AddString put there and the
    // indices it returned stay valid.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
  }
};

}  // namespace

BOOL CComboBox::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID) {
  // This is cleared first so that a failed Create leaves no earlier control attached.
  m_combo = nullptr;
  m_window = std::make_unique<ComboBoxWnd>();
  if (!m_window->Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID)) {
    m_window.reset();
    return FALSE;
  }
  return Attach(m_window.get());
}

BOOL CComboBox::Attach(CWnd* pControl) {
  m_combo = pControl ? qobject_cast<QComboBox*>(pControl->GetWidget()) : nullptr;
  return m_combo ? TRUE : FALSE;
}

int CComboBox::AddString(const char* text) {
  if (!m_combo) return CB_ERR;
  // Adding the first line to an empty QComboBox makes it current, which would otherwise send
  // CBN_SELCHANGE.
  const QSignalBlocker quiet(m_combo);
  const std::string_view bytes = text ? text : "";
  m_combo->addItem(os::qt::toQt(bytes));
  const int at = m_combo->count() - 1;
  m_combo->setItemData(at, afx::TextBytes(bytes), afx::kTextBytesRole);
  return at;
}

void CComboBox::ResetContent() {
  if (!m_combo) return;
  const QSignalBlocker quiet(m_combo);
  m_combo->clear();
}

int CComboBox::GetCount() const {
  return m_combo ? m_combo->count() : 0;
}

int CComboBox::GetCurSel() const {
  if (!m_combo || m_combo->currentIndex() < 0) return CB_ERR;
  return m_combo->currentIndex();
}

int CComboBox::SetCurSel(int nSelect) {
  if (!m_combo) return CB_ERR;
  const QSignalBlocker quiet(m_combo);
  const bool inside = nSelect >= 0 && nSelect < m_combo->count();
  // With three lines, SetCurSel(5) clears the selection with index -1 and answers CB_ERR.
  m_combo->setCurrentIndex(inside ? nSelect : -1);
  return inside ? nSelect : CB_ERR;
}

std::string CComboBox::GetLBText(int nIndex) const {
  if (!m_combo || nIndex < 0 || nIndex >= m_combo->count()) return {};
  return afx::TextOf(m_combo->itemText(nIndex), m_combo->itemData(nIndex, afx::kTextBytesRole));
}

void DDX_Control(CDataExchange* pDX, int nIDC, CComboBox& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}

namespace afx {

// A dialog template's drop-down list only offers a pick from its lines; the user cannot type in
// it.
QWidget* CreateDropDownList(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(false);
  return combo;
}

void ConnectComboBoxNotifications(QWidget* comboBox, CWnd* pDialog, UINT nID) {
  auto* combo = qobject_cast<QComboBox*>(comboBox);
  if (!combo) return;
  // The combo is the context object, so the connection ends when it is destroyed. For id 1005
  // (0x3ED), wParam is 0x000103ED: the notification code is in the high word and the id in the low
  // word.
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [pDialog, nID] {
    pDialog->SendMessage(WM_COMMAND, (WPARAM(CBN_SELCHANGE) << 16) | (nID & 0xFFFF), 0);
  });
}

}  // namespace afx
