#pragma once
// The Scenario dialog: the world type and size of a new map, or a map package to
// start from. Its start-up form is shown once before the main window; its later form
// (File > New) keeps the world and asks for the size only.
#include "platform/afx/dialog.h"

#include <cstdint>
#include <string>

class CScenarioDlg : public CDialog {
 public:
  explicit CScenarioDlg(bool bStartup);

  // Checks the package named by m_package as an open would (it stays mounted) and
  // takes the world from its map information file; false after a message saying what
  // is wrong with the package.
  bool ReadPackageWorld();

  bool m_startup;
  int32_t m_width = 0;  // units of 512 pixels
  int32_t m_height = 0;
  // The selected world; the later form selects the one set here before DoModal.
  std::string m_world;
  std::string m_package;
  bool m_loaded = false;  // the dialog ended through "Load..."

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnLoad();
  void FillWorlds();
  void OnWorldChanged();
};
