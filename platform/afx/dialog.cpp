#include "platform/afx/dialog.h"

#include "platform/afx/checklistbox.h"
#include "platform/afx/combobox.h"
#include "platform/afx/controltext.h"
#include "platform/afx/edit.h"
#include "platform/afx/listbox.h"
#include "platform/afx/modalhook.h"
#include "platform/afx/resources.h"
#include "platform/afx/scrollbar.h"
#include "platform/afx/spinbutton.h"
#include "platform/afx/winapp.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

// The bytes a control's text was set from.
const char* const kTextBytes = "afxTextBytes";

// One control of a dialog template.
class CControlWnd : public CWnd {
 public:
  CControlWnd(afx::ControlKind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

  // Until the user changes it, the bytes the control's text was set from.
  std::string Text() const {
    QWidget* widget = GetWidget();
    if (auto* notes = afx::AsMultiLineEdit(widget)) return afx::MultiLineText(notes);
    return widget ? afx::ShownText(widget, kTextBytes, ShownText(widget)) : std::string();
  }

  void SetText(const char* text) {
    if (QWidget* widget = GetWidget()) {
      const QSignalBlocker quiet(widget);
      Show(widget, text ? text : "");
    }
  }

 protected:
  QWidget* CreateWidget(QWidget* parent) override {
    QWidget* control = CreateControl(parent);
    Show(control, m_text.c_str());
    return control;
  }

 private:
  // The text a control shows: an edit's, a label's, a button's or a group's title.
  static QString ShownText(const QWidget* widget) {
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    return {};
  }

  // Shows the bytes as the control's text, which keeps them for Text().
  static void Show(QWidget* widget, const char* text) {
    if (auto* notes = afx::AsMultiLineEdit(widget)) return afx::SetMultiLineText(notes, text);
    const QString shown = afx::ShowText(widget, kTextBytes, text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
      edit->setText(shown);
    else if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull())
      label->setText(shown);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
      button->setText(shown);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
      group->setTitle(shown);
  }

  QWidget* CreateControl(QWidget* parent) const {
    switch (m_kind) {
      case afx::ControlKind::Button:
      case afx::ControlKind::DefButton: {
        auto* button = new QPushButton(parent);
        button->setDefault(m_kind == afx::ControlKind::DefButton);
        return button;
      }
      case afx::ControlKind::CheckBox: return new QCheckBox(parent);
      case afx::ControlKind::Edit: return new QLineEdit(parent);
      case afx::ControlKind::MultiLineEdit: return afx::CreateMultiLineEdit(parent);
      case afx::ControlKind::Group: return new QGroupBox(parent);
      case afx::ControlKind::ListBox: return afx::CreateListBoxWidget(parent);
      case afx::ControlKind::SortedListBox: return afx::CreateListBoxWidget(parent, true);
      case afx::ControlKind::DropDownList: return afx::CreateDropDownList(parent);
      case afx::ControlKind::ReadOnlyMultiLineEdit: return afx::CreateReadOnlyMultiLineEdit(parent);
      case afx::ControlKind::CheckListBox: return afx::CreateCheckListWidget(parent);
      case afx::ControlKind::Spin: return afx::CreateSpinWidget(parent);
      case afx::ControlKind::HScrollBar: return afx::CreateHorizontalScrollBar(parent);
      case afx::ControlKind::Icon: {
        auto* label = new QLabel(parent);
        label->setPixmap(
            parent->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
        return label;
      }
      default: return new QLabel(parent);
    }
  }

  afx::ControlKind m_kind;
  std::string m_text;
};

}  // namespace

CWnd* CWnd::GetDesktopWindow() {
  // Stands for "no owner": a window owned by the desktop is a window of its own.
  static CWnd desktop;
  return &desktop;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {
  MapCommand(IDOK, [this] { OnOK(); });
  MapCommand(IDCANCEL, [this] { OnCancel(); });
}

CDialog::~CDialog() {
  if (IsWindow()) DestroyWindow();
}

QWidget* CDialog::CreateWidget(QWidget* parent) {
  auto* dialog = new QDialog(parent);
  // Closing with the window's own button or Escape is Cancel, so an OnCancel
  // override sees every way the user leaves the dialog.
  QObject::connect(dialog, &QDialog::rejected, dialog, [this] {
    if (!m_bEnded) OnCancel();
  });
  return dialog;
}

BOOL CDialog::CreateFromTemplate() {
  const afx::DialogTemplate* dialogTemplate = afx::FindDialog(m_nIDTemplate);
  if (!dialogTemplate) return FALSE;
  // A dialog stays a window of its own; its owner (the main window unless one is
  // named) keeps it in front and centres it. The desktop as owner means none.
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  if (owner == GetDesktopWindow()) owner = nullptr;
  if (!Create(nullptr, dialogTemplate->title.c_str(), WS_CAPTION | WS_SYSMENU, CRect(), owner,
              m_nIDTemplate)) {
    return FALSE;
  }
  GetWidget()->setFixedSize(dialogTemplate->size.cx, dialogTemplate->size.cy);
  for (const afx::DialogControl& control : dialogTemplate->controls) {
    auto wnd = std::make_unique<CControlWnd>(control.kind, control.text);
    if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, control.rect, this, control.id))
      return FALSE;
    if (auto* button = qobject_cast<QAbstractButton*>(wnd->GetWidget())) {
      const UINT id = control.id;
      QObject::connect(button, &QAbstractButton::clicked, button, [this, id] { ClickButton(id); });
    }
    ConnectEditNotifications(wnd->GetWidget(), control.id);
    afx::ConnectListBoxNotifications(wnd->GetWidget(), this, control.id);
    afx::ConnectCheckListNotifications(wnd->GetWidget(), this, control.id);
    afx::ConnectComboBoxNotifications(wnd->GetWidget(), this, control.id);
    CWnd* bar = wnd.get();
    afx::ConnectScrollBarNotifications(wnd->GetWidget(), [this, bar](UINT nSBCode, UINT nPos) {
      CScrollBar control;
      control.Attach(bar);
      OnHScroll(nSBCode, nPos, &control);
    });
    m_controls.push_back(std::move(wnd));
  }
  GiveLabelsTheirControls();
  return TRUE;
}

void CDialog::ConnectEditNotifications(QWidget* control, UINT nID) {
  const auto changed = [this, nID] {
    SendMessage(WM_COMMAND, (WPARAM(EN_CHANGE) << 16) | (nID & 0xFFFF), 0);
  };
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    QObject::connect(edit, &QLineEdit::textEdited, edit, changed);
  else if (auto* notes = qobject_cast<QPlainTextEdit*>(control); notes && !notes->isReadOnly())
    QObject::connect(notes, &QPlainTextEdit::textChanged, notes, changed);
}

// A label's "&" marks its access key, which moves the focus to the control
// after it in the template, as a dialog's static text does.
void CDialog::GiveLabelsTheirControls() {
  for (size_t i = 0; i + 1 < m_controls.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(m_controls[i]->GetWidget());
    if (label != nullptr && label->text().contains('&')) {
      label->setBuddy(m_controls[i + 1]->GetWidget());
    }
  }
}

intptr_t CDialog::DoModal() {
  m_bEnded = false;
  m_nResult = IDCANCEL;
  if (!CreateFromTemplate()) {
    m_controls.clear();
    return -1;
  }
  auto* dialog = static_cast<QDialog*>(GetWidget());
  if (OnInitDialog()) focusFirstControl();
  if (!m_bEnded) {
    if (afx::ModalHook* hook = afx::GetModalHook()) {
      hook->RunDialog(*this);
    } else {
      // A modal dialog holds up its owner, not every window of the program: the
      // support library's status windows stay usable beside it.
      dialog->setWindowModality(Qt::WindowModal);
      dialog->exec();
    }
  }
  DestroyWindow();
  m_controls.clear();
  return m_nResult;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  if (IsWindow()) return FALSE;
  m_nIDTemplate = nIDTemplate;
  m_pParentWnd = pParentWnd;
  m_bEnded = false;
  if (!CreateFromTemplate()) {
    m_controls.clear();
    return FALSE;
  }
  if (OnInitDialog()) focusFirstControl();
  return TRUE;
}

// OnInitDialog left the focus to the dialog: the keyboard goes to the first control,
// in tab order, that takes it, so what the user types lands there at once.
void CDialog::focusFirstControl() {
  for (const std::unique_ptr<CWnd>& control : m_controls) {
    QWidget* widget = control->GetWidget();
    if (widget && widget->isEnabled() && !widget->isHidden() &&
        (widget->focusPolicy() & Qt::TabFocus)) {
      widget->setFocus(Qt::TabFocusReason);
      // As the system's dialogs do, an edit that gets the focus has its text selected,
      // so typing replaces it.
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
      return;
    }
  }
  GetWidget()->setFocus();
}

void CDialog::EndDialog(int nResult) {
  m_nResult = nResult;
  m_bEnded = true;
  if (auto* dialog = qobject_cast<QDialog*>(GetWidget())) dialog->done(nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::ClickButton(UINT nID) {
  OnCmdMsg(nID, CN_COMMAND, nullptr);
}

void CDialog::SetDlgItemText(UINT nID, const char* text) {
  if (auto* control = dynamic_cast<CControlWnd*>(GetDlgItem(nID))) control->SetText(text);
}

void CDialog::CheckDlgButton(UINT nID, UINT nCheck) {
  CWnd* control = GetDlgItem(nID);
  if (auto* box = control ? qobject_cast<QAbstractButton*>(control->GetWidget()) : nullptr) {
    const QSignalBlocker quiet(box);
    box->setChecked(nCheck != 0);
  }
}

UINT CDialog::IsDlgButtonChecked(UINT nID) const {
  CWnd* control = GetDlgItem(nID);
  auto* box = control ? qobject_cast<QAbstractButton*>(control->GetWidget()) : nullptr;
  return box && box->isChecked() ? 1 : 0;
}

std::string CDialog::GetDlgItemText(UINT nID) const {
  auto* control = dynamic_cast<CControlWnd*>(GetDlgItem(nID));
  return control ? control->Text() : std::string();
}
