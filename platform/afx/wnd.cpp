/*
 * Maps the window classes onto Qt widgets. Each CWnd has an outer widget, a client widget (the
 * same one unless scroll bars were asked for) and a WndBridge that filters their events into the
 * On handlers, runs their timers and receives posted messages. DispatchEvent sends client-area
 * events through DispatchClientEvent and whole-window events through DispatchWindowEvent. If a
 * handler asks for default processing, Qt still sees the event. A shared m_alive flag, cleared in
 * the destructor, lets dispatch code see that a handler destroyed the window. Posted messages pass
 * through a mutex-guarded PostBox whose target is cleared on detach.
 */
#include "platform/afx/wnd.h"

#include "platform/afx/controltext.h"
#include "platform/afx/dc.h"
#include "platform/afx/keys.h"
#include "platform/afx/wndbridge.h"
#include "platform/os/messagebox.h"
#include "platform/os/qt/qttext.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace afx {

QEvent::Type PostedMessageEvent::Type() {
  // Registered on first use, so every posted message shares one event type.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool WndBridge::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops Qt from handling the event itself. Once detached, the bridge passes
  // everything through.
  if (!m_wnd || !watched->isWidgetType()) return false;
  return m_wnd->DispatchEvent(static_cast<QWidget*>(watched), event);
}

void WndBridge::timerEvent(QTimerEvent* event) {
  // Qt timer ids come from startTimer on the bridge, and DispatchTimer maps them back to the
  // program's ids.
  if (m_wnd) m_wnd->DispatchTimer(event->timerId());
}

void WndBridge::customEvent(QEvent* event) {
  if (m_wnd && event->type() == PostedMessageEvent::Type()) {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    static_cast<PostedMessageEvent*>(event)->Read(message, wParam, lParam);
    m_wnd->DispatchPosted(message, wParam, lParam);
  }
}

}  // namespace afx

namespace {

// Name of the widget property that holds the owning CWnd pointer, which FromWidget reads back.
const char* const kWndProperty = "afxWnd";
// The bytes the window's title was set from.
const char* const kTitleBytes = "afxTitleBytes";
// At most one window holds the mouse capture across the whole program.
CWnd* g_pCapture = nullptr;

// Only three buttons, Shift and Control are reported. Alt and other modifiers give no flag.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

CPoint ToPoint(const QPointF& p) {
  // Fractions are cut toward zero, so 10.7 becomes 10.
  return CPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

}  // namespace

namespace afx {

UINT ScrollCodeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    // Actions with no match, such as no action at all, give SB_ENDSCROLL.
    default: return SB_ENDSCROLL;
  }
}

}  // namespace afx

// The post box is shared, so window handles can keep it after the window is gone.
CWnd::CWnd() : m_postBox(std::make_shared<afx::PostBox>()) {}

CWnd::~CWnd() {
  *m_alive = false;
  if (g_pCapture == this) g_pCapture = nullptr;
  if (m_pWidget) DestroyWindow();
}

QWidget* CWnd::CreateWidget(QWidget* parent) {
  return new QWidget(parent);
}

QWidget* CWnd::GetWidget() const {
  return m_pWidget;
}
QWidget* CWnd::GetClientWidget() const {
  return m_pClient;
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
  if (!widget) return nullptr;
  return static_cast<CWnd*>(widget->property(kWndProperty).value<void*>());
}

BOOL CWnd::Create(const char*, const char* lpszWindowName, DWORD dwStyle, const CRect& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  // A window is created only once: a second Create fails.
  if (m_pWidget) return FALSE;
  m_nID = nID;
  m_dwStyle = dwStyle;
  // Child widgets go inside the parent's client widget, so they sit in its client area beside any
  // scroll bars.
  QWidget* outer = CreateWidget(pParentWnd ? pParentWnd->GetClientWidget() : nullptr);
  m_pWidget = outer;
  m_pClient = outer;
  if (dwStyle & (WS_HSCROLL | WS_VSCROLL)) AddScrollBars(dwStyle);
  // The bridge is attached after the scroll bars, so a separate client widget is filtered too.
  AttachBridge();
  if (lpszWindowName) outer->setWindowTitle(afx::ShowText(outer, kTitleBytes, lpszWindowName));
  if (!rect.IsRectEmpty()) outer->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  if (pParentWnd) pParentWnd->AttachChild(this);

  // lpCreateParams carries the create context, which CView::OnCreate reads back.
  CREATESTRUCT cs{pContext, dwStyle, rect, nID};
  // OnCreate returning -1 destroys the half-made window and fails.
  if (OnCreate(&cs) == -1) {
    DestroyWindow();
    return FALSE;
  }
  // A child that is not marked visible is hidden explicitly, so it stays hidden when its parent is
  // shown later. A top-level window just stays unshown.
  if (dwStyle & WS_VISIBLE) {
    outer->show();
  } else if (pParentWnd) {
    outer->hide();
  }
  return TRUE;
}

// Win32 scroll bars sit outside the client area, so the client becomes a widget
// of its own beside them.
void CWnd::AddScrollBars(DWORD dwStyle) {
  auto* grid = new QGridLayout(m_pWidget);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  m_pClient = new QWidget(m_pWidget);
  // The client sits at row 0, column 0, the vertical bar beside it and the horizontal bar below
  // it.
  grid->addWidget(m_pClient, 0, 0);
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!(dwStyle & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) continue;
    auto* scroll = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, m_pWidget);
    scroll->setObjectName(bar == SB_HORZ ? "afxHorzScroll" : "afxVertScroll");
    // Each bar starts with an empty range and hidden. SetScrollRange shows it.
    scroll->setRange(0, 0);
    scroll->hide();
    grid->addWidget(scroll, bar == SB_HORZ ? 1 : 0, bar == SB_HORZ ? 0 : 1);
    // Clicks and drags come in as actions. A release is passed as -1, which DispatchScroll turns
    // into SB_THUMBPOSITION followed by SB_ENDSCROLL.
    QObject::connect(scroll, &QAbstractSlider::actionTriggered, m_pWidget,
                     [this, bar](int action) { DispatchScroll(bar, action); });
    QObject::connect(scroll, &QAbstractSlider::sliderReleased, m_pWidget,
                     [this, bar] { DispatchScroll(bar, -1); });
  }
}

void CWnd::AttachBridge() {
  for (QWidget* w : {m_pWidget, m_pClient})
    w->setProperty(kWndProperty, QVariant::fromValue<void*>(this));
  // The bridge is parented to the outer widget and is deleted with it.
  m_pBridge = new afx::WndBridge(this, m_pWidget);
  m_pWidget->installEventFilter(m_pBridge);
  if (m_pClient != m_pWidget) m_pClient->installEventFilter(m_pBridge);
  // Every window hears the mouse move over it, button pressed or not: handlers show
  // what lies under the mouse (status texts, resize cursors) as it hovers.
  m_pClient->setMouseTracking(true);
  // Posting works only from here on, under the same lock Post takes.
  std::lock_guard lock(m_postBox->mutex);
  m_postBox->target = m_pBridge;
}

void CWnd::CollectTree(std::vector<CWnd*>& out) {
  // This window comes first. The find check adds each descendant window only once, even when both
  // its outer and client widgets appear.
  out.push_back(this);
  for (QWidget* child : m_pWidget->findChildren<QWidget*>()) {
    CWnd* wnd = FromWidget(child);
    if (wnd && wnd != this && std::find(out.begin(), out.end(), wnd) == out.end())
      out.push_back(wnd);
  }
}

void CWnd::Detach() {
  {
    // The target is cleared under the lock first, so no message can be posted to a bridge that is
    // about to go.
    std::lock_guard lock(m_postBox->mutex);
    m_postBox->target = nullptr;
  }
  if (m_pBridge) m_pBridge->Detach();
  if (g_pCapture == this) g_pCapture = nullptr;
  for (QWidget* w : {m_pWidget, m_pClient}) {
    // With the properties cleared, FromWidget no longer finds this window from its old widgets.
    if (w) w->setProperty(kWndProperty, QVariant());
  }
  m_pWidget = nullptr;
  m_pClient = nullptr;
  m_pBridge = nullptr;
  m_timers.clear();
}

BOOL CWnd::DestroyWindow() {
  if (!m_pWidget) return FALSE;
  std::vector<CWnd*> tree;
  CollectTree(tree);
  // Every window in the tree gets OnDestroy while it is still attached. All of them are detached
  // only after that.
  for (CWnd* wnd : tree) wnd->OnDestroy();
  QWidget* widget = m_pWidget;
  for (CWnd* wnd : tree) wnd->Detach();
  // The widget may be inside its own event right now (a close that destroys the
  // frame), so Qt deletes it once control is back in the event loop. Until then
  // it is hidden and silent.
  widget->hide();
  widget->blockSignals(true);
  for (QObject* child : widget->findChildren<QObject*>()) child->blockSignals(true);
  widget->deleteLater();
  // PostNcDestroy runs in the reverse order of collection, so this window is last. It may delete
  // the objects, as CView does.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) (*it)->PostNcDestroy();
  return TRUE;
}

CWnd* CWnd::GetParent() const {
  if (!m_pWidget) return nullptr;
  // Walks up past plain widgets, such as a client widget, to the nearest widget that has a window.
  for (QWidget* w = m_pWidget->parentWidget(); w; w = w->parentWidget()) {
    if (CWnd* wnd = FromWidget(w)) return wnd;
  }
  return nullptr;
}

CWnd* CWnd::GetDlgItem(UINT nID) const {
  if (!m_pWidget) return nullptr;
  for (QWidget* child : m_pWidget->findChildren<QWidget*>()) {
    CWnd* wnd = FromWidget(child);
    // Only direct child windows match. With duplicate ids, the first one found wins.
    if (wnd && wnd != this && wnd->GetParent() == this && wnd->m_nID == nID) return wnd;
  }
  return nullptr;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
  const DWORD old = m_dwStyle;
  // Only the stored style changes. Example: style 0x5, removing 0x4 and adding 0x2, gives 0x3 and
  // returns TRUE.
  m_dwStyle = (m_dwStyle & ~remove) | add;
  return old != m_dwStyle;
}

// The origin is always 0,0, and the size is that of the client widget, so scroll bars are left
// out.
void CWnd::GetClientRect(CRect* rect) const {
  *rect = m_pClient ? CRect(0, 0, m_pClient->width(), m_pClient->height()) : CRect();
}

void CWnd::ScreenToClient(CPoint* point) const {
  if (!m_pClient) return;
  const QPoint local = m_pClient->mapFromGlobal(QPoint(point->x, point->y));
  *point = CPoint(local.x(), local.y());
}

BOOL GetCursorPos(CPoint* point) {
  const QPoint global = QCursor::pos();
  *point = CPoint(global.x(), global.y());
  return TRUE;
}

void CWnd::GetWindowRect(CRect* rect) const {
  if (!m_pWidget) {
    *rect = CRect();
    return;
  }
  // A top-level window's rectangle includes its frame. A child's origin is mapped to screen
  // coordinates.
  const QRect g = m_pWidget->isWindow()
                      ? m_pWidget->frameGeometry()
                      : QRect(m_pWidget->mapToGlobal(QPoint(0, 0)), m_pWidget->size());
  *rect = CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  // Negative sizes are clamped to 0. The position is relative to the parent widget.
  if (m_pWidget) m_pWidget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

void CWnd::MoveWindow(const CRect& rect, BOOL bRepaint) {
  MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), bRepaint);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  // Returns whether the window was visible before the call.
  const BOOL wasVisible = m_pWidget->isVisible();
  switch (nCmdShow) {
    case SW_HIDE: m_pWidget->hide(); break;
    case SW_SHOWMAXIMIZED:
      // Also valid while the window is being shown (from OnShowWindow).
      m_pWidget->setWindowState((m_pWidget->windowState() & ~Qt::WindowMinimized) |
                                Qt::WindowMaximized);
      if (!m_pWidget->isVisible()) m_pWidget->show();
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      m_pWidget->setWindowState(m_pWidget->windowState() &
                                ~(Qt::WindowMinimized | Qt::WindowMaximized));
      m_pWidget->show();
      break;
    default: m_pWidget->show(); break;
  }
  return wasVisible;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  if (!m_pWidget) return FALSE;
  // TRUE when the window was disabled before the call.
  const BOOL wasDisabled = !m_pWidget->isEnabled();
  m_pWidget->setEnabled(bEnable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowVisible() const {
  return m_pWidget && m_pWidget->isVisible();
}
BOOL CWnd::IsZoomed() const {
  return m_pWidget && m_pWidget->isMaximized();
}
BOOL CWnd::IsIconic() const {
  return m_pWidget && m_pWidget->isMinimized();
}

void CWnd::UpdateWindow() {
  // Repaints at once, while Invalidate only schedules a paint.
  if (m_pClient) m_pClient->repaint();
}

void CWnd::Invalidate(BOOL) {
  if (m_pClient) m_pClient->update();
}

void CWnd::InvalidateRect(const CRect* rect, BOOL bErase) {
  // A null rectangle invalidates the whole client area.
  if (!rect) return Invalidate(bErase);
  if (m_pClient) m_pClient->update(rect->left, rect->top, rect->Width(), rect->Height());
}

void CWnd::SetWindowText(const char* text) {
  if (m_pWidget) m_pWidget->setWindowTitle(afx::ShowText(m_pWidget, kTitleBytes, text ? text : ""));
}

std::string CWnd::GetWindowText() const {
  return m_pWidget ? afx::ShownText(m_pWidget, kTitleBytes, m_pWidget->windowTitle())
                   : std::string();
}

CWnd* CWnd::SetFocus() {
  if (m_pClient) m_pClient->setFocus();
  return nullptr;
}

uintptr_t CWnd::SetTimer(uintptr_t nIDEvent, UINT nElapse) {
  if (!m_pBridge) return 0;
  // Reusing an id restarts that timer. startTimer gives 0 on failure, and then the id is not
  // recorded.
  KillTimer(nIDEvent);
  const int qtId = m_pBridge->startTimer(static_cast<int>(nElapse));
  if (qtId == 0) return 0;
  m_timers[nIDEvent] = qtId;
  return nIDEvent;
}

BOOL CWnd::KillTimer(uintptr_t nIDEvent) {
  auto it = m_timers.find(nIDEvent);
  if (it == m_timers.end()) return FALSE;
  if (m_pBridge) m_pBridge->killTimer(it->second);
  m_timers.erase(it);
  return TRUE;
}

void CWnd::DispatchTimer(int qtTimerId) {
  // A Qt id that is no longer recorded, for example one killed while its event was queued, is
  // ignored.
  for (const auto& [id, qtId] : m_timers) {
    if (qtId == qtTimerId) {
      const uintptr_t programId = id;  // OnTimer may kill this timer
      OnTimer(programId);
      return;
    }
  }
}

CWnd* CWnd::SetCapture() {
  CWnd* previous = g_pCapture;
  // The capture moves from any other window, whose grab is released first. The previous holder, or
  // null, is returned.
  if (previous && previous != this) ReleaseCapture();
  if (m_pClient) m_pClient->grabMouse();
  g_pCapture = this;
  return previous;
}

BOOL CWnd::ReleaseCapture() {
  if (!g_pCapture) return FALSE;
  if (g_pCapture->m_pClient) g_pCapture->m_pClient->releaseMouse();
  g_pCapture = nullptr;
  return TRUE;
}

CWnd* CWnd::GetCapture() {
  return g_pCapture;
}

bool afx::WindowHandle::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  if (!m_box) return false;
  // The lock is held while posting, so Detach cannot clear the target halfway. Returns false once
  // the window is gone.
  std::lock_guard lock(m_box->mutex);
  if (!m_box->target) return false;
  QCoreApplication::postEvent(m_box->target, new PostedMessageEvent(message, wParam, lParam));
  return true;
}

BOOL PostMessage(const HWND& hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return hWnd.Post(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return GetSafeHwnd().Post(message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs synchronously, through the same table that posted messages use.
  return WindowProc(message, wParam, lParam);
}

void CWnd::DispatchPosted(UINT message, WPARAM wParam, LPARAM lParam) {
  WindowProc(message, wParam, lParam);
}

void CWnd::MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  m_messages[message] = std::move(handler);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = m_messages.find(message);
  // A message with no handler gives 0.
  if (it == m_messages.end()) return 0;
  // The handler is copied before the call, so one that remaps or removes its own message does not
  // destroy the function while it runs.
  auto handler = it->second;
  return handler(wParam, lParam);
}

QScrollBar* CWnd::ScrollBar(int nBar) const {
  // Null when the window has no scroll bars, since its client is then its outer widget.
  if (!m_pWidget || m_pClient == m_pWidget) return nullptr;
  return m_pWidget->findChild<QScrollBar*>(nBar == SB_HORZ ? "afxHorzScroll" : "afxVertScroll",
                                           Qt::FindDirectChildrenOnly);
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL) {
  if (nBar != SB_HORZ && nBar != SB_VERT) return;
  ScrollState& s = m_scroll[nBar];
  s.min = nMinPos;
  // Example: a range of 10 to 5 becomes 10 to 10, and the position is clamped to 10.
  s.max = std::max(nMinPos, nMaxPos);
  s.pos = std::clamp(s.pos, s.min, s.max);
  if (QScrollBar* bar = ScrollBar(nBar)) {
    // Blocking signals keeps changes made by the program from coming back as scroll messages.
    const QSignalBlocker block(bar);
    bar->setRange(s.min, s.max);
    bar->setValue(s.pos);
    // An empty range hides the bar, as Win32 does.
    bar->setVisible(s.max > s.min);
  }
}

void CWnd::SetScrollPage(int nBar, int nPage) {
  if (nBar != SB_HORZ && nBar != SB_VERT) return;
  // A page of 0 is stored, but Qt always gets a page step of at least 1.
  m_scroll[nBar].page = std::max(0, nPage);
  if (QScrollBar* bar = ScrollBar(nBar)) {
    const QSignalBlocker block(bar);
    bar->setPageStep(std::max(1, m_scroll[nBar].page));
  }
}

void CWnd::GetScrollRange(int nBar, int* lpMinPos, int* lpMaxPos) const {
  // Any bar other than SB_VERT reads the horizontal state.
  const ScrollState& s = m_scroll[nBar == SB_VERT ? SB_VERT : SB_HORZ];
  *lpMinPos = s.min;
  *lpMaxPos = s.max;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL) {
  if (nBar != SB_HORZ && nBar != SB_VERT) return 0;
  ScrollState& s = m_scroll[nBar];
  const int old = s.pos;
  s.pos = std::clamp(nPos, s.min, s.max);
  if (QScrollBar* bar = ScrollBar(nBar)) {
    const QSignalBlocker block(bar);
    // The slider position and the value are both set, so a drag in progress and the value agree.
    bar->setSliderPosition(s.pos);
    bar->setValue(s.pos);
  }
  return old;
}

int CWnd::GetScrollPos(int nBar) const {
  return m_scroll[nBar == SB_VERT ? SB_VERT : SB_HORZ].pos;
}

void CWnd::DispatchScroll(int nBar, int action) {
  QScrollBar* bar = ScrollBar(nBar);
  if (!bar) return;
  // The thumb is read before any handler runs, while it still shows where Qt moved it.
  const int thumb = bar->sliderPosition();
  auto send = [&](UINT code, int pos) {
    if (nBar == SB_HORZ) {
      OnHScroll(code, static_cast<UINT>(pos), nullptr);
    } else {
      OnVScroll(code, static_cast<UINT>(pos), nullptr);
    }
  };
  const std::shared_ptr<bool> alive = m_alive;
  if (action < 0) {
    send(SB_THUMBPOSITION, thumb);
    // SB_ENDSCROLL is sent only if the first handler did not destroy the window.
    if (*alive) send(SB_ENDSCROLL, 0);
  } else {
    // Only SB_THUMBTRACK carries the thumb position. Every other code sends 0.
    send(afx::ScrollCodeOf(action), action == QAbstractSlider::SliderMove ? thumb : 0);
  }
  if (!*alive) return;
  // The handler decides where the thumb goes; undo the move Qt made on its own.
  if (QScrollBar* still = ScrollBar(nBar)) {
    const QSignalBlocker block(still);
    still->setSliderPosition(m_scroll[nBar].pos);
  }
}

void CWnd::DragAcceptFiles(BOOL bAccept) {
  if (m_pWidget) m_pWidget->setAcceptDrops(bAccept != FALSE);
}

int CWnd::MessageBox(const char* lpszText, const char* lpszCaption, UINT nType) {
  return os::messageBox(lpszText ? lpszText : "", lpszCaption ? lpszCaption : "", nType);
}

bool CWnd::DispatchMouse(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  // The point is in client coordinates.
  const CPoint point = ToPoint(mouse->position());
  const UINT flags = MouseFlags(mouse->buttons(), mouse->modifiers());
  const Qt::MouseButton button = mouse->button();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Every press makes the window active through OnMouseActivate before any button handler
      // runs.
      OnMouseActivate(nullptr, HTCLIENT, 0x0201);
      if (button == Qt::LeftButton)
        OnLButtonDown(flags, point);
      else if (button == Qt::RightButton)
        OnRButtonDown(flags, point);
      else
        Default();
      break;
    case QEvent::MouseButtonRelease:
      if (button == Qt::LeftButton)
        OnLButtonUp(flags, point);
      else if (button == Qt::RightButton)
        OnRButtonUp(flags, point);
      else
        Default();
      break;
    case QEvent::MouseButtonDblClick:
      if (button == Qt::LeftButton)
        OnLButtonDblClk(flags, point);
      else
        Default();
      break;
    default:
      // Every move calls OnSetCursor before OnMouseMove.
      OnSetCursor(this, HTCLIENT, 0x0200);
      OnMouseMove(flags, point);
      break;
  }
  // The event is consumed unless a handler asks for default processing.
  return true;
}

bool CWnd::DispatchKey(QEvent* event, bool down) {
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad modifier lets keypad keys map apart from their main-keyboard twins.
  const UINT vk = afx::VirtualKeyFromQt(key->key(), key->modifiers() & Qt::KeypadModifier);
  // An auto-repeated key sets bit 14 of the flags, giving 16384.
  const UINT repeat = key->isAutoRepeat() ? 1 : 0;
  if (vk != 0) {
    if (down)
      OnKeyDown(vk, 1, repeat << 14);
    else
      OnKeyUp(vk, 1, 0);
  } else {
    Default();
  }
  const QString text = key->text();
  // OnChar follows OnKeyDown only for a single character below 256, so even a key with no
  // virtual-key code can still produce OnChar.
  if (down && text.size() == 1 && text[0].unicode() < 256)
    OnChar(text[0].unicode(), 1, repeat << 14);
  return true;
}

// Events of the client area: painting, size and input.
bool CWnd::DispatchClientEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint: OnPaint(); return true;
    case QEvent::Resize: {
      const QSize size = static_cast<QResizeEvent*>(event)->size();
      // The size type comes from the outer widget's state, because only a top-level widget is
      // maximized or minimized.
      const UINT type = m_pWidget->isMaximized()   ? SIZE_MAXIMIZED
                        : m_pWidget->isMinimized() ? SIZE_MINIMIZED
                                                   : SIZE_RESTORED;
      OnSize(type, size.width(), size.height());
      Default();  // Qt's own layout work always runs too
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: return DispatchMouse(event);
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const UINT flags = MouseFlags(wheel->buttons(), wheel->modifiers());
      // The wheel position is in screen coordinates. The event is accepted only when the handler
      // returns TRUE.
      if (OnMouseWheel(flags, static_cast<short>(wheel->angleDelta().y()),
                       ToPoint(wheel->globalPosition()))) {
        wheel->accept();
      }
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return DispatchKey(event, event->type() == QEvent::KeyPress);
    case QEvent::FocusIn: OnSetFocus(nullptr); return true;
    // Returns false, so Qt handles the leave as well.
    case QEvent::Leave: OnMouseLeave(); return false;
    default: return false;
  }
}

// Events of the window as a whole: showing, closing, dropped files.
bool CWnd::DispatchWindowEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
      // Show and hide events that come from the window system are left to Qt and not reported.
      if (event->spontaneous()) return false;
      OnShowWindow(event->type() == QEvent::Show, 0);
      return true;
    case QEvent::Close: {
      const std::shared_ptr<bool> alive = m_alive;
      OnClose();
      // Without default processing the window stays open.
      if (*alive && !m_bCallDefault) event->ignore();
      return true;
    }
    case QEvent::DragEnter: {
      auto* drag = static_cast<QDropEvent*>(event);
      // Only drags that carry URLs are accepted.
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop:
      for (const QUrl& url : static_cast<QDropEvent*>(event)->mimeData()->urls()) {
        // Each local file is reported on its own. Other URLs are skipped.
        if (url.isLocalFile()) OnDropFiles(os::qt::fileNameFromQt(url.toLocalFile()));
      }
      return true;
    default: return false;
  }
}

bool CWnd::DispatchEvent(QWidget* target, QEvent* event) {
  // A handler may destroy this window (closing a frame deletes it).
  const std::shared_ptr<bool> alive = m_alive;
  // Saved and restored, so a nested dispatch, such as a handler that sends events, keeps the outer
  // event's state.
  const bool saved = m_bCallDefault;
  m_bCallDefault = false;
  // Client events are tried first. Window events are tried only when the target is the outer
  // widget and the client dispatch did not take the event.
  bool dispatched = target == m_pClient && DispatchClientEvent(event);
  if (*alive && !dispatched && target == m_pWidget) dispatched = DispatchWindowEvent(event);
  // After a destruction the event is reported as consumed, so Qt does no more with it and this
  // object's fields are not touched.
  if (!*alive) return true;
  const bool consumed = dispatched && !m_bCallDefault;
  m_bCallDefault = saved;
  return consumed;
}

int CWnd::OnCreate(LPCREATESTRUCT) {
  return 0;
}
void CWnd::OnDestroy() {}
void CWnd::OnPaint() {
  Default();
}

BOOL CWnd::OnEraseBkgnd(CDC* pDC) {
  CRect rect;
  GetClientRect(&rect);
  // Fills the whole client area with the face colour and returns TRUE.
  pDC->FillSolidRect(rect, GetSysColorFace());
  return TRUE;
}

void CWnd::OnSize(UINT, int, int) {
  Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
  Default();
}
void CWnd::OnClose() {
  Default();
}
void CWnd::OnSetFocus(CWnd*) {
  Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
  Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
  Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
  Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
  Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
  Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
  Default();
}

// Empty, with no default processing, like OnTimer, the scroll handlers and OnDropFiles below.
void CWnd::OnMouseLeave() {}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
  Default();
  return FALSE;
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
  Default();
  return FALSE;
}

void CWnd::OnTimer(uintptr_t) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
  Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
  Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
  Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {}
void CWnd::OnDropFiles(const std::string&) {}
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) {
  // Returns 1, the same value as MA_ACTIVATE.
  return 1;
}
