/*
 * Runs the Unit Properties dialog for one placed unit. The constructor binds five number rows to
 * the unit's angle, health, armor, weapon and veteran fields and sends every WM_COMMAND to
 * OnCommand. OnInitDialog then fills the controls from the unit. After that, each change the user
 * makes is written straight into the unit and marks the document modified when a document was
 * given.
 */
#include "editor/unitpropertiesdlg.h"

#include "editor/resource.h"
#include "mapmodel/maprecords.h"
#include "mapmodel/scenariofile.h"
#include "mapmodel/textfield.h"
#include "platform/afx/combobox.h"
#include "platform/afx/document.h"

#include <string>

namespace {

constexpr int kPlayers = 8;

}  // namespace

CUnitPropertiesDlg::CUnitPropertiesDlg(PlacedUnit& unit, MapGameData* catalogue,
                                       CDocument* pDocument)
    : CDialog(IDD_UNIT_PROPERTIES),
      m_unit(unit),
      m_catalogue(catalogue),
      m_document(pDocument),
      m_numbers{{{IDC_ANGLE, IDC_ANGLE_SPIN, 0, 359, &unit.angle},
                 {IDC_HEALTH, IDC_HEALTH_SPIN, 0, 100, &unit.health},
                 {IDC_ARMOR, IDC_ARMOR_SPIN, 0, 1000, &unit.armor},
                 {IDC_WEAPON, IDC_WEAPON_SPIN, 0, 1000, &unit.weapon},
                 {IDC_VETERAN, IDC_VETERAN_SPIN, 0, 9, &unit.veteran}}} {
  // Change notices from the combo box and from every edit arrive here as WM_COMMAND.
  MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
    OnCommand(wParam);
    return 0;
  });
}

BOOL CUnitPropertiesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  char displayName[ScriptClause::kKeySize];
  ScenarioFile(nullptr, m_catalogue).ToDisplayName(displayName, FieldText(m_unit.unitName));
  SetDlgItemText(IDC_UNIT_TYPE, displayName);
  SetDlgItemText(IDC_UNIQUE_NAME, std::string(FieldText(m_unit.uniqueName)).c_str());
  SetDlgItemText(IDC_XPOS, std::to_string(m_unit.x).c_str());
  SetDlgItemText(IDC_YPOS, std::to_string(m_unit.y).c_str());
  SetDlgItemText(IDC_ZPOS, std::to_string(m_unit.z).c_str());
  MakeEditsReadOnly(*this, {IDC_UNIT_TYPE, IDC_XPOS, IDC_YPOS, IDC_ZPOS});
  CComboBox players;
  players.Attach(GetDlgItem(IDC_PLAYER_ID));
  for (int player = 1; player <= kPlayers; ++player)
    players.AddString(("Player " + std::to_string(player)).c_str());
  // Line i reads "Player i+1", so a stored player of 0 selects "Player 1".
  players.SetCurSel(m_unit.player);
  SetUpUnitNumberFields(*this, m_numbers);
  return TRUE;
}

void CUnitPropertiesDlg::OnCommand(WPARAM wParam) {
  const UINT id = UINT(wParam & 0xFFFF);
  bool changed = false;
  // The high word of wParam is the notification code: only a selection change writes the player,
  // not a drop-down opening or a focus change.
  if (id == IDC_PLAYER_ID && (wParam >> 16) == CBN_SELCHANGE) {
    CComboBox players;
    players.Attach(GetDlgItem(IDC_PLAYER_ID));
    // When nothing is selected the call gives CB_ERR and the unit keeps its player.
    if (players.GetCurSel() != CB_ERR) {
      m_unit.player = players.GetCurSel();
      changed = true;
    }
  } else if (const UINT edit = EditChangedId(wParam); edit == IDC_UNIQUE_NAME) {
    CopyField(m_unit.uniqueName, GetDlgItemText(IDC_UNIQUE_NAME));
    changed = true;
  } else if (edit != 0) {
    // The read-only edits are not among the rows, so this gives false for them and the document
    // stays unmarked.
    changed = WriteChangedUnitNumber(*this, m_numbers, edit);
  }
  if (changed && m_document) m_document->SetModifiedFlag();
}
