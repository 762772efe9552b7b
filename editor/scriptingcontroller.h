#pragma once
// What the Scenario Scripting dialog does to the scenario script, without widgets:
// the current player and rule, the rule scroll bar's range and position, the lines of
// the two clause lists, which buttons apply, and the player rules or rule the user
// copied. Every change goes straight into the script and marks the document modified;
// there is no undo beyond the key dialog's Cancel.
#include "editor/rulekeysform.h"
#include "mapmodel/scenarioscript.h"
#include "platform/afx/afxtypes.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CDocument;

class ScriptingController {
 public:
  // The key dialog on one clause of a rule: true for OK. A Cancel may leave keys it
  // wrote before; the controller puts back what they were.
  using KeyEditor = std::function<bool(ScriptRule& rule, ClauseKind kind, int clause)>;
  // The pick dialog's answer: which display indexes carry a check mark.
  using Picks = std::array<bool, kScriptVocabularySize>;

  // The document may be null.
  explicit ScriptingController(ScenarioScript& script, CDocument* pDocument = nullptr);

  // The dialog opens on "Player 1" and its first rule, and marks the document modified.
  void Open();

  // Lists 0-7 are players 1-8, list 8 all players. A new player shows its first rule.
  int Player() const { return m_player; }
  void SelectPlayer(int player);

  // The rule scroll bar: 1 to the number of rules, or 0 to 0 without rules. The
  // current rule is the position minus 1, or -1 for none.
  int ScrollMin() const { return RuleCount() > 0 ? 1 : 0; }
  int ScrollMax() const { return RuleCount(); }
  int ScrollPos() const { return m_scrollPos; }
  int CurrentRule() const;
  // A scroll bar event (SB_ codes): lines move by one rule, pages by two, the thumb
  // goes where it is dragged; other codes change nothing.
  void Scroll(UINT nSBCode, int thumb);

  // The current rule's clauses, each its text with its keys in place.
  std::vector<std::string> Lines(ClauseKind kind) const;

  struct Enabling {
    bool ruleControls = false;  // the player has rules to show, edit and copy
    bool pastePlayerRules = false;
    bool pasteRule = false;
  };
  Enabling Enabled() const;

  void AddRule();
  // Removes the current rule; the position stays where the range still allows.
  void RemoveRule();
  // Appends each picked entry in display order, each followed by the key dialog:
  // a Cancel there takes that clause away again.
  void AddClauses(ClauseKind kind, const Picks& picked, const KeyEditor& editKeys);
  // -1 (nothing selected) changes nothing.
  void RemoveClause(ClauseKind kind, int clause);
  // The key dialog on an existing clause; Cancel restores the whole rule.
  void EditClause(ClauseKind kind, int clause, const KeyEditor& editKeys);

  void CopyPlayerRules();
  // After the user agreed to overwrite, the current player's rules become a copy of
  // the copied ones.
  void PastePlayerRules();
  void CopyRule();
  // A copy of the copied rule becomes the player's last rule and the current one.
  void PasteRule();

 private:
  std::vector<ScriptRule>& Rules() { return m_script.rules[size_t(m_player)]; }
  const std::vector<ScriptRule>& Rules() const { return m_script.rules[size_t(m_player)]; }
  int RuleCount() const { return int(Rules().size()); }
  ScriptRule* CurrentRulePtr();
  void MoveTo(int pos);
  void MarkModified();

  ScenarioScript& m_script;
  CDocument* m_document;
  int m_player = 0;
  int m_scrollPos = 0;
  std::vector<ScriptRule> m_copiedRules;
  bool m_playerRulesCopied = false;
  ScriptRule m_copiedRule;
  bool m_ruleCopied = false;
};

// A clause as the lists show it: its "<%s>" text with the keys in order.
std::string FormatClause(const ScriptClause& clause);
