#pragma once
// The library's three dialogs: their templates as data (the memory status
// window 102, the performance window 103 and the assert dialog 129; places and
// sizes in dialog units), the window messages their dialog procedures handle,
// and the calls that make a dialog from a template.
//
// The window system is not part of the library: a program with a GUI installs a
// dialog back end (support/qt does), tests install a scripted one. Without a back
// end no dialog can be made, and callers take their failure path.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/windowplacement.h"

enum class VendrakControlKind {
  Static,
  Button,
  DefaultButton,
  HiddenButton,
  CheckBox,
  HiddenCheckBox,
  MultiLineEdit,
  ReadOnlyMultiLineEdit,
  ScrollingReadOnlyEdit,  // multi-line, read-only, with a vertical scroll bar
  SortedListBox,
  DropDownList,
};

struct VendrakDialogControl {
  int32_t id;  // -1 for a static without id
  VendrakControlKind kind;
  const char* text;
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};

struct VendrakDialogTemplate {
  uint32_t id;
  const char* caption;
  int32_t width;
  int32_t height;
  int32_t fontPoints;
  const char* fontName;
  const VendrakDialogControl* controls;
  size_t controlCount;
};

inline constexpr uint32_t VENDRAK_DIALOG_MEMORY_STATUS = 102;
inline constexpr uint32_t VENDRAK_DIALOG_PERFORMANCE = 103;
inline constexpr uint32_t VENDRAK_DIALOG_ASSERT = 129;

// The template of a known id, or null for any other id.
const VendrakDialogTemplate* Vendrak_LoadDialogTemplate(uint32_t id);

// Messages a dialog procedure receives, with the numbers of the window system the
// procedures were written for.
inline constexpr uint32_t VENDRAK_WM_DESTROY = 0x0002;
inline constexpr uint32_t VENDRAK_WM_INITDIALOG = 0x0110;  // lParam: the creation parameter
inline constexpr uint32_t VENDRAK_WM_COMMAND = 0x0111;     // wParam: id | notification << 16
inline constexpr uint32_t VENDRAK_WM_TIMER = 0x0113;       // wParam: the timer's id
inline constexpr uint32_t VENDRAK_WM_HOTKEY = 0x0312;      // wParam: the hot key's id

// Notifications of WM_COMMAND.
inline constexpr uint32_t VENDRAK_BN_CLICKED = 0;
inline constexpr uint32_t VENDRAK_LBN_SELCHANGE = 1;
inline constexpr uint32_t VENDRAK_CBN_SELCHANGE = 1;

// Dialog results and command ids every dialog shares.
inline constexpr int32_t VENDRAK_IDOK = 1;
inline constexpr int32_t VENDRAK_IDCANCEL = 2;

// Hot keys: modifier bits and virtual-key codes.
inline constexpr uint32_t VENDRAK_MOD_ALT = 0x0001;
inline constexpr uint32_t VENDRAK_VK_END = 0x23;
inline constexpr uint32_t VENDRAK_VK_HOME = 0x24;

// One dialog window as its procedure sees it. Everything is called on the thread
// the dialog runs on. Control ids are those of the template.
class VendrakDialogWindow {
 public:
  virtual ~VendrakDialogWindow() = default;

  // What the procedure keeps with the window (its object), 0 until set.
  void SetUserData(intptr_t data) { m_userData = data; }
  intptr_t GetUserData() const { return m_userData; }

  virtual void SetItemText(int32_t id, const char* text) = 0;
  // Lines end with LF.
  virtual std::string GetItemText(int32_t id) const = 0;
  virtual void ShowItem(int32_t id, bool show) = 0;
  virtual void EnableItem(int32_t id, bool enable) = 0;
  virtual void SetCheck(int32_t id, bool checked) = 0;
  virtual bool GetCheck(int32_t id) const = 0;

  // List boxes and drop-down lists. Changes made here send no notification.
  virtual void ResetItems(int32_t id) = 0;
  // The new line's index (a sorted list box puts it in its place).
  virtual int AddItem(int32_t id, const char* text) = 0;
  // -1 clears the selection.
  virtual void SelectItem(int32_t id, int index) = 0;
  // -1 when nothing is selected.
  virtual int SelectedItem(int32_t id) const = 0;
  // The first line equal to the text without regard to case, or -1.
  virtual int FindItem(int32_t id, const char* text) const = 0;
  virtual std::string ItemText(int32_t id, int index) const = 0;

  // Ends a modal dialog with the result.
  virtual void EndDialog(intptr_t result) = 0;
  // Queues a WM_COMMAND with the id, as a click on that button would.
  virtual void PostCommand(int32_t id) = 0;
  virtual void SetTimer(uint32_t id, uint32_t milliseconds) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  // The key with the modifiers sends WM_HOTKEY with the id to this window,
  // whichever window of the program has the focus.
  virtual bool RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t key) = 0;

  virtual void Show(bool show) = 0;
  virtual bool IsVisible() const = 0;
  // Enabled, with the focus, in front of the program's other windows.
  virtual void Activate() = 0;
  // Centred over the desktop (Vendrak_CenterRect).
  virtual void Center() = 0;
  // The window's place on the screen, frame included.
  virtual VendrakRect GetRect() const = 0;
  // The remembered place under "WindowPositions\<name>" of the library's group.
  virtual void RestorePosition(const char* name) = 0;
  virtual void SavePosition(const char* name) = 0;
  virtual void CopyToClipboard(const char* text) = 0;

 private:
  intptr_t m_userData = 0;
};

using VendrakDialogProc = intptr_t (*)(VendrakDialogWindow* window, uint32_t message,
                                       uintptr_t wParam, intptr_t lParam);

class VendrakDialogBackend {
 public:
  virtual ~VendrakDialogBackend() = default;
  // Runs a modal dialog and returns the result given to EndDialog; -1 when it
  // could not be made. A back end whose dialogs live on one thread hands a call
  // from any other thread to it and waits.
  virtual intptr_t RunModal(const VendrakDialogTemplate& dialogTemplate, VendrakDialogProc proc,
                            intptr_t param) = 0;
  // A modeless dialog, hidden until shown; null when it could not be made. Only
  // on the dialogs' own thread.
  virtual VendrakDialogWindow* CreateModeless(const VendrakDialogTemplate& dialogTemplate,
                                              VendrakDialogProc proc, intptr_t param) = 0;
  // Whether dialogs run on the calling thread.
  virtual bool IsDialogThread() const = 0;
};

// Installs a back end (not owned; null removes it). Returns the one before.
VendrakDialogBackend* Vendrak_SetDialogBackend(VendrakDialogBackend* backend);

// The dialogs of the library always belong to the desktop, never to a window of
// the program. Unknown ids give 0 (modal) or null (modeless); without a back end
// a modal dialog gives -1.
intptr_t Vendrak_DialogBoxFromTemplate(uint32_t id, VendrakDialogProc proc, intptr_t param);
VendrakDialogWindow* Vendrak_CreateDialogFromTemplate(uint32_t id, VendrakDialogProc proc,
                                                      intptr_t param);
// True on the thread where dialogs run; false without a back end.
bool Vendrak_IsDialogThread();

// Where a window of this size goes to be centred: over the desktop's work area,
// or over its left half when the desktop is more than twice as wide as high (two
// screens side by side); never at negative coordinates.
VendrakRect Vendrak_CenterRect(const VendrakRect& window, const VendrakRect& desktop);
