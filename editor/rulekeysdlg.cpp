/*
 * Lets the user edit the keys of one condition or action of a script rule. On opening it finds the
 * clause by kind and index, builds a RuleKeysForm from it, the catalogue's units and the
 * scenario's triggers, then shows one row of label, edit, combo and spin controls per key and
 * hides the rest. OK reads each shown row back as text and passes the answers to
 * RuleKeysForm::WriteKeys. Each control of a row is addressed as its family's first ID plus the
 * row index, so each family's IDs must be consecutive.
 */
#include "editor/rulekeysdlg.h"

#include "editor/itemview.h"
#include "editor/resource.h"
#include "platform/afx/combobox.h"
#include "platform/afx/spinbutton.h"

#include <string>
#include <vector>

namespace {

// One row of controls exists for each key slot a clause has.
constexpr UINT kKeyRows = ScriptClause::kKeyCount;

// With no item view this is empty, so a unit-type row then offers only "Any Unit", or nothing at
// all for a create-unit action.
std::vector<CatalogUnitEntry> CatalogueUnits() {
  return g_pItemView ? g_pItemView->Catalog().CatalogUnits() : std::vector<CatalogUnitEntry>();
}

}  // namespace

CRuleKeysDlg::CRuleKeysDlg(ScriptRule& rule, bool bCondition, int nClause, CWnd* pParent)
    : CDialog(IDD_RULE_KEYS, pParent),
      m_rule(rule),
      m_kind(bCondition ? ClauseKind::Condition : ClauseKind::Action),
      m_clause(nClause) {}

CRuleKeysDlg::~CRuleKeysDlg() = default;

// A negative index or one past the end of the chosen list gives null, which both OnInitDialog and
// OnOK treat as nothing to edit.
ScriptClause* CRuleKeysDlg::Clause() {
  auto& clauses = m_kind == ClauseKind::Condition ? m_rule.conditions : m_rule.actions;
  return m_clause >= 0 && size_t(m_clause) < clauses.size() ? &clauses[size_t(m_clause)] : nullptr;
}

BOOL CRuleKeysDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const ScriptClause* clause = Clause();
  if (clause)
    m_form = std::make_unique<RuleKeysForm>(*clause, m_kind, CatalogueUnits(),
                                            theScenarioScript.triggers);
  // A missing clause, an unknown type or a template with no placeholders closes at once with IDOK,
  // so the caller sees success with no key changed.
  if (!m_form || m_form->Rows().empty()) {
    EndDialog(IDOK);
    return TRUE;
  }
  SetDlgItemText(IDC_RULE_TEXT, std::string(m_form->TemplateText()).c_str());
  const std::vector<RuleKeyRow>& rows = m_form->Rows();
  // For example, two form rows show rows 0 and 1 and hide every later row.
  for (UINT row = 0; row < kKeyRows; ++row) {
    if (row < rows.size())
      ShowRow(row, rows[row]);
    else
      HideRow(row);
  }
  return TRUE;
}

void CRuleKeysDlg::ShowRow(UINT row, const RuleKeyRow& key) {
  SetDlgItemText(IDC_KEY_LABEL1 + row, key.label.c_str());
  // The edit shows for number and text rows, the combo only for choices, and the spin only for
  // numbers, where it is the edit's buddy.
  const bool choice = key.control == RuleKeyRow::Control::Choice;
  const bool number = key.control == RuleKeyRow::Control::NumberEdit;
  GetDlgItem(IDC_KEY_EDIT1 + row)->ShowWindow(choice ? SW_HIDE : SW_SHOW);
  GetDlgItem(IDC_KEY_COMBO1 + row)->ShowWindow(choice ? SW_SHOW : SW_HIDE);
  GetDlgItem(IDC_KEY_SPIN1 + row)->ShowWindow(number ? SW_SHOW : SW_HIDE);
  if (number) {
    CSpinButtonCtrl spin;
    spin.Attach(GetDlgItem(IDC_KEY_SPIN1 + row));
    spin.SetBuddy(GetDlgItem(IDC_KEY_EDIT1 + row));
    spin.SetRange32(RuleKeysForm::kMinValue, RuleKeysForm::kMaxValue);
    spin.SetPos32(key.number);
  } else if (choice) {
    CComboBox combo;
    combo.Attach(GetDlgItem(IDC_KEY_COMBO1 + row));
    for (const std::string& entry : key.choices) combo.AddString(entry.c_str());
    // A selection of -1 leaves the combo with no line selected.
    combo.SetCurSel(key.selected);
  } else {
    SetDlgItemText(IDC_KEY_EDIT1 + row, key.text.c_str());
  }
}

void CRuleKeysDlg::HideRow(UINT row) {
  for (UINT first : {IDC_KEY_LABEL1, IDC_KEY_EDIT1, IDC_KEY_COMBO1, IDC_KEY_SPIN1})
    GetDlgItem(first + row)->ShowWindow(SW_HIDE);
}

void CRuleKeysDlg::OnOK() {
  ScriptClause* clause = Clause();
  if (!clause || !m_form) return EndDialog(IDOK);
  std::vector<std::string> answers;
  const std::vector<RuleKeyRow>& rows = m_form->Rows();
  for (UINT row = 0; row < rows.size(); ++row) {
    // Number rows are read from the buddy edit's text, not from the spin's position.
    if (rows[row].control != RuleKeyRow::Control::Choice) {
      answers.push_back(GetDlgItemText(IDC_KEY_EDIT1 + row));
      continue;
    }
    CComboBox combo;
    combo.Attach(GetDlgItem(IDC_KEY_COMBO1 + row));
    // A choice answers with the text of its selected line, not its index.
    answers.push_back(combo.GetLBText(combo.GetCurSel()));
  }
  // Any index from WriteKeys means an empty answer; the dialog stays open, and the keys before
  // that one are already written.
  if (RuleKeysForm::WriteKeys(*clause, answers) >= 0) {
    MessageBox("You must fill in a value for all keys first");
    return;
  }
  EndDialog(IDOK);
}
