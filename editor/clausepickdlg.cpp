/*
 * Shows one vocabulary's clause templates in a check list and, on OK, records which lines carry a
 * mark. The kind given to the constructor picks the dialog template, the list control's id and the
 * vocabulary, so all three stay in step. Each selection change re-marks every line from its
 * selection state.
 */
#include "editor/clausepickdlg.h"

#include "editor/resource.h"

namespace {

UINT ListIdOf(ClauseKind kind) {
  return kind == ClauseKind::Condition ? IDC_CONDITIONS : IDC_ACTIONS;
}

}  // namespace

CClausePickDlg::CClausePickDlg(ClauseKind kind, CWnd* pParent)
    : CDialog(kind == ClauseKind::Condition ? IDD_CONDITIONS : IDD_ACTIONS, pParent), m_kind(kind) {
  MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
    // The low word of wParam is the control id and the high word the notification code; only
    // selection changes of this kind's list re-mark the lines.
    if ((wParam & 0xFFFF) == ListIdOf(m_kind) && (wParam >> 16) == LBN_SELCHANGE)
      OnSelectionChanged();
    return 0;
  });
}

void CClausePickDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, int(ListIdOf(m_kind)), m_list);
}

BOOL CClausePickDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto vocabulary =
      m_kind == ClauseKind::Condition ? ScriptConditionVocabulary() : ScriptActionVocabulary();
  for (const ScriptVocabularyEntry& entry : vocabulary) m_list.AddString(entry.templateText);
  return TRUE;
}

// Picking is selecting: every line's mark shows whether it is selected.
void CClausePickDlg::OnSelectionChanged() {
  for (int i = 0; i < m_list.GetCount(); ++i) m_list.SetCheck(i, m_list.GetSel(i) ? 1 : 0);
}

void CClausePickDlg::OnOK() {
  for (int i = 0; i < kScriptVocabularySize; ++i) m_picked[size_t(i)] = m_list.GetCheck(i) != 0;
  EndDialog(IDOK);
}
