/*
 * Toolbars and status bars are windows over QToolBar and QStatusBar that add themselves to their
 * frame's m_controlBars once created. The frame then calls OnUpdateCmdUI, which runs each item's
 * update handler through a CCmdUI and copies the result onto the item's QAction or QLabel. Toolbar
 * buttons come from a toolbar resource, and a click runs the frame's ExecuteCommand for the
 * button's id. Status bar panes are labels that keep the bytes their text came from under
 * kPaneBytes. Lock-key panes that have no handler follow the keyboard LEDs.
 */
#include "platform/afx/controlbars.h"

#include "platform/afx/controltext.h"
#include "platform/afx/frame.h"
#include "platform/afx/resources.h"
#include "platform/os/qt/qttext.h"

#include <glob.h>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

// The bytes a status bar pane's text was set from.
const char* const kPaneBytes = "afxPaneBytes";

// A toolbar button's view for update handlers: a button shows an image, so a
// handler's text is not for it.
class ButtonCmdUI : public CCmdUI {
 public:
  void SetText(const char*) override {}
};

// Collects what a pane's update handler asked for; Apply writes only what it changed, so a handler
// that sets nothing leaves the pane as it was.
class PaneCmdUI : public CCmdUI {
 public:
  explicit PaneCmdUI(QLabel* label) : m_pLabel(label) {}
  void Apply() const {
    if (m_bEnableChanged) m_pLabel->setEnabled(m_bEnabled);
    if (m_bTextSet) m_pLabel->setText(afx::ShowText(m_pLabel, kPaneBytes, m_text));
  }
  QLabel* m_pLabel;
};

}  // namespace

QWidget* CToolBar::CreateWidget(QWidget* parent) {
  return new QToolBar(parent);
}

// The bar style is kept for LoadToolBar's CBRS_TOOLTIPS and CBRS_FLYBY checks, so CreateEx has to
// come first. The bar is made hidden and is shown only once it is set up.
BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD, DWORD dwStyle, UINT nID) {
  m_dwBarStyle = dwStyle;
  auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
  // Only a frame can hold the bar, because the frame keeps the list of bars it updates.
  if (!frame || !Create(nullptr, "Standard", dwStyle & ~WS_VISIBLE, CRect(), pParentWnd, nID))
    return FALSE;
  frame->m_controlBars.push_back(this);
  auto* toolbar = static_cast<QToolBar*>(GetWidget());
  toolbar->setObjectName("afxToolBar");
  // The toolbar cannot be torn off into a window of its own.
  toolbar->setFloatable(false);
  if (dwStyle & WS_VISIBLE) toolbar->show();
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) {
  const afx::ToolbarResource* resource = afx::FindToolbar(nIDResource);
  auto* toolbar = qobject_cast<QToolBar*>(GetWidget());
  if (!resource || !toolbar) return FALSE;
  toolbar->setIconSize(QSize(resource->buttonWidth, resource->buttonHeight));
  auto* frame = dynamic_cast<CFrameWnd*>(GetParent());
  // Separators also take an entry, under ID_SEPARATOR, so index i in m_buttons is button i of the
  // resource for GetItemID and GetButtonAction.
  for (UINT id : resource->buttons) {
    if (id == ID_SEPARATOR) {
      m_buttons.emplace_back(id, toolbar->addSeparator());
      continue;
    }
    // A resource with no image function gives its buttons empty icons.
    const QIcon icon = resource->image ? resource->image(id) : QIcon();
    QAction* action = toolbar->addAction(icon, os::qt::toQt(afx::CommandTooltip(id)));
    action->setData(id);
    if (m_dwBarStyle & CBRS_TOOLTIPS) action->setToolTip(os::qt::toQt(afx::CommandTooltip(id)));
    // The frame's status bar shows a status tip over its message pane while the
    // mouse rests on the button: that is the fly-by help.
    if (m_dwBarStyle & CBRS_FLYBY) action->setStatusTip(os::qt::toQt(afx::CommandPrompt(id)));
    // Without a frame as parent, a click runs no command.
    if (frame)
      QObject::connect(action, &QAction::triggered, toolbar,
                       [frame, id] { frame->ExecuteCommand(id); });
    m_buttons.emplace_back(id, action);
  }
  return TRUE;
}

UINT CToolBar::GetItemID(int nIndex) const {
  // An index outside the bar gives 0.
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[nIndex].first : 0;
}

QAction* CToolBar::GetButtonAction(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[nIndex].second : nullptr;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHandler) {
  for (const auto& [id, action] : m_buttons) {
    if (id == ID_SEPARATOR) continue;
    ButtonCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(pTarget, bDisableIfNoHandler);
    ui.ApplyTo(action);
  }
}

QWidget* CStatusBar::CreateWidget(QWidget* parent) {
  return new QStatusBar(parent);
}

// The frame's widget has to be a QMainWindow, because that is what holds the status bar.
BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  m_dwBarStyle = dwStyle;
  auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
  auto* window = frame ? qobject_cast<QMainWindow*>(frame->GetWidget()) : nullptr;
  if (!window || !CWnd::Create(nullptr, nullptr, dwStyle, CRect(), pParentWnd, nID)) return FALSE;
  frame->m_controlBars.push_back(this);
  window->setStatusBar(static_cast<QStatusBar*>(GetWidget()));
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  auto* bar = qobject_cast<QStatusBar*>(GetWidget());
  if (!bar) return FALSE;
  for (int i = 0; i < nIDCount; ++i) {
    const UINT id = lpIDArray[i];
    auto* label = new QLabel(bar);
    if (id == ID_SEPARATOR) {
      // The message pane starts with the idle message, and its stretch factor of 1 gives it all
      // the width the fixed panes leave.
      label->setText(afx::ShowText(label, kPaneBytes, afx::LoadString(AFX_IDS_IDLEMESSAGE)));
      bar->addWidget(label, 1);
    } else {
      const std::string text = afx::LoadString(id);
      // An indicator with no string fails the whole call here; the panes added before it stay.
      if (text.empty()) return FALSE;
      label->setText(afx::ShowText(label, kPaneBytes, text));
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      // The pane is sized to its initial string plus 8 pixels of room for the frame, so it never
      // shrinks below that width.
      label->setMinimumWidth(label->sizeHint().width() + 8);
      label->setAlignment(Qt::AlignCenter);
      bar->addPermanentWidget(label);
    }
    m_panes.emplace_back(id, label);
  }
  return TRUE;
}

UINT CStatusBar::GetItemID(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_panes[nIndex].first : 0;
}

BOOL CStatusBar::SetPaneText(int nIndex, const char* lpszNewText, BOOL bUpdate) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  QLabel* label = m_panes[nIndex].second;
  label->setText(afx::ShowText(label, kPaneBytes, lpszNewText ? lpszNewText : ""));
  // Repaints at once instead of at the next paint event.
  if (bUpdate) label->repaint();
  return TRUE;
}

std::string CStatusBar::GetPaneText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return {};
  const QLabel* label = m_panes[nIndex].second;
  // Returns the kept bytes unless the label's text was changed without ShowText.
  return afx::ShownText(label, kPaneBytes, label->text());
}

BOOL CStatusBar::IsPaneEnabled(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() && m_panes[nIndex].second->isEnabled();
}

namespace {

// Lock-key state from the keyboard LEDs the kernel exposes; off when there are
// none (a virtual display, a remote session).
bool LockKeyOn(UINT id) {
  // Any id other than the caps and num indicators reads the scroll-lock LEDs.
  const char* pattern = id == ID_INDICATOR_CAPS  ? "/sys/class/leds/*::capslock/brightness"
                        : id == ID_INDICATOR_NUM ? "/sys/class/leds/*::numlock/brightness"
                                                 : "/sys/class/leds/*::scrolllock/brightness";
  glob_t found{};
  bool on = false;
  // glob fails when nothing matches, so without LEDs the key reads as off. found is zeroed, so
  // globfree is harmless either way.
  if (glob(pattern, 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc && !on; ++i) {
      QFile file(QString::fromLocal8Bit(found.gl_pathv[i]));
      // Any one matching LED whose brightness, trimmed, is not "0" counts as on.
      on = file.open(QIODevice::ReadOnly) && file.read(8).trimmed() != "0";
    }
  }
  globfree(&found);
  return on;
}

}  // namespace

// bDisableIfNoHandler is not used: a pane without a handler keeps its state, apart from the lock
// indicators.
void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
  for (const auto& [id, label] : m_panes) {
    if (id == ID_SEPARATOR) continue;
    PaneCmdUI ui(label);
    ui.m_nID = id;
    // OnCmdMsg answers FALSE when no handler on the frame's route takes the id.
    if (!pTarget->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) {
      if (id == ID_INDICATOR_CAPS || id == ID_INDICATOR_NUM || id == ID_INDICATOR_SCRL)
        ui.Enable(LockKeyOn(id));
    }
    ui.Apply();
  }
}
