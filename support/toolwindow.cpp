/*
 * Drives one modeless tool window: Create makes it from a template, passing the object so
 * dialogProc can bind the two on WM_INITDIALOG and route every later message to OnMessage. Show
 * and Hide restore or save the place and start or stop the tick timer. The hot key toggles between
 * them, and each tick saves a moved place before OnTick. WM_DESTROY clears the pointer so Create
 * can make the window again.
 */
#include "support/toolwindow.h"

#include "platform/os/messagebox.h"

namespace {

constexpr uint32_t kHotKeyId = 10;
constexpr uint32_t kTickTimer = 1;
constexpr uint32_t kTickMs = 200;

}  // namespace

VendrakToolWindow::VendrakToolWindow(uint32_t templateId, const char* positionName, uint32_t hotKey)
    : m_templateId(templateId), m_positionName(positionName), m_hotKey(hotKey) {}

void VendrakToolWindow::Create() {
  if (m_window != nullptr) return;
  // The object travels as the init parameter and arrives as lParam with WM_INITDIALOG.
  if (Vendrak_CreateDialogFromTemplate(m_templateId, dialogProc,
                                       reinterpret_cast<intptr_t>(this)) == nullptr) {
    // The text names the performance window for both, as it always has.
    os::messageBox("Performance dialog failed to open", "Vendrak", os::kButtonsOk);
  }
}

void VendrakToolWindow::Show() {
  if (m_window == nullptr) {
    // Recorded so that the WM_INITDIALOG handler calls Show once the window exists.
    m_showWhenCreated = true;
    return;
  }
  m_window->RestorePosition(m_positionName);
  m_window->Show(true);
  m_window->Activate();
  m_window->SetTimer(kTickTimer, kTickMs);
}

void VendrakToolWindow::Hide() {
  if (m_window == nullptr || !m_window->IsVisible()) return;
  m_window->KillTimer(kTickTimer);
  m_window->SavePosition(m_positionName);
  m_window->Show(false);
}

intptr_t VendrakToolWindow::dialogProc(VendrakDialogWindow* window, uint32_t message,
                                       uintptr_t wParam, intptr_t lParam) {
  // Later messages carry no object, so it is kept as the window's user data; while none is bound
  // the procedure returns 0 and ignores the message.
  if (message == VENDRAK_WM_INITDIALOG) {
    window->SetUserData(lParam);
    reinterpret_cast<VendrakToolWindow*>(lParam)->m_window = window;
  }
  auto* self = reinterpret_cast<VendrakToolWindow*>(window->GetUserData());
  if (self == nullptr) return 0;
  self->OnMessage(message, wParam);
  return 1;
}

void VendrakToolWindow::OnMessage(uint32_t message, uintptr_t wParam) {
  switch (message) {
    case VENDRAK_WM_INITDIALOG: {
      // Starting from the current place means the first tick saves nothing unless the window has
      // moved.
      const VendrakRect place = m_window->GetRect();
      m_lastLeft = place.left;
      m_lastTop = place.top;
      m_window->RegisterHotKey(kHotKeyId, VENDRAK_MOD_ALT, m_hotKey);
      OnInitDialog();
      if (m_showWhenCreated) Show();
      break;
    }
    case VENDRAK_WM_COMMAND: {
      // The low 16 bits hold the control id, the high 16 bits the notification code.
      const auto id = static_cast<int32_t>(wParam & 0xFFFF);
      const auto notification = static_cast<uint32_t>(wParam >> 16);
      if ((id == VENDRAK_IDOK || id == VENDRAK_IDCANCEL) && notification == VENDRAK_BN_CLICKED) {
        Hide();
      } else {
        OnCommand(id, notification);
      }
      break;
    }
    case VENDRAK_WM_HOTKEY:
      if (wParam != kHotKeyId) break;
      if (m_window->IsVisible()) {
        Hide();
      } else {
        Show();
      }
      break;
    case VENDRAK_WM_TIMER:
      if (wParam != kTickTimer || !m_window->IsVisible()) break;
      savePositionIfMoved();
      OnTick();
      break;
    case VENDRAK_WM_DESTROY:
      // The window goes with its owner; the next Open makes a new one.
      m_window = nullptr;
      break;
    default: break;
  }
}

// Only left and top are compared, so a resize without a move is saved at the next Hide only.
void VendrakToolWindow::savePositionIfMoved() {
  const VendrakRect place = m_window->GetRect();
  if (place.left == m_lastLeft && place.top == m_lastTop) return;
  m_lastLeft = place.left;
  m_lastTop = place.top;
  m_window->SavePosition(m_positionName);
}
