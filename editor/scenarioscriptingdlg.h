#pragma once
// The "Scenario Scripting" dialog: each player's rules, one rule at a time, with its
// conditions and actions. A thin layer over ScriptingController, which holds what the
// dialog does to theScenarioScript. Scenario > Scripting opens it modally:
//
//   CScenarioScriptingDlg dialog(AfxGetMainWnd(), this);  // this: the document
//   dialog.DoModal();
//
// The copies the user made go with the dialog object.
#include "editor/scriptingcontroller.h"
#include "platform/afx/combobox.h"
#include "platform/afx/listbox.h"
#include "platform/afx/scrollbar.h"

class CDocument;

class CScenarioScriptingDlg : public CDialog {
 public:
  // The document, which every edit marks modified, may be null.
  explicit CScenarioScriptingDlg(CWnd* pParent = nullptr, CDocument* pDocument = nullptr);

  ScriptingController& Controller() { return m_controller; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;

 private:
  // The scroll bar, the rule number, both lists and which buttons apply.
  void Refresh();
  void OnCommandNotification(UINT nID, UINT nCode);
  void OnAddClauses(ClauseKind kind);
  void OnRemoveClause(ClauseKind kind);
  void OnEditClause(ClauseKind kind);
  // Runs one change of the controller, then shows its result.
  void Change(void (ScriptingController::*change)());
  bool EditKeys(ScriptRule& rule, ClauseKind kind, int clause);
  CListBox& ListOf(ClauseKind kind) {
    return kind == ClauseKind::Condition ? m_conditions : m_actions;
  }

  ScriptingController m_controller;
  CComboBox m_players;
  CScrollBar m_ruleScroll;
  CListBox m_conditions;
  CListBox m_actions;
};
