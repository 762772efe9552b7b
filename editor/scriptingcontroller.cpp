/*
 * Keeps one player's rule list at a time, chosen by m_player, with a scroll position equal to the
 * current rule's index plus 1. After any change to the list's length, MoveTo clamps that position
 * into ScrollMin to ScrollMax. Clauses are added and removed through the script's calls, while the
 * caller's key editor writes into the rule itself; its false answer takes the clause away again or
 * puts the rule back. Copied rules live here rather than in the script, so they can be pasted
 * under another player.
 */
#include "editor/scriptingcontroller.h"

#include "mapmodel/textfield.h"
#include "platform/afx/document.h"
#include "platform/os/messagebox.h"

#include <algorithm>

namespace {

// A pointer to member, so the same code reaches either list of a rule through rule.*ListOf(kind).
std::vector<ScriptClause> ScriptRule::*ListOf(ClauseKind kind) {
  return kind == ClauseKind::Condition ? &ScriptRule::conditions : &ScriptRule::actions;
}

}  // namespace

std::string FormatClause(const ScriptClause& clause) {
  // The text is a vocabulary entry's, but the keys are the user's: each "%s" takes
  // the next key as it stands, so nothing in a key is read as a format.
  const std::string_view text = FieldText(clause.text);
  std::string line;
  int key = 0;
  // A lone '%', or one followed by anything but 's', is copied as it stands, and a "%s" beyond the
  // last key yields nothing. With the one key "500", "Gain <%s> now" becomes "Gain <500> now".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      if (key < ScriptClause::kKeyCount) line += FieldText(clause.keys[key++]);
      ++i;
    } else {
      line += text[i];
    }
  }
  return line;
}

ScriptingController::ScriptingController(ScenarioScript& script, CDocument* pDocument)
    : m_script(script), m_document(pDocument) {}

void ScriptingController::Open() {
  SelectPlayer(0);
  MarkModified();
}

void ScriptingController::SelectPlayer(int player) {
  if (player < 0 || player >= ScenarioScript::kPlayerLists) return;
  m_player = player;
  m_scrollPos = ScrollMin();
}

int ScriptingController::CurrentRule() const {
  // With three rules, positions 1 to 3 give rules 0 to 2; position 0, all the range allows without
  // rules, gives -1.
  const int rule = m_scrollPos - 1;
  return rule >= 0 && rule < RuleCount() ? rule : -1;
}

ScriptRule* ScriptingController::CurrentRulePtr() {
  const int rule = CurrentRule();
  return rule < 0 ? nullptr : &Rules()[size_t(rule)];
}

void ScriptingController::MoveTo(int pos) {
  m_scrollPos = std::clamp(pos, ScrollMin(), ScrollMax());
}

void ScriptingController::Scroll(UINT nSBCode, int thumb) {
  switch (nSBCode) {
    case SB_LINELEFT: MoveTo(m_scrollPos - 1); break;
    case SB_LINERIGHT: MoveTo(m_scrollPos + 1); break;
    case SB_PAGELEFT: MoveTo(m_scrollPos - 2); break;
    case SB_PAGERIGHT: MoveTo(m_scrollPos + 2); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: MoveTo(thumb); break;
    default: break;
  }
}

std::vector<std::string> ScriptingController::Lines(ClauseKind kind) const {
  std::vector<std::string> lines;
  const int rule = CurrentRule();
  if (rule < 0) return lines;
  for (const ScriptClause& clause : Rules()[size_t(rule)].*ListOf(kind))
    lines.push_back(FormatClause(clause));
  return lines;
}

ScriptingController::Enabling ScriptingController::Enabled() const {
  return {RuleCount() > 0, m_playerRulesCopied, m_ruleCopied};
}

void ScriptingController::AddRule() {
  m_script.AddRule(m_player);
  MoveTo(RuleCount());
  MarkModified();
}

void ScriptingController::RemoveRule() {
  if (CurrentRule() < 0) return;
  m_script.RemoveRule(m_player, m_scrollPos);
  // Clamps into the shorter range: with three rules at position 3, removing leaves two rules and
  // position 2, and removing the only rule leaves position 0.
  MoveTo(m_scrollPos);
  MarkModified();
}

void ScriptingController::AddClauses(ClauseKind kind, const Picks& picked,
                                     const KeyEditor& editKeys) {
  const int rule = CurrentRule();
  if (rule < 0) return;
  const bool condition = kind == ClauseKind::Condition;
  for (int index = 0; index < kScriptVocabularySize; ++index) {
    if (!picked[size_t(index)]) continue;
    if (condition)
      m_script.AddCondition(m_player, rule, index);
    else
      m_script.AddAction(m_player, rule, index);
    // Taken only after the add, so it reads the list that holds the new clause, which is taken to
    // be the last one.
    ScriptRule& current = Rules()[size_t(rule)];
    const int added = int((current.*ListOf(kind)).size()) - 1;
    // On Cancel the clause just added is removed again, and the loop goes on to the next picked
    // entry.
    if (editKeys(current, kind, added)) continue;
    if (condition)
      m_script.RemoveCondition(m_player, rule, added);
    else
      m_script.RemoveAction(m_player, rule, added);
  }
  MarkModified();
}

void ScriptingController::RemoveClause(ClauseKind kind, int clause) {
  const int rule = CurrentRule();
  if (rule < 0 || clause < 0) return;
  if (kind == ClauseKind::Condition)
    m_script.RemoveCondition(m_player, rule, clause);
  else
    m_script.RemoveAction(m_player, rule, clause);
  MarkModified();
}

void ScriptingController::EditClause(ClauseKind kind, int clause, const KeyEditor& editKeys) {
  ScriptRule* rule = CurrentRulePtr();
  if (!rule || clause < 0 || clause >= int((rule->*ListOf(kind)).size())) return;
  // The copy covers the whole rule, not only the one clause, so anything the editor wrote is
  // undone.
  const ScriptRule before = *rule;
  if (!editKeys(*rule, kind, clause)) *rule = before;
  MarkModified();
}

void ScriptingController::CopyPlayerRules() {
  // The script does not change, so the document is not marked, and the copy stays when another
  // player is selected.
  m_copiedRules = Rules();
  m_playerRulesCopied = true;
}

void ScriptingController::PastePlayerRules() {
  if (!m_playerRulesCopied) return;
  if (os::messageBox("This operation will overwrite any existing rules.  Continue?", "Warning",
                     os::kButtonsYesNo) != os::kAnswerYes) {
    return;
  }
  Rules() = m_copiedRules;
  // The pasted list may be shorter: at position 5, pasting two rules moves to 2, and pasting none
  // moves to 0.
  MoveTo(m_scrollPos);
  MarkModified();
}

void ScriptingController::CopyRule() {
  const ScriptRule* rule = CurrentRulePtr();
  if (!rule) return;
  m_copiedRule = *rule;
  m_ruleCopied = true;
}

void ScriptingController::PasteRule() {
  if (!m_ruleCopied) return;
  Rules().push_back(m_copiedRule);
  MoveTo(RuleCount());
  MarkModified();
}

void ScriptingController::MarkModified() {
  if (m_document) m_document->SetModifiedFlag();
}
