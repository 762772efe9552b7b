#pragma once
// CMenu: a menu resource loaded to show one of its popups at the mouse, as views do
// for their context menus. The user's pick is routed as a command through the owner
// window (view, then document) before TrackPopupMenu returns.

#include "platform/afx/resources.h"

#include <memory>
#include <string>
#include <vector>

class CWnd;
class QMenu;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;

class CMenu {
 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // Takes the items of the registered menu; FALSE when there is no menu of that id.
  BOOL LoadMenu(UINT nIDResource);
  BOOL DestroyMenu();
  // The popup at that position of the loaded menu; null when there is none. It
  // belongs to this menu.
  CMenu* GetSubMenu(int nPos);
  const std::string& GetTitle() const { return m_title; }
  const std::vector<afx::MenuItem>& Items() const { return m_items; }
  // Shows this popup at the screen point and waits for the user; a pick runs as a
  // command of pWnd. FALSE when nothing was picked. TPM_RIGHTBUTTON is Qt's
  // behaviour anyway: either button picks.
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd);

 private:
  std::string m_title;
  std::vector<afx::MenuItem> m_items;
  std::vector<std::unique_ptr<CMenu>> m_subMenus;  // by position, made on first ask
};

namespace afx {

// Qt's form of the items, commands carried as the actions' data.
void AddMenuItems(QMenu* menu, const std::vector<MenuItem>& items);

}  // namespace afx
