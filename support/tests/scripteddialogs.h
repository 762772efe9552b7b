#pragma once
// A dialog back end for tests without a GUI: a dialog is a recording window
// whose procedure runs for real, and a script plays the user. Modal dialogs are
// answered by `play` (by default "&Ignore Once"); modeless ones stay for the
// test to drive. Install it with ScopedScriptedDialogs.

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/dialogtemplates.h"

class ScriptedWindow : public VendrakDialogWindow {
 public:
  ScriptedWindow(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc)
      : templateId(dialogTemplate.id), m_proc(proc) {}

  intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return m_proc(this, message, wParam, lParam);
  }
  void click(int32_t id) { send(VENDRAK_WM_COMMAND, static_cast<uintptr_t>(id)); }
  void choose(int32_t id, int line, uint32_t notification) {
    selection[id] = line;
    send(VENDRAK_WM_COMMAND, (uintptr_t{notification} << 16) | static_cast<uintptr_t>(id));
  }
  void tick(uint32_t timer) { send(VENDRAK_WM_TIMER, timer); }
  // Delivers the commands posted so far, as the message loop would.
  void deliverPosted() {
    std::vector<int32_t> commands;
    commands.swap(posted);
    for (int32_t id : commands) click(id);
  }

  void SetItemText(int32_t id, const char* text) override { texts[id] = text; }
  std::string GetItemText(int32_t id) const override {
    auto found = texts.find(id);
    return found == texts.end() ? std::string() : found->second;
  }
  void ShowItem(int32_t id, bool show) override { hidden[id] = !show; }
  void EnableItem(int32_t id, bool enable) override { disabled[id] = !enable; }
  void SetCheck(int32_t id, bool checked) override { checks[id] = checked; }
  bool GetCheck(int32_t id) const override {
    auto found = checks.find(id);
    return found != checks.end() && found->second;
  }
  void ResetItems(int32_t id) override {
    items[id].clear();
    selection[id] = -1;
  }
  int AddItem(int32_t id, const char* text) override {
    items[id].push_back(text);
    return static_cast<int>(items[id].size()) - 1;
  }
  void SelectItem(int32_t id, int index) override { selection[id] = index; }
  int SelectedItem(int32_t id) const override {
    auto found = selection.find(id);
    return found == selection.end() ? -1 : found->second;
  }
  int FindItem(int32_t id, const char* text) const override {
    auto found = items.find(id);
    if (found == items.end()) return -1;
    auto at = std::find(found->second.begin(), found->second.end(), text);
    return at == found->second.end() ? -1 : static_cast<int>(at - found->second.begin());
  }
  std::string ItemText(int32_t id, int index) const override {
    auto found = items.find(id);
    if (found == items.end() || index < 0 || index >= static_cast<int>(found->second.size())) {
      return {};
    }
    return found->second[static_cast<size_t>(index)];
  }
  void EndDialog(intptr_t value) override {
    result = value;
    ended = true;
  }
  void PostCommand(int32_t id) override { posted.push_back(id); }
  void SetTimer(uint32_t id, uint32_t milliseconds) override { timers[id] = milliseconds; }
  void KillTimer(uint32_t id) override { timers.erase(id); }
  bool RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t key) override {
    hotKeys[id] = {modifiers, key};
    return true;
  }
  void Show(bool show) override { visible = show; }
  bool IsVisible() const override { return visible; }
  void Activate() override { ++activations; }
  void Center() override { centred = true; }
  VendrakRect GetRect() const override { return rect; }
  void RestorePosition(const char* name) override { restored.push_back(name); }
  void SavePosition(const char* name) override { saved.push_back(name); }
  void CopyToClipboard(const char* text) override { clipboard = text; }

  const uint32_t templateId;
  std::map<int32_t, std::string> texts;
  std::map<int32_t, bool> hidden;
  std::map<int32_t, bool> disabled;
  std::map<int32_t, bool> checks;
  std::map<int32_t, std::vector<std::string>> items;
  std::map<int32_t, int> selection;
  std::map<uint32_t, uint32_t> timers;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> hotKeys;
  std::vector<int32_t> posted;
  std::vector<std::string> restored;
  std::vector<std::string> saved;
  std::string clipboard;
  VendrakRect rect{100, 100, 300, 250};
  intptr_t result = 0;
  bool ended = false;
  bool visible = false;
  bool centred = false;
  int activations = 0;

 private:
  VendrakDialogProc m_proc;
};

class ScriptedDialogs : public VendrakDialogBackend {
 public:
  // Plays the user in a modal dialog after its creation; clicking a button that
  // ends it answers. Runs on the thread that asked for the dialog.
  std::function<void(ScriptedWindow&)> play = [](ScriptedWindow& window) { window.click(1); };
  // The thread where dialogs "run": the one that made the back end, unless set.
  std::thread::id dialogThread = std::this_thread::get_id();

  intptr_t RunModal(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc,
                    intptr_t param) override {
    ScriptedWindow window(dialogTemplate, proc);
    window.send(VENDRAK_WM_INITDIALOG, 0, param);
    play(window);
    window.send(VENDRAK_WM_DESTROY);
    std::lock_guard lock(m_mutex);
    m_modal.push_back(
        {window.templateId, window.GetItemText(1007), window.result, std::this_thread::get_id()});
    return window.ended ? window.result : -1;
  }

  VendrakDialogWindow* CreateModeless(const VendrakDialogTemplate& dialogTemplate,
                                      VendrakDialogProc proc, intptr_t param) override {
    auto window = std::make_unique<ScriptedWindow>(dialogTemplate, proc);
    ScriptedWindow* created = window.get();
    {
      std::lock_guard lock(m_mutex);
      m_modeless.push_back(std::move(window));
    }
    created->send(VENDRAK_WM_INITDIALOG, 0, param);
    return created;
  }

  bool IsDialogThread() const override { return std::this_thread::get_id() == dialogThread; }

  // What a modal dialog showed and how it ended.
  struct Shown {
    uint32_t templateId;
    std::string reportText;
    intptr_t result;
    std::thread::id thread;
  };
  std::vector<Shown> shown() const {
    std::lock_guard lock(m_mutex);
    return m_modal;
  }
  ScriptedWindow* modeless(uint32_t templateId) const {
    std::lock_guard lock(m_mutex);
    for (const auto& window : m_modeless) {
      if (window->templateId == templateId) return window.get();
    }
    return nullptr;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Shown> m_modal;
  std::vector<std::unique_ptr<ScriptedWindow>> m_modeless;
};

class ScopedScriptedDialogs : public ScriptedDialogs {
 public:
  ScopedScriptedDialogs() : m_previous(Vendrak_SetDialogBackend(this)) {}
  ~ScopedScriptedDialogs() override { Vendrak_SetDialogBackend(m_previous); }
  ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
  ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;

 private:
  VendrakDialogBackend* m_previous;
};
