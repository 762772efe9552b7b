#pragma once
// The "Conditions" and "Actions" pick dialogs: the 26 templates of one vocabulary in
// a check list whose marks follow the selection. After OK, m_picked[i] tells whether
// display index i carries a check mark.
#include "editor/multichecklistbox.h"
#include "editor/rulekeysform.h"
#include "platform/afx/dialog.h"

#include <array>

class CClausePickDlg : public CDialog {
 public:
  CClausePickDlg(ClauseKind kind, CWnd* pParent = nullptr);

  std::array<bool, kScriptVocabularySize> m_picked{};

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void OnSelectionChanged();

  ClauseKind m_kind;
  CMultiCheckListBox m_list;
};

class CConditionsDlg : public CClausePickDlg {
 public:
  explicit CConditionsDlg(CWnd* pParent = nullptr)
      : CClausePickDlg(ClauseKind::Condition, pParent) {}
};

class CActionsDlg : public CClausePickDlg {
 public:
  explicit CActionsDlg(CWnd* pParent = nullptr) : CClausePickDlg(ClauseKind::Action, pParent) {}
};
