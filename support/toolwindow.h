#pragma once
// What the library's two status windows share. Each is one process-wide object
// whose modeless window is made once on the UI context and lives until the
// process ends: "Close" hides it, a hot key (id 10) shows and hides it from
// anywhere in the program, and its place is remembered under
// "WindowPositions\<name>" whenever it moves or is hidden. While visible it
// ticks every 200 ms.

#include <cstdint>

#include "support/dialogtemplates.h"

class VendrakToolWindow {
 public:
  VendrakToolWindow(const VendrakToolWindow&) = delete;
  VendrakToolWindow& operator=(const VendrakToolWindow&) = delete;

  // Shows the window: enabled, in front, at its remembered place. Before the
  // window exists it only asks for it to show once made.
  void Show();
  void Hide();
  VendrakDialogWindow* Window() const { return m_window; }

 protected:
  VendrakToolWindow(uint32_t templateId, const char* positionName, uint32_t hotKey);
  virtual ~VendrakToolWindow() = default;

  // Makes the window (once); a message box says so when it cannot be made.
  void Create();

  virtual void OnInitDialog() = 0;
  virtual void OnCommand(int32_t id, uint32_t notification) = 0;
  virtual void OnTick() = 0;

  bool m_showWhenCreated = false;

 private:
  static intptr_t dialogProc(VendrakDialogWindow* window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
  void OnMessage(uint32_t message, uintptr_t wParam);
  void savePositionIfMoved();

  const uint32_t m_templateId;
  const char* const m_positionName;
  const uint32_t m_hotKey;
  VendrakDialogWindow* m_window = nullptr;
  int32_t m_lastLeft = -1;
  int32_t m_lastTop = -1;
};
