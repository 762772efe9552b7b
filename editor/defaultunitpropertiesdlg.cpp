/*
 * Edits a unit type's default armor, weapon and veteran level in place, through three number
 * fields with spin controls. Each field holds its edit id, its spin id, its range (0 to 1000, 0 to
 * 1000 and 0 to 9) and the default it writes.
 */
#include "editor/defaultunitpropertiesdlg.h"

#include "editor/resource.h"
#include "mapmodel/mapgamedata.h"
#include "platform/afx/document.h"

CDefaultUnitPropertiesDlg::CDefaultUnitPropertiesDlg(const char* name, UnitDefaults& defaults,
                                                     CDocument* pDocument)
    : CDialog(IDD_DEFAULT_UNIT_PROPERTIES),
      m_name(name ? name : ""),
      m_document(pDocument),
      m_numbers{{{IDC_ARMOR, IDC_ARMOR_SPIN, 0, 1000, &defaults.armor},
                 {IDC_WEAPON, IDC_WEAPON_SPIN, 0, 1000, &defaults.weapon},
                 {IDC_VETERAN, IDC_VETERAN_SPIN, 0, 9, &defaults.veteran}}} {
  MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
    // Every command message is passed on, with the id EditChangedId takes from wParam, so a typed
    // change reaches the defaults at once.
    WriteChangedUnitNumber(*this, m_numbers, EditChangedId(wParam));
    return 0;
  });
}

BOOL CDefaultUnitPropertiesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_UNIT_TYPE, m_name.c_str());
  MakeEditsReadOnly(*this, {IDC_UNIT_TYPE});
  SetUpUnitNumberFields(*this, m_numbers);
  if (m_document) m_document->SetModifiedFlag();
  return TRUE;
}
