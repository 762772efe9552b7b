#include "editor/scenariopropertiesdlg.h"

#include "editor/resource.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/maprecords.h"
#include "mapmodel/textfield.h"
#include "platform/afx/document.h"
#include "platform/afx/edit.h"

#include <string>

namespace {

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

CScenarioPropertiesDlg::CScenarioPropertiesDlg(MissionTexts& texts, CDocument* pDocument)
    : CDialog(IDD_SCENARIO_PROPERTIES), m_texts(texts), m_document(pDocument) {
  MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
    if ((wParam >> 16) == EN_CHANGE) OnEditChanged(UINT(wParam & 0xFFFF));
    return 0;
  });
}

BOOL CScenarioPropertiesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_SCENARIO_NAME, std::string(FieldText(m_texts.name)).c_str());
  SetDlgItemText(IDC_SCENARIO_DESCRIPTION, std::string(FieldText(m_texts.description)).c_str());
  SetDlgItemText(IDC_SCENARIO_BRIEFING, std::string(FieldText(m_texts.briefing)).c_str());
  // The map stores this many bytes of the briefing: the edit takes no more, so
  // nothing typed is cut off unseen when the map is saved.
  CEdit briefing;
  if (briefing.Attach(GetDlgItem(IDC_SCENARIO_BRIEFING)))
    briefing.SetLimitText(MissionTexts::kBriefingSize - 1);
  if (m_document) m_document->SetModifiedFlag();
  return TRUE;
}

// The map information file is TDF text, so what is typed is stored in the form its
// syntax reads back; the buffers' sizes cut the rest.
void CScenarioPropertiesDlg::OnEditChanged(UINT nID) {
  const std::string text = GetDlgItemText(nID);
  switch (nID) {
    case IDC_SCENARIO_NAME: CopyField(m_texts.name, MapData::MakeTdfSafe(FirstLine(text))); break;
    case IDC_SCENARIO_DESCRIPTION:
      CopyField(m_texts.description, MapData::MakeTdfSafe(FirstLine(text)));
      break;
    case IDC_SCENARIO_BRIEFING: CopyField(m_texts.briefing, MapData::MakeTdfSafe(text)); break;
    default: break;
  }
}
