#pragma once
// Command targets and command routing. A command id (a menu item, toolbar button
// or accelerator) goes to the first target on its route that maps it; update
// handlers set the enabled state, check mark and text of the items showing it.

#include "platform/afx/afxtypes.h"
#include "platform/afx/object.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CCmdUI;
class QMenu;
class QAction;

// What OnCmdMsg is asked to do with an id.
constexpr int CN_COMMAND = 0;             // run the command
constexpr int CN_UPDATE_COMMAND_UI = -1;  // run its update handler on pUpdate
constexpr int CN_PROBE = -2;              // only report whether a command handler exists

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // True when this target, or one it routes to, maps the id for nCode.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pUpdate);

 protected:
  // Handler registration stands in for static message-map tables: each class
  // maps its commands in its constructor, after its base class has mapped its own.
  void MapCommand(UINT nID, std::function<void()> handler);
  void MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
  void MapUpdate(UINT nID, std::function<void(CCmdUI*)> handler);
  void MapUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

  // This target's own entries only, without routing.
  BOOL DispatchOwnCommand(UINT nID, int nCode, CCmdUI* pUpdate);

 private:
  struct Range {
    UINT first;
    UINT last;
    std::function<void(UINT)> command;
    std::function<void(CCmdUI*)> update;
  };
  std::unordered_map<UINT, std::function<void()>> m_commands;
  std::unordered_map<UINT, std::function<void(CCmdUI*)>> m_updates;
  std::vector<Range> m_ranges;
};

// What an update handler sees of one menu item, toolbar button or status pane.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL bOn = TRUE) {
    m_bEnabled = bOn != FALSE;
    m_bEnableChanged = true;
  }
  virtual void SetCheck(int nCheck = 1) { m_nCheck = nCheck; }
  virtual void SetText(const char* text) {
    m_text = text ? text : "";
    m_bTextSet = true;
  }

  // Asks the route for an update handler; without one the item is enabled when
  // some target runs the command, disabled otherwise.
  void DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);
  // Shows what the handler set on a menu item or toolbar button.
  void ApplyTo(QAction* action) const;

  bool m_bEnabled = true;
  bool m_bEnableChanged = false;
  int m_nCheck = -1;  // -1: the handler left it alone
  bool m_bTextSet = false;
  std::string m_text;
  // Set when the item is a menu item, for handlers that edit the menu itself.
  QMenu* m_pMenu = nullptr;
  QAction* m_pMenuItem = nullptr;
};
