#pragma once
// Every modal entry point of the window layer asks this hook first, so headless
// tests can play the user. Message boxes go through the system's message-box hook
// (platform/os/messagebox.h); the scripted user in testsupport/modalhook_fake.h drives
// both.

#include "platform/afx/afxtypes.h"

#include <cstdint>

class CDialog;
class CFileDialog;
class CMenu;

namespace afx {

class ModalHook {
 public:
  virtual ~ModalHook() = default;
  // The dialog exists and OnInitDialog has run; the hook plays the user (for
  // example with dialog.ClickButton(IDOK)) and returns the dialog's result.
  virtual intptr_t RunDialog(CDialog& dialog) = 0;
  // Sets the answer with dialog.SetPathName and returns IDOK, or returns IDCANCEL.
  virtual intptr_t RunFileDialog(CFileDialog& dialog) = 0;
  // The popup menu is to be shown; returns the command the user picks, or 0 when
  // the menu is closed without a pick (what a hook that plays no menus answers).
  virtual UINT RunPopupMenu(CMenu& menu) {
    (void)menu;
    return 0;
  }
};

// Not owned. Returns the hook installed before; nullptr restores the real dialogs.
ModalHook* SetModalHook(ModalHook* hook);
ModalHook* GetModalHook();

}  // namespace afx
