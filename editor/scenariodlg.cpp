#include "editor/scenariodlg.h"

#include "editor/dataarchives.h"
#include "editor/mapsizefields.h"
#include "editor/resource.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/mapfileio.h"
#include "platform/afx/combobox.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/winapp.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

#include <QComboBox>

#include <unistd.h>
#include <cstdio>

namespace {

QComboBox* WorldCombo(const CDialog& dialog) {
  CWnd* control = dialog.GetDlgItem(IDC_WORLD_TYPE);
  return control ? qobject_cast<QComboBox*>(control->GetWidget()) : nullptr;
}

// The map information file of the package just mounted: the first "zmap\*.ota" of the
// file system's listing that the package itself holds.
std::string FindOwnOta(QovaBundle* package) {
  std::string found;
  QovaFindRecord record;
  QovaFindHandle* listing = QovaFileSystem::FindFirst("zmap\\*.ota", record);
  for (int32_t more = listing ? 0 : -1; more == 0 && found.empty();
       more = QovaFileSystem::FindNext(listing, record)) {
    const std::string name = std::string("zmap\\") + record.name;
    if (QovaFile* own = QovaFileSystem::OpenFromBundle(package, name.c_str())) {
      QovaFileSystem::Close(own);
      found = name;
    }
  }
  if (listing) QovaFileSystem::FindClose(listing);
  return found;
}

}  // namespace

CScenarioDlg::CScenarioDlg(bool bStartup)
    : CDialog(IDD_SCENARIO, bStartup ? CWnd::GetDesktopWindow() : nullptr), m_bStartup(bStartup) {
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
  if (m_bStartup) {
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
  const std::string wanted = m_bStartup ? std::string("a") : m_strWorld;
  int selected = CB_ERR;
  for (int i = 0; i < worlds.GetCount() && selected == CB_ERR; ++i) {
    const std::string name = worlds.GetLBText(i);
    const bool match =
        m_bStartup ? os::startsWithNoCase(name, wanted) : os::equalNoCase(name, wanted);
    if (match) selected = i;
  }
  worlds.SetCurSel(selected);
  m_strWorld = selected == CB_ERR ? std::string() : worlds.GetLBText(selected);
}

void CScenarioDlg::OnWorldChanged() {
  if (QComboBox* combo = WorldCombo(*this))
    m_strWorld = combo->currentText().toLatin1().toStdString();
}

void CScenarioDlg::OnOK() {
  if (!ReadMapSizeFields(*this, m_nWidth, m_nHeight)) return;
  EndDialog(IDOK);
}

void CScenarioDlg::OnCancel() {
  if (!m_bStartup) {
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
  m_strPackage = open.GetPathName();
  if (!ReadPackageWorld()) return;
  m_bLoaded = true;
  EndDialog(IDOK);
}

bool CScenarioDlg::ReadPackageWorld() {
  QovaBundle* package = QovaFileSystem::Mount(m_strPackage.c_str(), true);
  const std::string ota = package ? FindOwnOta(package) : std::string();
  TdfFile file;
  // Read out of the package itself: another archive's file of the same name is not
  // this map's.
  if (ota.empty() || !LoadMapTdf(ota.c_str(), package, file)) {
    AfxMessageBox("This map has no OTA file!");
    return false;
  }
  const TdfNode* header = file.GetRoot() ? file.GetRoot()->FindChild("GlobalHeader") : nullptr;
  const char* world = header ? header->GetValue("zorvane") : nullptr;
  m_strWorld = world ? world : "";
  return true;
}
