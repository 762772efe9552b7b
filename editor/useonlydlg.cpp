/*
 * Shows the map's use-only list as a check list box beside the "Use All Units" box. A click on the
 * box is written into the map and marks the document at once. The check marks are copied back line
 * by line only when OK is pressed.
 */
#include "editor/useonlydlg.h"

#include "editor/resource.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/scenariofile.h"
#include "mapmodel/textfield.h"
#include "platform/afx/document.h"

CUseOnlyDlg::CUseOnlyDlg(MapData& map, MapGameData* catalogue, CDocument* pDocument)
    : CDialog(IDD_USE_ONLY), m_map(map), m_catalogue(catalogue), m_document(pDocument) {
  MapCommand(IDC_USE_ALL_UNITS, [this] { OnUseAllUnits(); });
}

BOOL CUseOnlyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.Attach(GetDlgItem(IDC_USE_ONLY_LIST));
  const ScenarioFile names(nullptr, m_catalogue);
  for (const UseOnlyEntry& entry : m_map.UseOnly()) {
    char displayName[ScriptClause::kKeySize];
    names.ToDisplayName(displayName, FieldText(entry.unitName));
    m_list.SetCheck(m_list.AddString(displayName), entry.allowed ? 1 : 0);
  }
  CheckDlgButton(IDC_USE_ALL_UNITS, m_map.UseAllUnits() ? 1 : 0);
  // EnableList runs here and after each click, so the list is disabled exactly while the box is
  // checked.
  EnableList();
  return TRUE;
}

void CUseOnlyDlg::EnableList() {
  if (CWnd* list = GetDlgItem(IDC_USE_ONLY_LIST))
    list->EnableWindow(IsDlgButtonChecked(IDC_USE_ALL_UNITS) ? FALSE : TRUE);
}

void CUseOnlyDlg::OnUseAllUnits() {
  m_map.SetUseAllUnits(IsDlgButtonChecked(IDC_USE_ALL_UNITS) != 0);
  EnableList();
  if (m_document) m_document->SetModifiedFlag();
}

void CUseOnlyDlg::OnOK() {
  for (int line = 0; line < m_list.GetCount(); ++line)
    m_map.SetUseOnlyAllowedAt(size_t(line), m_list.GetCheck(line) != 0);
  // The document is marked even when no check mark changed.
  if (m_document) m_document->SetModifiedFlag();
  EndDialog(IDOK);
}
