#pragma once
// A scripted user for headless tests: answers dialogs by template id with a
// button to click, file dialogs with a path (or Cancel), and message boxes through
// the recording message-box fake. Everything shown is recorded.

#include "platform/afx/dialog.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/menu.h"
#include "platform/afx/modalhook.h"
#include "testsupport/messagebox_fake.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedUser : public afx::ModalHook {
 public:
  ScriptedUser() : m_previous(afx::SetModalHook(this)) {}
  ~ScriptedUser() override { afx::SetModalHook(m_previous); }
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  // The button the user clicks in the dialog with this template; Cancel without one.
  void ClickInDialog(UINT templateId, UINT buttonId) { m_buttons[templateId] = buttonId; }
  // What the user does in the dialog with this template before clicking its button:
  // typing into its edits, choosing in its lists.
  void PlayInDialog(UINT templateId, std::function<void(CDialog&)> play) {
    m_plays[templateId] = std::move(play);
  }
  // The next file dialog answers with this path; an empty path cancels it.
  void ChooseFile(std::string path) { m_files.push_back(std::move(path)); }
  // The command the user picks in the next popup menu; 0 closes it without a pick.
  // Without a pick scripted the menu is closed.
  void PickInMenu(UINT command) { m_menuPicks.push_back(command); }

  struct ShownDialog {
    UINT templateId;
    std::string title;
  };
  std::vector<ShownDialog> m_dialogs;
  std::vector<std::string> m_fileDialogTitles;
  std::vector<std::string> m_menuTitles;  // of the popup menus shown, in order
  ScopedMessageBoxes m_messageBoxes;

  intptr_t RunDialog(CDialog& dialog) override {
    m_dialogs.push_back({dialog.GetTemplateID(), dialog.GetWindowText()});
    if (auto play = m_plays.find(dialog.GetTemplateID()); play != m_plays.end()) {
      play->second(dialog);
      if (dialog.IsEnded()) return 0;
    }
    auto it = m_buttons.find(dialog.GetTemplateID());
    dialog.ClickButton(it == m_buttons.end() ? IDCANCEL : it->second);
    return 0;
  }

  intptr_t RunFileDialog(CFileDialog& dialog) override {
    m_fileDialogTitles.push_back(dialog.IsOpenDialog() ? "Open" : "Save As");
    if (m_files.empty()) return IDCANCEL;
    const std::string path = m_files.front();
    m_files.pop_front();
    if (path.empty()) return IDCANCEL;
    dialog.SetPathName(path);
    return IDOK;
  }

  UINT RunPopupMenu(CMenu& menu) override {
    m_menuTitles.push_back(menu.GetTitle());
    if (m_menuPicks.empty()) return 0;
    const UINT command = m_menuPicks.front();
    m_menuPicks.pop_front();
    return command;
  }

 private:
  afx::ModalHook* m_previous;
  std::map<UINT, UINT> m_buttons;
  std::map<UINT, std::function<void(CDialog&)>> m_plays;
  std::deque<std::string> m_files;
  std::deque<UINT> m_menuPicks;
};

}  // namespace testsupport
