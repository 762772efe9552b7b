#include "editor/scenariodlg.h"

#include "editor/dataarchives.h"
#include "editor/mapsizefields.h"
#include "editor/resource.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "platform/afx/combobox.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/winapp.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

#include <unistd.h>
#include <cstdio>

CScenarioDlg::CScenarioDlg(bool bStartup)
    : CDialog(IDD_SCENARIO, bStartup ? CWnd::GetDesktopWindow() : nullptr), m_startup(bStartup) {
  MapCommand(IDC_LOAD, [this] { OnLoad(); });
  MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
    if ((wParam & 0xFFFF) == IDC_WORLD_TYPE && (wParam >> 16) == CBN_SELCHANGE) OnWorldChanged();
    return 0;
  });
}

BOOL CScenarioDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_WIDTH, "2");
  SetDlgItemText(IDC_HEIGHT, "2");
  if (m_startup) {
    SetDlgItemText(IDCANCEL, "Quit");
  } else {
    GetDlgItem(IDC_LOAD)->EnableWindow(FALSE);
    GetDlgItem(IDC_WORLD_TYPE)->EnableWindow(FALSE);
  }
  FillWorlds();
  return TRUE;
}

// Every folder under "sections\" is a world; the start-up form picks the first one
// beginning with "a", the later form the current one.
void CScenarioDlg::FillWorlds() {
  CComboBox worlds;
  worlds.Attach(GetDlgItem(IDC_WORLD_TYPE));
  for (const std::string& world : ListWorlds()) worlds.AddString(world.c_str());
  const std::string wanted = m_startup ? std::string("a") : m_world;
  int selected = CB_ERR;
  for (int i = 0; i < worlds.GetCount() && selected == CB_ERR; ++i) {
    const std::string name = worlds.GetLBText(i);
    const bool match =
        m_startup ? os::startsWithNoCase(name, wanted) : os::equalNoCase(name, wanted);
    if (match) selected = i;
  }
  worlds.SetCurSel(selected);
  m_world = selected == CB_ERR ? std::string() : worlds.GetLBText(selected);
}

// The line's own bytes: a world is a folder whose name the combo shows, and only its
// bytes name it again.
void CScenarioDlg::OnWorldChanged() {
  CComboBox worlds;
  worlds.Attach(GetDlgItem(IDC_WORLD_TYPE));
  m_world = worlds.GetLBText(worlds.GetCurSel());
}

void CScenarioDlg::OnOK() {
  if (!ReadMapSizeFields(*this, m_width, m_height)) return;
  EndDialog(IDOK);
}

void CScenarioDlg::OnCancel() {
  if (!m_startup) {
    EndDialog(IDCANCEL);
    return;
  }
  // Quit: nothing has been made yet that needs taking down.
  std::fflush(nullptr);
  _exit(0);
}

void CScenarioDlg::OnLoad() {
  CFileDialog open(TRUE, "zmp", "", 0x120C, "Map Files (*.zmp)|*.zmp|All Files (*.*)|*.*||", this);
  open.m_strInitialDir = os::currentFolder() + "Maps";
  if (open.DoModal() != IDOK) return;
  m_package = open.GetPathName();
  if (!ReadPackageWorld()) return;
  m_loaded = true;
  EndDialog(IDOK);
}

bool CScenarioDlg::ReadPackageWorld() {
  const PackageCheck check = MapData::CheckPackage(m_package.c_str());
  if (!check.Loads()) {
    AfxMessageBox(check.Message(m_package).c_str());
    return false;
  }
  // The world names a folder of the game data ("sections\%s"), so it must be one
  // plain name.
  if (check.world.empty() || !QovaFileSystem::IsPlainFileName(check.world.c_str())) {
    AfxMessageBox("The world type of this map is not a valid name.");
    return false;
  }
  m_world = check.world;
  return true;
}
