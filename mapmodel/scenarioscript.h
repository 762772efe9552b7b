#pragma once
// The scenario script: per-player rules made of conditions and actions picked
// from two fixed vocabularies, plus the named trigger rectangles the rules use as
// locations. The editor stores and shows rules; it never evaluates them.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Conditions and actions share one layout; the scenario data file writes both the
// same way, so the field sizes are those of the file.
struct ScriptClause {
  static constexpr int kKeyCount = 5;
  static constexpr std::size_t kTextSize = 256;
  static constexpr std::size_t kKeySize = 64;

  char text[kTextSize] = {};
  char keys[kKeyCount][kKeySize] = {};
  int32_t type = 0;
};
using ScriptCondition = ScriptClause;
using ScriptAction = ScriptClause;

struct ScriptRule {
  std::vector<ScriptCondition> conditions;
  std::vector<ScriptAction> actions;
};

struct ScriptTrigger {
  static constexpr std::size_t kNameSize = 256;

  char name[kNameSize] = {};
  // In 16-pixel cells; right and bottom lie one past the last cell covered.
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class ScenarioScript {
 public:
  // Lists 0-7 belong to players 1-8, list 8 to "All Players".
  static constexpr int kPlayerLists = 9;

  std::array<std::vector<ScriptRule>, kPlayerLists> rules;
  std::vector<ScriptTrigger> triggers;

  // Empties every rule list and the trigger list (new map, package load).
  void Clear();

  // Indexes count from 0; an index outside the existing range makes each
  // operation do nothing. RemoveRule alone takes the rule's number from 1, as the
  // scripting editor shows it.
  void AddRule(int p);
  void RemoveRule(int p, int n);
  void AddCondition(int p, int r, int displayIndex);
  void RemoveCondition(int p, int r, int c);
  void AddAction(int p, int r, int displayIndex);
  void RemoveAction(int p, int r, int c);
  void SetConditionKey(int p, int r, int c, int k, std::string_view text);
  void SetActionKey(int p, int r, int c, int k, std::string_view text);

  static bool RulesEqual(const ScriptRule& a, const ScriptRule& b);

  // A name longer than the field is refused rather than cut: a cut name would
  // no longer match the rules that refer to it.
  void AddTrigger(std::string_view name, int32_t left, int32_t top, int32_t right, int32_t bottom);
  void RemoveTrigger(std::string_view name);
  void UpdateTrigger(std::string_view oldName, std::string_view newName, int32_t left, int32_t top,
                     int32_t right, int32_t bottom);

  static int ConditionIndexOfType(int32_t type);
  static int ActionIndexOfType(int32_t type);

 private:
  // The condition or action list of rule r of list p; null when there is no such rule.
  std::vector<ScriptClause>* findClauses(int p, int r, std::vector<ScriptClause> ScriptRule::*list);
  ScriptTrigger* findTrigger(std::string_view name);
};

// The one script the editor holds while it runs.
extern ScenarioScript theScenarioScript;
