/*
 * Backs the Trigger Properties dialog. The constructor copies the starting name into a fixed
 * buffer and remembers it, OnInitDialog shows it, and OnOK checks the typed name with RefusalOf
 * before copying it back and marking the document. A refused name leaves m_name and the document
 * untouched and keeps the dialog open, so GetName still returns the starting name.
 */
#include "editor/triggerpropertiesdlg.h"

#include "editor/resource.h"
#include "mapmodel/textfield.h"
#include "platform/afx/document.h"
#include "platform/afx/winapp.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstring>

CTriggerPropertiesDlg::CTriggerPropertiesDlg(const char* name, CDocument* pDocument)
    : CDialog(IDD_TRIGGER_PROPERTIES), m_document(pDocument) {
  // A null name is treated as empty. CopyField fills the fixed buffer, and m_ownName is then taken
  // from that buffer, so it holds exactly what GetName would return.
  CopyField(m_name, name ? name : "");
  m_ownName = m_name;
}

void CTriggerPropertiesDlg::GetName(char (&out)[kNameSize]) const {
  std::memcpy(out, m_name, kNameSize);
}

BOOL CTriggerPropertiesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_TRIGGER_NAME, m_name);
  return TRUE;
}

// The checks run in this order. The exact own-name check comes before the length check, so a name
// that is kept can pass at any length. The case-blind own-name check comes after it, so "Base"
// typed as "BASE" passes without meeting its own entry among the triggers.
std::string CTriggerPropertiesDlg::RefusalOf(const std::string& name) const {
  // A name loaded from a file that is kept as it is renames nothing.
  if (name == m_ownName) return {};
  if (name.size() > kMaxNameLength) {
    return "A trigger name can be at most " + std::to_string(kMaxNameLength) + " characters long.";
  }
  if (os::equalNoCase(name, m_ownName)) return {};
  const auto& triggers = theScenarioScript.triggers;
  const bool taken = std::any_of(triggers.begin(), triggers.end(), [&](const ScriptTrigger& t) {
    return os::equalNoCase(FieldText(t.name), name);
  });
  return taken ? "There is already a trigger named \"" + name + "\"." : std::string();
}

void CTriggerPropertiesDlg::OnOK() {
  const std::string name = GetDlgItemText(IDC_TRIGGER_NAME);
  if (const std::string refusal = RefusalOf(name); !refusal.empty()) {
    AfxMessageBox(refusal.c_str());
    return;
  }
  CopyField(m_name, name);
  if (m_document) m_document->SetModifiedFlag();
  EndDialog(IDOK);
}
