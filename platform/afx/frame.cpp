/*
 * CFrameWnd's Qt side: a QMainWindow whose title, icon, menu bar and accelerator table all come
 * from one resource id, plus the routing of commands. LoadFrame records that id and the
 * accelerators and calls Create, which leads to OnCreate; OnCreate builds the menu, installs an
 * application-wide key filter when there is a table, and then makes the client view. Menu picks
 * and accelerator keys both go through ExecuteCommand, which first runs the update handlers to
 * learn whether the command is enabled and then routes it to the view, the frame and the
 * application in that order. The filter keeps a raw pointer to the frame, so OnDestroy and the
 * destructor detach it; PostNcDestroy deletes the frame itself.
 */
#include "platform/afx/frame.h"

#include "platform/afx/controlbars.h"
#include "platform/afx/doctemplate.h"
#include "platform/afx/document.h"
#include "platform/afx/keys.h"
#include "platform/afx/menu.h"
#include "platform/afx/resources.h"
#include "platform/afx/splitter.h"
#include "platform/afx/view.h"
#include "platform/afx/winapp.h"
#include "platform/os/qt/qttext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <vector>

// Gives CFrameWnd a runtime-class record whose factory makes a frame with new and whose base
// record is CWnd's, so frames can be created by class.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

namespace afx {

// Accelerators apply to keystrokes anywhere in the frame, whichever child has
// the focus, and win over the child's own use of the key.
class AcceleratorFilter : public QObject {
 public:
  // The filter is a child of the frame's window, so Qt deletes it along with that window; the
  // frame only keeps a pointer to it.
  AcceleratorFilter(CFrameWnd* frame, QWidget* window)
      : QObject(window), m_frame(frame), m_window(window) {}
  // After this every event passes through untouched, so a filter that outlives its frame never
  // calls into it.
  void Detach() { m_frame = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Anything other than a key press on a widget returns false, which lets Qt deliver it as
    // usual.
    if (!m_frame || event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // The filter sits on the whole application, so keys in other top-level windows, and any key
    // while a modal widget is open, are left to their own windows.
    if (widget->window() != m_window || QApplication::activeModalWidget()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is passed on, so a pad key gets its pad code rather than the main keyboard's
    // code.
    const UINT vk = VirtualKeyFromQt(key->key(), key->modifiers() & Qt::KeypadModifier);
    UINT modifiers = 0;
    if (key->modifiers() & Qt::ShiftModifier) modifiers |= FSHIFT;
    if (key->modifiers() & Qt::ControlModifier) modifiers |= FCONTROL;
    if (key->modifiers() & Qt::AltModifier) modifiers |= FALT;
    // Returning true consumes the key press, so the focused child never receives a key that
    // matched an accelerator.
    return m_frame->TranslateAccelerator(vk, modifiers, os::qt::fromQt(key->text())) != FALSE;
  }

 private:
  CFrameWnd* m_frame;
  QWidget* m_window;
};

namespace {

// Where a new top-level frame appears before any placement is applied: three
// quarters of the work area, centred on it.
CRect DefaultFrameRect() {
  // Without a primary screen the frame falls back to 800 by 600 at the origin.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return CRect(0, 0, 800, 600);
  const QRect area = screen->availableGeometry();
  // For a 1920 by 1040 work area at (0,0): width 1440, height 780, left 240, top 130, giving
  // CRect(240, 130, 1680, 910).
  const int width = area.width() * 3 / 4;
  const int height = area.height() * 3 / 4;
  const int left = area.left() + (area.width() - width) / 2;
  const int top = area.top() + (area.height() - height) / 2;
  return CRect(left, top, left + width, top + height);
}

}  // namespace
}  // namespace afx

using afx::DefaultFrameRect;

// Maps the commands the frame handles by itself: pane switching and the toolbar and status bar
// toggles.
CFrameWnd::CFrameWnd() {
  // F6 and Shift+F6 walk the panes of a splitter client.
  for (UINT id : {ID_NEXT_PANE, ID_PREV_PANE}) {
    MapCommand(id, [this, id] {
      // The splitter has to be the child with the first pane id. With a plain view as the client
      // the command does nothing; the active view tells the splitter where to start, and
      // ID_PREV_PANE walks backwards.
      if (auto* splitter = dynamic_cast<CSplitterWnd*>(GetDlgItem(AFX_IDW_PANE_FIRST))) {
        splitter->ActivateNextPane(id == ID_PREV_PANE, m_pActiveView);
      }
    });
  }
  MapCommand(ID_VIEW_TOOLBAR, [this] {
    // Toggles from the bar widget's current visibility; a missing bar makes the command a no-op.
    if (CControlBar* bar = GetControlBar(AFX_IDW_TOOLBAR))
      ShowControlBar(bar, !bar->GetWidget()->isVisible());
  });
  MapCommand(ID_VIEW_STATUS_BAR, [this] {
    if (CControlBar* bar = GetControlBar(AFX_IDW_STATUS_BAR))
      ShowControlBar(bar, !bar->GetWidget()->isVisible());
  });
  for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
    // The item is disabled when the frame has no such bar. Its check uses isHidden rather than
    // isVisible, so it shows the bar's own state even while the frame itself is not shown.
    MapUpdate(id, [this, id](CCmdUI* ui) {
      CControlBar* bar =
          GetControlBar(id == ID_VIEW_TOOLBAR ? AFX_IDW_TOOLBAR : AFX_IDW_STATUS_BAR);
      ui->Enable(bar != nullptr);
      ui->SetCheck(bar && bar->GetWidget() && !bar->GetWidget()->isHidden());
    });
  }
}

CFrameWnd::~CFrameWnd() {
  // The filter belongs to the window and can outlive the frame, so it is detached here as well as
  // in OnDestroy.
  if (m_pAcceleratorFilter) m_pAcceleratorFilter->Detach();
}

// A frame created inside another window gets the Qt::Widget flag, so the main window is embedded
// instead of opening as its own top-level window.
QWidget* CFrameWnd::CreateWidget(QWidget* parent) {
  auto* window = new QMainWindow(parent);
  if (parent) window->setWindowFlags(Qt::Widget);
  return window;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
  // The id is stored for OnCreate, which uses it for the icon and menu, and for every later title
  // update.
  m_nIDResource = nIDResource;
  std::string title;
  const std::string templateString = afx::LoadString(nIDResource);
  // The title is the resource string up to its first newline, or the whole string when there is
  // none; "Editor\nDoc" gives "Editor".
  title = templateString.substr(0, templateString.find('\n'));
  if (title.empty() && AfxGetApp()) title = AfxGetApp()->m_pszAppName;
  m_pAccelerators = afx::FindAccelerators(nIDResource);
  // A child frame starts with an empty rectangle for its parent's layout to place; a top-level
  // frame gets the centred default rectangle.
  return Create(nullptr, title.c_str(), dwDefaultStyle, pParentWnd ? CRect() : DefaultFrameRect(),
                pParentWnd, 0, pContext);
}

// Order matters: the icon, menu and accelerator filter are in place before the client view is
// made. A failed client returns -1 to report that creation failed.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  QWidget* window = GetWidget();
  const QIcon icon = afx::LoadIcon(m_nIDResource);
  if (!icon.isNull()) window->setWindowIcon(icon);
  BuildMenu(m_nIDResource);
  if (m_pAccelerators) {
    // Installed only when the resource has a table. Because it is installed on the application,
    // the filter checks the window of each key press itself.
    m_pAcceleratorFilter = new afx::AcceleratorFilter(this, window);
    qApp->installEventFilter(m_pAcceleratorFilter);
  }
  // lpCreateParams carries the CCreateContext that was handed to Create.
  if (!OnCreateClient(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams))) return -1;
  return 0;
}

void CFrameWnd::BuildMenu(UINT nIDResource) {
  const std::vector<afx::MenuItem>* menu = afx::FindMenu(nIDResource);
  auto* window = qobject_cast<QMainWindow*>(GetWidget());
  // A frame without a menu resource, or whose widget is not a main window, gets no menu bar.
  if (!menu || !window) return;
  QMenuBar* bar = window->menuBar();
  for (const afx::MenuItem& popup : *menu) {
    // Each top-level entry becomes a popup on the bar, and its items become actions that carry
    // their command ids as data.
    QMenu* sub = bar->addMenu(os::qt::toQt(popup.text));
    afx::AddMenuItems(sub, popup.items);
  }
  // findChildren is recursive, so nested submenus also get their update-before-show connection and
  // their pick connection.
  for (QMenu* sub : bar->findChildren<QMenu*>()) {
    QObject::connect(sub, &QMenu::aboutToShow, window, [this, sub] { UpdateMenu(sub); });
    QObject::connect(sub, &QMenu::triggered, window, [this](QAction* action) {
      // Entries that open submenus and actions without a command id are ignored.
      if (action->menu() == nullptr && action->data().isValid())
        ExecuteCommand(action->data().toUInt());
    });
  }
}

void CFrameWnd::UpdateMenu(QMenu* menu) {
  // An update handler may add, remove or delete items of the menu (the recent-file
  // list rebuilds its own): the items are held through guards that a deleted item
  // clears, so the loop never touches one, and one taken out of the menu is skipped.
  std::vector<QPointer<QAction>> actions;
  // The actions are copied into guarded pointers before any handler runs, because a handler may
  // change the menu's own list.
  for (QAction* action : menu->actions()) actions.emplace_back(action);
  for (const QPointer<QAction>& action : actions) {
    if (!action || !menu->actions().contains(action.data())) continue;
    // Separators, submenu entries and actions without data carry no command to update.
    if (action->isSeparator() || action->menu() || !action->data().isValid()) continue;
    CCmdUI ui;
    ui.m_nID = action->data().toUInt();
    ui.m_pMenu = menu;
    ui.m_pMenuItem = action;
    ui.DoUpdate(this, TRUE);
    // Checked again because the handler may have deleted the action or taken it out of this menu.
    if (action && menu->actions().contains(action.data())) ui.ApplyTo(action);
  }
}

QMenu* CFrameWnd::FindMenuPopup(const char* title) const {
  auto* window = qobject_cast<QMainWindow*>(GetWidget());
  if (!window) return nullptr;
  for (QAction* action : window->menuBar()->actions()) {
    // The match is on the exact text, so the title must be given exactly as the menu resource
    // writes it.
    if (action->menu() && action->text() == os::qt::toQt(title)) return action->menu();
  }
  return nullptr;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  // Only a context that names a view class gets a client; without one the frame is created empty
  // and this still succeeds.
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  // CreateObject gives null for a class without a factory; the cast then yields null, and deleting
  // null does nothing.
  CObject* object = pContext->m_pNewViewClass->CreateObject();
  auto* wnd = dynamic_cast<CWnd*>(object);
  if (!wnd) {
    // An object that was created but is not a window is deleted here, since nothing else holds it.
    delete object;
    return nullptr;
  }
  // The view is created as a child of the frame with the given pane id, and the context is passed
  // on to its creation.
  if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(), this, nID,
                   pContext)) {
    return nullptr;  // the view deleted itself with its window
  }
  return wnd;
}

void CFrameWnd::AttachChild(CWnd* pChild) {
  auto* window = qobject_cast<QMainWindow*>(GetWidget());
  const UINT id = pChild->GetDlgCtrlID();
  // Only children with pane ids become the central widget; children with other ids, such as
  // control bars, are placed elsewhere.
  if (window && id >= AFX_IDW_PANE_FIRST && id <= AFX_IDW_PANE_LAST)
    window->setCentralWidget(pChild->GetWidget());
}

void CFrameWnd::SetActiveView(CView* pView) {
  // A plain pointer: the frame does not own the view and does not tell the views that the active
  // one changed.
  m_pActiveView = pView;
}

CDocument* CFrameWnd::GetActiveDocument() const {
  return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  // Without an active view, the document's first view becomes the active one.
  if (!m_pActiveView && pDoc && !pDoc->GetViews().empty()) SetActiveView(pDoc->GetViews().front());
  if (pDoc) {
    // Runs over a copy of the list, so an OnInitialUpdate that changes the document's views does
    // not disturb the loop.
    for (CView* view : std::vector<CView*>(pDoc->GetViews())) view->OnInitialUpdate();
  }
  OnUpdateFrameTitle(TRUE);
  if (bMakeVisible && !IsWindowVisible()) {
    CWinApp* app = AfxGetApp();
    // The main frame shows itself as the application's m_nCmdShow asks; other frames use SW_SHOW.
    ShowWindow(app && app->m_pMainWnd == this ? app->m_nCmdShow : SW_SHOW);
  }
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  // The title is only written for a created window with FWS_ADDTOTITLE, and only when the caller
  // asks for it.
  if (!IsWindow() || !(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle) return;
  std::string appTitle = afx::LoadString(m_nIDResource);
  appTitle = appTitle.substr(0, appTitle.find('\n'));
  CDocument* doc = GetActiveDocument();
  // A document titled "a.txt" under the app title "Editor" gives "a.txt - Editor"; without a
  // document the title is just "Editor".
  SetWindowText(doc ? (doc->GetTitle() + " - " + appTitle).c_str() : appTitle.c_str());
}

void CFrameWnd::DockControlBar(CControlBar* pBar) {
  auto* window = qobject_cast<QMainWindow*>(GetWidget());
  auto* toolbar = window ? qobject_cast<QToolBar*>(pBar->GetWidget()) : nullptr;
  // Only bars backed by a QToolBar, in a frame whose widget is a main window, are docked; other
  // bars are left alone.
  if (!toolbar) return;
  Qt::ToolBarAreas areas;
  // A bar docks only where both the bar and the frame allow it. If EnableDocking was never called
  // the mask is 0, so the toolbar cannot be moved.
  const DWORD allowed = pBar->GetDockStyle() & m_dwDockStyle;
  if (allowed & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (allowed & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  if (allowed & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (allowed & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  toolbar->setAllowedAreas(areas);
  toolbar->setMovable(areas != Qt::NoToolBarArea);
  const DWORD style = pBar->GetBarStyle();
  // The bar style chooses the starting side, checked in the order bottom, left, right; any other
  // style starts at the top.
  const Qt::ToolBarArea area = (style & CBRS_ALIGN_BOTTOM)  ? Qt::BottomToolBarArea
                               : (style & CBRS_ALIGN_LEFT)  ? Qt::LeftToolBarArea
                               : (style & CBRS_ALIGN_RIGHT) ? Qt::RightToolBarArea
                                                            : Qt::TopToolBarArea;
  window->addToolBar(area, toolbar);
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow) {
  if (pBar && pBar->GetWidget()) pBar->GetWidget()->setVisible(bShow != FALSE);
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
  for (CControlBar* bar : m_controlBars) {
    // Returns the first bar with that id whose window still exists.
    if (bar->GetDlgCtrlID() == nID && bar->IsWindow()) return bar;
  }
  return nullptr;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, CCmdUI* pUpdate) {
  // The first handler that takes the command ends the search: the active view (which passes it to
  // its document), then the frame's own map, then the application.
  if (m_pActiveView && m_pActiveView->OnCmdMsg(nID, nCode, pUpdate)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pUpdate)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pUpdate);
}

BOOL CFrameWnd::ExecuteCommand(UINT nID) {
  CCmdUI state;
  state.m_nID = nID;
  // The update handlers run first; a disabled command is not run and the call returns FALSE.
  state.DoUpdate(this, TRUE);
  if (!state.m_bEnabled) return FALSE;
  return OnCmdMsg(nID, CN_COMMAND, nullptr);
}

BOOL CFrameWnd::TranslateAccelerator(UINT vk, UINT modifiers, const std::string& text) {
  if (!m_pAccelerators) return FALSE;
  for (const afx::Accelerator& accel : *m_pAccelerators) {
    bool match;
    // A virtual-key entry needs the exact set of modifiers, so an entry for Ctrl+S does not match
    // Ctrl+Shift+S. A character entry compares the single typed byte and ignores the modifiers.
    if (accel.flags & afx::FVIRTKEY) {
      match = vk != 0 && accel.key == vk &&
              (accel.flags & (afx::FSHIFT | afx::FCONTROL | afx::FALT)) == modifiers;
    } else {
      // Typed text that is not exactly one byte long never matches a character entry.
      match = text.size() == 1 && static_cast<unsigned char>(text[0]) == accel.key;
    }
    // Entries are tried in table order, and the first match wins.
    if (!match) continue;
    // A matched key is consumed even when its command is disabled or unmapped.
    ExecuteCommand(accel.command);
    return TRUE;
  }
  return FALSE;
}

void CFrameWnd::UpdateControlBars() {
  for (CControlBar* bar : m_controlBars) {
    // Bars whose windows have been destroyed are skipped.
    if (bar->IsWindow()) bar->OnUpdateCmdUI(this, TRUE);
  }
}

void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  // Closing the main frame first asks to save every modified document; a refusal keeps everything
  // open. After that all documents are closed instead of this frame being destroyed directly.
  if (app && app->m_pMainWnd == this) {
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    return;
  }
  CDocument* doc = GetActiveDocument();
  // Any other frame asks its active document, which may refuse and keep the frame open.
  if (doc && !doc->CanCloseFrame(this)) return;
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  if (m_pAcceleratorFilter) {
    // The filter is a child of the window and can be deleted with it, so the pointer is cleared
    // here and the destructor never touches it.
    m_pAcceleratorFilter->Detach();
    m_pAcceleratorFilter = nullptr;
  }
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    // Destroying the main frame ends the application's message loop.
    AfxPostQuitMessage(0);
  }
}

void CFrameWnd::PostNcDestroy() {
  // The frame owns itself and is deleted after its last destroy step, so it must have been created
  // with new, as the runtime-class factory does.
  delete this;
}

void CFrameWnd::OnDropFiles(const std::string& path) {
  // A dropped file is opened as a document through the application.
  if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(path.c_str());
}

CFrameWnd* CWnd::GetParentFrame() const {
  // The search starts at the parent, so the window itself is never returned, even when it is a
  // frame.
  for (CWnd* wnd = GetParent(); wnd; wnd = wnd->GetParent()) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(wnd)) return frame;
  }
  return nullptr;
}
