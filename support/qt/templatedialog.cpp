/*
 * Runs library dialog templates and their procedures on the Qt-backed window layer.
 * registerTemplate converts each template once, from dialog units to pixels in the template's
 * font. LibraryDialog is both a CDialog and a VendrakDialogWindow: it relays init, commands, hot
 * keys, timers and destroy to the procedure as Vendrak messages, and it exposes its controls
 * through the library interface. QtDialogBackend runs modal dialogs on the application thread,
 * queuing the call there and blocking when asked from another thread, and it creates modeless ones
 * only on that thread.
 */
#include "support/qt/templatedialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QScreen>
#include <QThread>
#include <functional>
#include <memory>
#include <set>

#include "platform/afx/combobox.h"
#include "platform/afx/dialog.h"
#include "platform/afx/listbox.h"
#include "platform/afx/resources.h"
#include "platform/os/qt/qttext.h"
#include "platform/os/sync.h"
#include "support/qt/hotkeys.h"
#include "support/qt/windowplacement.h"

namespace vendrak::qt {
namespace {

// Hidden kinds map to their visible counterparts and are hidden after creation in OnInitDialog.
// Static falls through to the default.
afx::ControlKind controlKind(VendrakControlKind kind) {
  switch (kind) {
    case VendrakControlKind::Button:
    case VendrakControlKind::HiddenButton: return afx::ControlKind::Button;
    case VendrakControlKind::DefaultButton: return afx::ControlKind::DefButton;
    case VendrakControlKind::CheckBox:
    case VendrakControlKind::HiddenCheckBox: return afx::ControlKind::CheckBox;
    case VendrakControlKind::MultiLineEdit: return afx::ControlKind::MultiLineEdit;
    case VendrakControlKind::ReadOnlyMultiLineEdit:
    case VendrakControlKind::ScrollingReadOnlyEdit: return afx::ControlKind::ReadOnlyMultiLineEdit;
    case VendrakControlKind::SortedListBox: return afx::ControlKind::SortedListBox;
    case VendrakControlKind::DropDownList: return afx::ControlKind::DropDownList;
    case VendrakControlKind::Static: break;
  }
  return afx::ControlKind::Static;
}

bool isHidden(VendrakControlKind kind) {
  return kind == VendrakControlKind::HiddenButton || kind == VendrakControlKind::HiddenCheckBox;
}

QFont templateFont(const VendrakDialogTemplate& dialogTemplate) {
  QFont font(QString::fromLatin1(dialogTemplate.fontName), dialogTemplate.fontPoints);
  // The templates' fonts are rarely installed on Linux: a look-alike of the same kind.
  font.setStyleHint(QString::fromLatin1(dialogTemplate.fontName).startsWith("Courier")
                        ? QFont::TypeWriter
                        : QFont::SansSerif);
  return font;
}

// The window layer's template for a library template, registered once.
void registerTemplate(const VendrakDialogTemplate& dialogTemplate) {
  // The set is keyed by template id, so a later template with an id already used is ignored. Both
  // callers reach here only on the application thread.
  static std::set<uint32_t> registered;
  if (!registered.insert(dialogTemplate.id).second) return;
  const QFont font = templateFont(dialogTemplate);
  const CRect size =
      afx::DialogUnitsToPixels(font, 0, 0, dialogTemplate.width, dialogTemplate.height);
  // The window size is converted at origin 0,0, while each control keeps its own origin in pixels.
  afx::DialogTemplate converted{dialogTemplate.caption, {size.Width(), size.Height()}, {}};
  for (size_t i = 0; i < dialogTemplate.controlCount; ++i) {
    const VendrakDialogControl& control = dialogTemplate.controls[i];
    converted.controls.push_back(
        {controlKind(control.kind), static_cast<UINT>(control.id), control.text,
         afx::DialogUnitsToPixels(font, control.x, control.y, control.width, control.height)});
  }
  afx::RegisterDialog(dialogTemplate.id, std::move(converted));
}

// The dialog window: Escape and the close box are IDCANCEL for the procedure to
// act on (or not), as the library's dialogs expect; they never close it alone.
class LibraryQDialog : public QDialog {
 public:
  LibraryQDialog(QWidget* parent, std::function<void()> cancel)
      : QDialog(parent), m_cancel(std::move(cancel)) {}
  void reject() override { m_cancel(); }

 private:
  std::function<void()> m_cancel;
};

class LibraryDialog final : public CDialog, public VendrakDialogWindow {
 public:
  LibraryDialog(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc, intptr_t param)
      : CDialog(dialogTemplate.id, CWnd::GetDesktopWindow()),
        m_template(dialogTemplate),
        m_proc(proc),
        m_param(param) {
    // Every command id from 0 to 0xFFFF reaches the procedure as VENDRAK_WM_COMMAND, with the id
    // as wParam and lParam 0. Raw WM_COMMAND and WM_HOTKEY pass their parameters through
    // unchanged.
    MapCommandRange(0, 0xFFFF, [this](UINT id) { Send(VENDRAK_WM_COMMAND, id, 0); });
    MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM lParam) {
      return Send(VENDRAK_WM_COMMAND, wParam, lParam);
    });
    MapMessage(WM_HOTKEY, [this](WPARAM wParam, LPARAM lParam) {
      return Send(VENDRAK_WM_HOTKEY, wParam, lParam);
    });
  }

  void SetItemText(int32_t id, const char* text) override {
    SetDlgItemText(static_cast<UINT>(id), text);
  }
  std::string GetItemText(int32_t id) const override {
    return GetDlgItemText(static_cast<UINT>(id));
  }
  // ShowItem and EnableItem do nothing when the id has no control.
  void ShowItem(int32_t id, bool show) override {
    if (CWnd* item = Item(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
  }
  void EnableItem(int32_t id, bool enable) override {
    if (CWnd* item = Item(id)) item->EnableWindow(enable);
  }
  void SetCheck(int32_t id, bool checked) override {
    CheckDlgButton(static_cast<UINT>(id), checked ? 1 : 0);
  }
  bool GetCheck(int32_t id) const override {
    return IsDlgButtonChecked(static_cast<UINT>(id)) != 0;
  }

  // The control is tried as a list box and then as a combo box, and whichever attaches is acted
  // on.
  void ResetItems(int32_t id) override {
    CListBox list;
    CComboBox combo;
    if (list.Attach(Item(id))) list.ResetContent();
    if (combo.Attach(Item(id))) combo.ResetContent();
  }
  int AddItem(int32_t id, const char* text) override {
    CListBox list;
    CComboBox combo;
    // Returns the added line, or -1 when the id is neither a list box nor a combo box.
    if (list.Attach(Item(id))) return list.AddString(text);
    return combo.Attach(Item(id)) ? combo.AddString(text) : -1;
  }
  void SelectItem(int32_t id, int index) override {
    CListBox list;
    CComboBox combo;
    if (list.Attach(Item(id))) list.SetCurSel(index);
    if (combo.Attach(Item(id))) combo.SetCurSel(index);
  }
  int SelectedItem(int32_t id) const override {
    CListBox list;
    CComboBox combo;
    if (list.Attach(Item(id))) return list.GetCurSel();
    return combo.Attach(Item(id)) ? combo.GetCurSel() : -1;
  }
  // Looks for an exact match from the start (-1). Only list boxes are searched, and any other
  // control gives -1.
  int FindItem(int32_t id, const char* text) const override {
    CListBox list;
    return list.Attach(Item(id)) ? list.FindStringExact(-1, text) : -1;
  }
  std::string ItemText(int32_t id, int index) const override {
    CListBox list;
    CComboBox combo;
    if (list.Attach(Item(id))) return list.GetText(index);
    return combo.Attach(Item(id)) ? combo.GetLBText(index) : std::string();
  }

  // The intptr_t result is narrowed to int for the base class.
  void EndDialog(intptr_t result) override { CDialog::EndDialog(static_cast<int>(result)); }
  void PostCommand(int32_t id) override { PostMessage(WM_COMMAND, static_cast<WPARAM>(id), 0); }
  void SetTimer(uint32_t id, uint32_t milliseconds) override { CWnd::SetTimer(id, milliseconds); }
  void KillTimer(uint32_t id) override { CWnd::KillTimer(id); }
  // Always reports success. A later registration of the same combination by any window takes it
  // over.
  bool RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t key) override {
    registerHotKey(GetSafeHwnd(), id, modifiers, key);
    return true;
  }

  void Show(bool show) override { ShowWindow(show ? SW_SHOW : SW_HIDE); }
  bool IsVisible() const override { return IsWindowVisible() != FALSE; }
  // Enables the widget before raising it, so a window disabled earlier can take focus.
  void Activate() override {
    QWidget* widget = GetWidget();
    widget->setEnabled(true);
    widget->raise();
    widget->activateWindow();
    widget->setFocus();
  }
  // Centers on the widget's screen, else on the primary screen, and does nothing without either.
  // The width and height become the right and bottom edges for Vendrak_CenterRect.
  void Center() override {
    QWidget* widget = GetWidget();
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect desktop = screen->availableGeometry();
    const QRect frame = widget->frameGeometry();
    const VendrakRect place =
        Vendrak_CenterRect({0, 0, frame.width(), frame.height()},
                           {desktop.left(), desktop.top(), desktop.left() + desktop.width(),
                            desktop.top() + desktop.height()});
    widget->move(place.left, place.top);
  }
  VendrakRect GetRect() const override {
    CRect rect;
    GetWindowRect(&rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
  }
  void RestorePosition(const char* name) override {
    Vendrak_RestoreWindowPosition(GetWidget(), name, 1.0, 1.0, false);
  }
  void SavePosition(const char* name) override { Vendrak_SaveWindowPosition(GetWidget(), name); }
  void CopyToClipboard(const char* text) override {
    // A null text sets the clipboard text to empty.
    QGuiApplication::clipboard()->setText(os::qt::toQt(text ? text : ""));
  }

 protected:
  QWidget* CreateWidget(QWidget* parent) override {
    // Qt-level rejection is routed through OnCancel, so it reaches the procedure as IDCANCEL.
    return new LibraryQDialog(parent, [this] { OnCancel(); });
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    GetWidget()->setFont(templateFont(m_template));
    // Hidden controls are hidden before VENDRAK_WM_INITDIALOG, so the procedure sees them hidden
    // and may show them. param arrives as lParam.
    for (size_t i = 0; i < m_template.controlCount; ++i) {
      const VendrakDialogControl& control = m_template.controls[i];
      if (isHidden(control.kind)) ShowItem(control.id, false);
    }
    Send(VENDRAK_WM_INITDIALOG, 0, m_param);
    return TRUE;
  }
  // OK and cancel from the base class do not end the dialog. They only send VENDRAK_IDOK or
  // VENDRAK_IDCANCEL to the procedure, which decides what to do.
  void OnOK() override { Send(VENDRAK_WM_COMMAND, VENDRAK_IDOK, 0); }
  void OnCancel() override { Send(VENDRAK_WM_COMMAND, VENDRAK_IDCANCEL, 0); }
  void OnTimer(uintptr_t nIDEvent) override { Send(VENDRAK_WM_TIMER, nIDEvent, 0); }
  // The procedure gets VENDRAK_WM_DESTROY before the base class tears the window down.
  void OnDestroy() override {
    Send(VENDRAK_WM_DESTROY, 0, 0);
    CDialog::OnDestroy();
  }

 private:
  LRESULT Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return m_proc(this, message, wParam, lParam);
  }
  CWnd* Item(int32_t id) const { return GetDlgItem(static_cast<UINT>(id)); }

  // This is a reference, so the template must outlive the dialog, because OnInitDialog reads its
  // controls and font.
  const VendrakDialogTemplate& m_template;
  VendrakDialogProc m_proc;
  intptr_t m_param;
};

intptr_t runHere(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc,
                 intptr_t param) {
  registerTemplate(dialogTemplate);
  // The dialog lives on this stack frame for the length of DoModal, whose result is returned.
  LibraryDialog dialog(dialogTemplate, proc, param);
  return dialog.DoModal();
}

class QtDialogBackend : public VendrakDialogBackend {
 public:
  intptr_t RunModal(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc,
                    intptr_t param) override {
    // Without a QApplication, whether the application is core-only or there is none, no dialog can
    // be shown and -1 is returned.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return -1;
    if (IsDialogThread()) return runHere(dialogTemplate, proc, param);
    // The caller waits for the answer, however long the user takes.
    intptr_t result = -1;
    // result and answered live on the caller's stack and are captured by reference. The wait below
    // keeps them alive until the queued call has set both.
    os::Event answered(os::Event::Reset::Manual);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          result = runHere(dialogTemplate, proc, param);
          answered.set();
        },
        Qt::QueuedConnection);
    answered.wait();
    return result;
  }

  VendrakDialogWindow* CreateModeless(const VendrakDialogTemplate& dialogTemplate,
                                      VendrakDialogProc proc, intptr_t param) override {
    if (!IsDialogThread() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      return nullptr;
    }
    registerTemplate(dialogTemplate);
    auto dialog = std::make_unique<LibraryDialog>(dialogTemplate, proc, param);
    // On failure the unique_ptr deletes the dialog.
    if (!dialog->Create(dialogTemplate.id, CWnd::GetDesktopWindow())) return nullptr;
    // Modeless library windows live until the process ends.
    return dialog.release();
  }

  bool IsDialogThread() const override {
    QCoreApplication* application = QCoreApplication::instance();
    // The dialog thread is the thread that owns the application object.
    return application != nullptr && QThread::currentThread() == application->thread();
  }
};

}  // namespace

VendrakDialogBackend& dialogBackend() {
  // One backend serves the process, built on the first call.
  static QtDialogBackend backend;
  return backend;
}

}  // namespace vendrak::qt
