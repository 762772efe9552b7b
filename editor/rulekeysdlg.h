#pragma once
// The key dialog: the template of one clause of a rule and a row for each of its
// keys, filled from the key's value. OK writes every row's text into the clause's
// keys, in order, and refuses an empty one; keys written before the empty one stay
// written, so the caller undoes them on Cancel. A clause without keys closes at
// once with OK.
#include "editor/rulekeysform.h"
#include "platform/afx/dialog.h"

#include <memory>

class CRuleKeysDlg : public CDialog {
 public:
  // A unit-type key offers the units and buildings of the catalogue view's catalogue,
  // a location the triggers of theScenarioScript.
  CRuleKeysDlg(ScriptRule& rule, bool bCondition, int nClause, CWnd* pParent = nullptr);
  ~CRuleKeysDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  ScriptClause* Clause();
  void ShowRow(UINT row, const RuleKeyRow& key);
  void HideRow(UINT row);

  ScriptRule& m_rule;
  ClauseKind m_kind;
  int m_clause;
  std::unique_ptr<RuleKeysForm> m_form;
};
