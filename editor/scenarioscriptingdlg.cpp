/*
 * Edits the scenario script's rules player by player through a ScriptingController bound to
 * theScenarioScript and the document. The controller holds all state. Each button, scroll, player
 * change or list double-click calls the controller and then Refresh, which redraws the scroll
 * range, rule number, both clause lists and the enabled buttons from the controller. Adding or
 * editing clauses hands the controller a callback that opens CRuleKeysDlg for a given rule, kind
 * and clause, so keys are edited while the controller's call runs.
 */
#include "editor/scenarioscriptingdlg.h"

#include "editor/clausepickdlg.h"
#include "editor/resource.h"
#include "editor/rulekeysdlg.h"

#include <QLabel>
#include <QPalette>

#include <initializer_list>
#include <string>

namespace {

// The buttons that act on the current player's rules.
constexpr UINT kRuleControls[] = {
    IDC_RULE_SCROLL,   IDC_REMOVE_RULE, IDC_ADD_CONDITION, IDC_REMOVE_CONDITION,  IDC_ADD_ACTION,
    IDC_REMOVE_ACTION, IDC_CONDITIONS,  IDC_ACTIONS,       IDC_COPY_PLAYER_RULES, IDC_COPY_RULE};

}  // namespace

CScenarioScriptingDlg::CScenarioScriptingDlg(CWnd* pParent, CDocument* pDocument)
    : CDialog(IDD_SCENARIO_SCRIPTING, pParent), m_controller(theScenarioScript, pDocument) {
  MapCommand(IDC_DONE, [this] { EndDialog(IDOK); });
  // Change calls a controller member that takes no arguments and then redraws.
  MapCommand(IDC_ADD_RULE, [this] { Change(&ScriptingController::AddRule); });
  MapCommand(IDC_REMOVE_RULE, [this] { Change(&ScriptingController::RemoveRule); });
  MapCommand(IDC_COPY_RULE, [this] { Change(&ScriptingController::CopyRule); });
  MapCommand(IDC_PASTE_RULE, [this] { Change(&ScriptingController::PasteRule); });
  MapCommand(IDC_COPY_PLAYER_RULES, [this] { Change(&ScriptingController::CopyPlayerRules); });
  MapCommand(IDC_PASTE_PLAYER_RULES, [this] { Change(&ScriptingController::PastePlayerRules); });
  MapCommand(IDC_ADD_CONDITION, [this] { OnAddClauses(ClauseKind::Condition); });
  MapCommand(IDC_ADD_ACTION, [this] { OnAddClauses(ClauseKind::Action); });
  MapCommand(IDC_REMOVE_CONDITION, [this] { OnRemoveClause(ClauseKind::Condition); });
  MapCommand(IDC_REMOVE_ACTION, [this] { OnRemoveClause(ClauseKind::Action); });
  // The low word of wParam is the control ID and the high word the notification code; only the
  // player combo and list double-clicks are handled.
  MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
    OnCommandNotification(UINT(wParam & 0xFFFF), UINT(wParam >> 16));
    return 0;
  });
}

void CScenarioScriptingDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_CURRENT_PLAYER, m_players);
  DDX_Control(pDX, IDC_RULE_SCROLL, m_ruleScroll);
  DDX_Control(pDX, IDC_CONDITIONS, m_conditions);
  DDX_Control(pDX, IDC_ACTIONS, m_actions);
}

BOOL CScenarioScriptingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Combo index 0 to 7 is Player 1 to 8 and index 8 is "All Players", and SelectPlayer gets that
  // index. This order differs from the key dialog's player list, where "All Players" comes first.
  for (int player = 1; player <= 8; ++player)
    m_players.AddString(("Player " + std::to_string(player)).c_str());
  m_players.AddString("All Players");
  m_players.SetCurSel(0);
  // The rule number sits centred under the scroll bar on the buttons' colour.
  if (auto* number = qobject_cast<QLabel*>(GetDlgItem(IDC_RULE_NUMBER)->GetWidget())) {
    number->setAlignment(Qt::AlignCenter);
    number->setBackgroundRole(QPalette::Button);
    number->setAutoFillBackground(true);
  }
  // Open must come before the first Refresh, which reads all of its data from the controller.
  m_controller.Open();
  Refresh();
  return TRUE;
}

void CScenarioScriptingDlg::Refresh() {
  m_ruleScroll.SetScrollRange(m_controller.ScrollMin(), m_controller.ScrollMax());
  m_ruleScroll.SetScrollPos(m_controller.ScrollPos());
  // The position is padded with three spaces on each side; for example, 3 shows as "   3   ".
  SetDlgItemText(IDC_RULE_NUMBER,
                 ("   " + std::to_string(m_controller.ScrollPos()) + "   ").c_str());
  for (ClauseKind kind : {ClauseKind::Condition, ClauseKind::Action}) {
    CListBox& list = ListOf(kind);
    // Both lists are refilled after every change, so no clause stays selected.
    list.ResetContent();
    for (const std::string& line : m_controller.Lines(kind)) list.AddString(line.c_str());
  }
  const ScriptingController::Enabling enabled = m_controller.Enabled();
  // All ten rule controls share one flag.
  for (UINT id : kRuleControls) GetDlgItem(id)->EnableWindow(enabled.ruleControls);
  GetDlgItem(IDC_PASTE_PLAYER_RULES)->EnableWindow(enabled.pastePlayerRules);
  GetDlgItem(IDC_PASTE_RULE)->EnableWindow(enabled.pasteRule);
}

void CScenarioScriptingDlg::OnCommandNotification(UINT nID, UINT nCode) {
  if (nID == IDC_CURRENT_PLAYER && nCode == CBN_SELCHANGE) {
    m_controller.SelectPlayer(m_players.GetCurSel());
    Refresh();
  } else if (nID == IDC_CONDITIONS && nCode == LBN_DBLCLK) {
    OnEditClause(ClauseKind::Condition);
  } else if (nID == IDC_ACTIONS && nCode == LBN_DBLCLK) {
    OnEditClause(ClauseKind::Action);
  }
}

// The scroll code and thumb position go to the controller unchanged; the range and position shown
// come back from it.
void CScenarioScriptingDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  m_controller.Scroll(nSBCode, int(nPos));
  Refresh();
}

void CScenarioScriptingDlg::Change(void (ScriptingController::*change)()) {
  (m_controller.*change)();
  Refresh();
}

// True only when the key dialog ends with IDOK, which it also does at once for a clause with no
// keys or one it cannot find.
bool CScenarioScriptingDlg::EditKeys(ScriptRule& rule, ClauseKind kind, int clause) {
  CRuleKeysDlg keys(rule, kind == ClauseKind::Condition, clause, this);
  return keys.DoModal() == IDOK;
}

void CScenarioScriptingDlg::OnAddClauses(ClauseKind kind) {
  CClausePickDlg pick(kind, this);
  // A cancelled pick changes nothing and skips the redraw.
  if (pick.DoModal() != IDOK) return;
  m_controller.AddClauses(kind, pick.m_picked, [this](ScriptRule& rule, ClauseKind k, int c) {
    return EditKeys(rule, k, c);
  });
  Refresh();
}

void CScenarioScriptingDlg::OnRemoveClause(ClauseKind kind) {
  // With nothing selected the index is -1, and it is passed to the controller as it is.
  m_controller.RemoveClause(kind, ListOf(kind).GetCurSel());
  Refresh();
}

void CScenarioScriptingDlg::OnEditClause(ClauseKind kind) {
  const int clause = ListOf(kind).GetCurSel();
  // A double-click that leaves no line selected is ignored.
  if (clause < 0) return;
  m_controller.EditClause(
      kind, clause, [this](ScriptRule& rule, ClauseKind k, int c) { return EditKeys(rule, k, c); });
  Refresh();
}
