/*
 * Provides a dialog back end with no windows. Each dialog is a ScriptedWindow that records every
 * call its procedure makes in public maps and lists. Tests send clicks, list choices, timer ticks
 * and other messages straight into that procedure. RunModal sends WM_INITDIALOG, runs m_play,
 * sends WM_DESTROY, logs what was shown and returns the EndDialog value. CreateModeless keeps each
 * window owned by the back end, whose destructor sends it WM_DESTROY. ScopedScriptedDialogs makes
 * itself the active back end for its lifetime.
 */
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

// Setters store by control id. Getters give a default for an id never set (empty text, unchecked,
// selection -1), so tests can read controls the procedure never touched.
class ScriptedWindow : public VendrakDialogWindow {
 public:
  ScriptedWindow(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc)
      : m_templateId(dialogTemplate.id), m_proc(proc) {}

  // Calls the dialog procedure synchronously on the caller's thread and returns what it returns.
  intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return m_proc(this, message, wParam, lParam);
  }
  void click(int32_t id) { send(VENDRAK_WM_COMMAND, static_cast<uintptr_t>(id)); }
  void choose(int32_t id, int line, uint32_t notification) {
    m_selection[id] = line;
    // The notification goes in the high 16 bits of wParam and the id in the low bits; for example,
    // notification 1 for id 1012 gives 0x103F4. The selection is stored first, so the procedure
    // reads the new line through SelectedItem.
    send(VENDRAK_WM_COMMAND, (uintptr_t{notification} << 16) | static_cast<uintptr_t>(id));
  }
  void tick(uint32_t timer) { send(VENDRAK_WM_TIMER, timer); }
  // Delivers the commands posted so far, as the message loop would.
  void deliverPosted() {
    std::vector<int32_t> commands;
    // Swapping the queue out first means commands posted during delivery wait for the next call
    // rather than joining this loop.
    commands.swap(m_posted);
    for (int32_t id : commands) click(id);
  }

  void SetItemText(int32_t id, const char* text) override { m_texts[id] = text; }
  std::string GetItemText(int32_t id) const override {
    auto found = m_texts.find(id);
    return found == m_texts.end() ? std::string() : found->second;
  }
  void ShowItem(int32_t id, bool show) override { m_hidden[id] = !show; }
  void EnableItem(int32_t id, bool enable) override { m_disabled[id] = !enable; }
  void SetCheck(int32_t id, bool checked) override { m_checks[id] = checked; }
  bool GetCheck(int32_t id) const override {
    auto found = m_checks.find(id);
    return found != m_checks.end() && found->second;
  }
  void ResetItems(int32_t id) override {
    m_items[id].clear();
    // Clearing a list also resets its selection to -1, the same value SelectedItem gives for an
    // unknown id.
    m_selection[id] = -1;
  }
  int AddItem(int32_t id, const char* text) override {
    m_items[id].push_back(text);
    // Returns the new item's zero-based index.
    return static_cast<int>(m_items[id].size()) - 1;
  }
  void SelectItem(int32_t id, int index) override { m_selection[id] = index; }
  int SelectedItem(int32_t id) const override {
    auto found = m_selection.find(id);
    return found == m_selection.end() ? -1 : found->second;
  }
  int FindItem(int32_t id, const char* text) const override {
    auto found = m_items.find(id);
    if (found == m_items.end()) return -1;
    auto at = std::find(found->second.begin(), found->second.end(), text);
    // Needs an exact text match and returns the first matching index, or -1.
    return at == found->second.end() ? -1 : static_cast<int>(at - found->second.begin());
  }
  std::string ItemText(int32_t id, int index) const override {
    auto found = m_items.find(id);
    // An unknown list or an index outside 0 to size-1 gives empty text.
    if (found == m_items.end() || index < 0 || index >= static_cast<int>(found->second.size())) {
      return {};
    }
    return found->second[static_cast<size_t>(index)];
  }
  void EndDialog(intptr_t value) override {
    // Only records the result. The procedure keeps running, and RunModal reads m_ended after the
    // script returns.
    m_result = value;
    m_ended = true;
  }
  // Posted commands wait here until deliverPosted, so tests can inspect them first.
  void PostCommand(int32_t id) override { m_posted.push_back(id); }
  // Only records the interval. Nothing fires until a test calls tick.
  void SetTimer(uint32_t id, uint32_t milliseconds) override { m_timers[id] = milliseconds; }
  void KillTimer(uint32_t id) override { m_timers.erase(id); }
  bool RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t key) override {
    m_hotKeys[id] = {modifiers, key};
    return true;
  }
  void Show(bool show) override { m_visible = show; }
  bool IsVisible() const override { return m_visible; }
  void Activate() override { ++m_activations; }
  void Center() override { m_centred = true; }
  VendrakRect GetRect() const override { return m_rect; }
  void RestorePosition(const char* name) override { m_restored.push_back(name); }
  void SavePosition(const char* name) override { m_saved.push_back(name); }
  void CopyToClipboard(const char* text) override { m_clipboard = text; }

  const uint32_t m_templateId;
  std::map<int32_t, std::string> m_texts;
  std::map<int32_t, bool> m_hidden;
  std::map<int32_t, bool> m_disabled;
  std::map<int32_t, bool> m_checks;
  std::map<int32_t, std::vector<std::string>> m_items;
  std::map<int32_t, int> m_selection;
  std::map<uint32_t, uint32_t> m_timers;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_hotKeys;
  std::vector<int32_t> m_posted;
  std::vector<std::string> m_restored;
  std::vector<std::string> m_saved;
  std::string m_clipboard;
  // Starting rectangle. Tests change it to make a window look moved.
  VendrakRect m_rect{100, 100, 300, 250};
  intptr_t m_result = 0;
  bool m_ended = false;
  bool m_visible = false;
  bool m_centred = false;
  int m_activations = 0;

 private:
  VendrakDialogProc m_proc;
};

class ScriptedDialogs : public VendrakDialogBackend {
 public:
  // Plays the user in a modal dialog after its creation; clicking a button that
  // ends it answers. Runs on the thread that asked for the dialog.
  std::function<void(ScriptedWindow&)> m_play = [](ScriptedWindow& window) { window.click(1); };
  // The thread where dialogs "run": the one that made the back end, unless set.
  std::thread::id m_dialogThread = std::this_thread::get_id();

  intptr_t RunModal(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc,
                    intptr_t param) override {
    // The window lives on the stack and is gone once RunModal returns.
    ScriptedWindow window(dialogTemplate, proc);
    window.send(VENDRAK_WM_INITDIALOG, 0, param);
    m_play(window);
    window.send(VENDRAK_WM_DESTROY);
    // m_mutex guards both logs, because dialogs may be asked for from other threads.
    std::lock_guard lock(m_mutex);
    m_modal.push_back({window.m_templateId, window.GetItemText(1007), window.m_result,
                       std::this_thread::get_id()});
    // Returns -1 when the script never ended the dialog.
    return window.m_ended ? window.m_result : -1;
  }

  VendrakDialogWindow* CreateModeless(const VendrakDialogTemplate& dialogTemplate,
                                      VendrakDialogProc proc, intptr_t param) override {
    auto window = std::make_unique<ScriptedWindow>(dialogTemplate, proc);
    ScriptedWindow* created = window.get();
    {
      std::lock_guard lock(m_mutex);
      // The back end keeps ownership, so the returned pointer stays valid until the back end is
      // destroyed. The window is listed before WM_INITDIALOG is sent.
      m_modeless.push_back(std::move(window));
    }
    created->send(VENDRAK_WM_INITDIALOG, 0, param);
    return created;
  }

  bool IsDialogThread() const override { return std::this_thread::get_id() == m_dialogThread; }

  // Modeless windows are destroyed with the back end, and hear it as real ones do.
  ~ScriptedDialogs() override {
    for (const auto& window : m_modeless) window->send(VENDRAK_WM_DESTROY);
  }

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
  // Returns the first window made from the template, or null.
  ScriptedWindow* modeless(uint32_t templateId) const {
    std::lock_guard lock(m_mutex);
    for (const auto& window : m_modeless) {
      if (window->m_templateId == templateId) return window.get();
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
  // Installs itself at construction and keeps the back end it replaced.
  ScopedScriptedDialogs() : m_previous(Vendrak_SetDialogBackend(this)) {}
  // Restores the replaced back end. Copying is deleted, so only one object ever restores it.
  ~ScopedScriptedDialogs() override { Vendrak_SetDialogBackend(m_previous); }
  ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
  ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;

 private:
  VendrakDialogBackend* m_previous;
};
