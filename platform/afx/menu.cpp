/*
 * Turns menu resources into Qt menus and shows context popups. CMenu keeps its own copy of the
 * resource's items and makes submenu objects from them on demand. TrackPopupMenu lets the modal
 * hook answer when one is installed and otherwise runs a QMenu; a pick is sent as a command
 * through the owner window's OnCmdMsg.
 */
#include "platform/afx/menu.h"

#include "platform/afx/modalhook.h"
#include "platform/afx/wnd.h"
#include "platform/os/qt/qttext.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

namespace afx {

void AddMenuItems(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    // An item with children becomes a submenu, filled by the same function.
    if (!item.items.empty()) {
      AddMenuItems(menu->addMenu(os::qt::toQt(item.text)), item.items);
    } else if (item.id == 0 && item.text.empty()) {
      menu->addSeparator();
    } else {
      QAction* action = menu->addAction(os::qt::toQt(item.text));
      // The command id stored as data is what the frame's pick and update code and TrackPopupMenu
      // read back.
      action->setData(item.id);
      action->setStatusTip(os::qt::toQt(CommandPrompt(item.id)));
    }
  }
}

}  // namespace afx

BOOL CMenu::LoadMenu(UINT nIDResource) {
  const std::vector<afx::MenuItem>* menu = afx::FindMenu(nIDResource);
  if (!menu) return FALSE;
  // Clearing first also drops cached submenus built from the previous items.
  DestroyMenu();
  m_items = *menu;
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  m_title.clear();
  m_items.clear();
  m_subMenus.clear();
  return TRUE;
}

CMenu* CMenu::GetSubMenu(int nPos) {
  if (nPos < 0 || size_t(nPos) >= m_items.size() || m_items[size_t(nPos)].items.empty())
    return nullptr;
  // resize keeps existing entries and only makes room for new positions.
  m_subMenus.resize(m_items.size());
  std::unique_ptr<CMenu>& sub = m_subMenus[size_t(nPos)];
  // Made once; later calls return the same object, which lives until DestroyMenu or until this
  // menu is destroyed.
  if (!sub) {
    sub = std::make_unique<CMenu>();
    sub->m_title = m_items[size_t(nPos)].text;
    sub->m_items = m_items[size_t(nPos)].items;
  }
  return sub.get();
}

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* pWnd) {
  UINT picked = 0;
  if (afx::ModalHook* hook = afx::GetModalHook()) {
    picked = hook->RunPopupMenu(*this);
  } else {
    QMenu menu(pWnd ? pWnd->GetWidget() : nullptr);
    afx::AddMenuItems(&menu, m_items);
    // exec blocks until the menu closes; a dismissed menu returns null and leaves the pick at 0.
    if (const QAction* action = menu.exec(QPoint(x, y))) picked = action->data().toUInt();
  }
  if (picked == 0) return FALSE;
  // Without an owner window a pick still returns TRUE but runs nothing.
  if (pWnd) pWnd->OnCmdMsg(picked, CN_COMMAND, nullptr);
  return TRUE;
}
