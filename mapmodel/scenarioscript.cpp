/*
 * Holds and edits the editor's one scenario script: nine rule lists whose rules hold condition and
 * action clauses, and a list of named trigger rectangles. Each public edit first resolves its
 * indexes through findClauses or a range check and returns without effect when one is out of
 * range, so callers can pass indexes straight from the editor's lists. A new clause copies its
 * text and type from the condition or action vocabulary by display index; its keys are filled in
 * later, one at a time. Triggers are looked up by name ignoring case, and the first match wins.
 */
#include "mapmodel/scenarioscript.h"

#include "mapmodel/scriptvocabulary.h"
#include "mapmodel/textfield.h"
#include "platform/os/text.h"

#include <algorithm>

// Read into and written from by ScenarioFile; the tests show MapData::Clear emptying it as well.
ScenarioScript theScenarioScript;

namespace {

// The sign is tested first, so the unsigned comparison with size() only ever sees non-negative
// values; both -1 and size() give false.
template <typename T>
bool inRange(const std::vector<T>& list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// Display indexes are positions in the pick lists, 0 to 25, not the type ids a clause stores.
bool validDisplayIndex(int i) {
  return i >= 0 && i < kScriptVocabularySize;
}

// The text is the entry's format with its "<%s>" slots, not the template; the keys start empty
// from ScriptClause's zero initialisers.
ScriptClause makeClause(const ScriptVocabularyEntry& entry) {
  ScriptClause clause;
  CopyField(clause.text, entry.format);
  clause.type = entry.type;
  return clause;
}

// Text and all five keys are compared ignoring case; the type is not compared, so only text and
// keys decide equality.
bool clausesEqual(const ScriptClause& a, const ScriptClause& b) {
  if (!os::equalNoCase(a.text, b.text)) return false;
  for (int k = 0; k < ScriptClause::kKeyCount; ++k) {
    if (!os::equalNoCase(a.keys[k], b.keys[k])) return false;
  }
  return true;
}

// The four-iterator std::equal also compares lengths, so lists of different sizes are unequal.
bool clauseListsEqual(const std::vector<ScriptClause>& a, const std::vector<ScriptClause>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), clausesEqual);
}

// A null list means findClauses found no such rule. The clause is appended, so its index is the
// list's old size.
void addClause(std::vector<ScriptClause>* list,
               std::span<const ScriptVocabularyEntry, kScriptVocabularySize> vocabulary,
               int displayIndex) {
  if (!list || !validDisplayIndex(displayIndex)) return;
  list->push_back(makeClause(vocabulary[displayIndex]));
}

// Erasing shifts the later clauses down, so index c then names the clause that followed.
void removeClause(std::vector<ScriptClause>* list, int c) {
  if (!list || !inRange(*list, c)) return;
  list->erase(list->begin() + c);
}

// k selects one of the five 64-byte key fields of clause c.
void setClauseKey(std::vector<ScriptClause>* list, int c, int k, std::string_view text) {
  if (!list || !inRange(*list, c) || k < 0 || k >= ScriptClause::kKeyCount) return;
  CopyField((*list)[c].keys[k], text);
}

// Linear search of the 26 entries; -1 when no entry has the type. For actions, type 21 gives
// display index 7 and type 7 gives 11, because ids and positions part from index 7 on.
int indexOfType(std::span<const ScriptVocabularyEntry, kScriptVocabularySize> table, int32_t type) {
  for (int i = 0; i < kScriptVocabularySize; ++i) {
    if (table[i].type == type) return i;
  }
  return -1;
}

}  // namespace

// The nine lists stay in the array, only emptied.
void ScenarioScript::Clear() {
  for (auto& list : rules) list.clear();
  triggers.clear();
}

// The pointer to member lets one lookup serve both conditions and actions. The returned pointer
// points into rules[p] and is only usable until that vector changes.
std::vector<ScriptClause>* ScenarioScript::findClauses(
    int p, int r, std::vector<ScriptClause> ScriptRule::*list) {
  if (p < 0 || p >= kPlayerLists || !inRange(rules[p], r)) return nullptr;
  return &(rules[p][r].*list);
}

// The new rule has no conditions or actions, and its index is the list's old size.
void ScenarioScript::AddRule(int p) {
  if (p < 0 || p >= kPlayerLists) return;
  rules[p].emplace_back();
}

// n counts from 1, so n - 1 is checked and erased: n = 1 removes rule 0, and n = 0 changes
// nothing.
void ScenarioScript::RemoveRule(int p, int n) {
  if (p < 0 || p >= kPlayerLists || !inRange(rules[p], n - 1)) return;
  rules[p].erase(rules[p].begin() + (n - 1));
}

void ScenarioScript::AddCondition(int p, int r, int displayIndex) {
  addClause(findClauses(p, r, &ScriptRule::conditions), ScriptConditionVocabulary(), displayIndex);
}

void ScenarioScript::RemoveCondition(int p, int r, int c) {
  removeClause(findClauses(p, r, &ScriptRule::conditions), c);
}

void ScenarioScript::AddAction(int p, int r, int displayIndex) {
  addClause(findClauses(p, r, &ScriptRule::actions), ScriptActionVocabulary(), displayIndex);
}

void ScenarioScript::RemoveAction(int p, int r, int c) {
  removeClause(findClauses(p, r, &ScriptRule::actions), c);
}

void ScenarioScript::SetConditionKey(int p, int r, int c, int k, std::string_view text) {
  setClauseKey(findClauses(p, r, &ScriptRule::conditions), c, k, text);
}

void ScenarioScript::SetActionKey(int p, int r, int c, int k, std::string_view text) {
  setClauseKey(findClauses(p, r, &ScriptRule::actions), c, k, text);
}

bool ScenarioScript::RulesEqual(const ScriptRule& a, const ScriptRule& b) {
  return clauseListsEqual(a.conditions, b.conditions) && clauseListsEqual(a.actions, b.actions);
}

// Returns a pointer into triggers, which goes stale once the vector grows or shrinks.
ScriptTrigger* ScenarioScript::findTrigger(std::string_view name) {
  auto it = std::find_if(triggers.begin(), triggers.end(),
                         [&](const ScriptTrigger& t) { return os::equalNoCase(t.name, name); });
  return it == triggers.end() ? nullptr : &*it;
}

// Names already in use are not checked, so a second trigger of the same name is added, and
// findTrigger only ever reaches the first one.
void ScenarioScript::AddTrigger(std::string_view name, int32_t left, int32_t top, int32_t right,
                                int32_t bottom) {
  // Names of 256 characters or more are refused, which leaves room for the terminating zero in the
  // 256-byte field.
  if (name.size() >= ScriptTrigger::kNameSize) return;
  ScriptTrigger trigger;
  CopyField(trigger.name, name);
  trigger.left = left;
  trigger.top = top;
  trigger.right = right;
  trigger.bottom = bottom;
  triggers.push_back(trigger);
}

// Subtracting data() turns the pointer back into an index; only the first trigger of that name is
// removed.
void ScenarioScript::RemoveTrigger(std::string_view name) {
  if (ScriptTrigger* trigger = findTrigger(name))
    triggers.erase(triggers.begin() + (trigger - triggers.data()));
}

void ScenarioScript::UpdateTrigger(std::string_view oldName, std::string_view newName, int32_t left,
                                   int32_t top, int32_t right, int32_t bottom) {
  // The new name is checked before the lookup, so a name that is too long leaves the old trigger
  // untouched, rectangle included.
  if (newName.size() >= ScriptTrigger::kNameSize) return;
  ScriptTrigger* trigger = findTrigger(oldName);
  if (!trigger) return;
  CopyField(trigger->name, newName);
  trigger->left = left;
  trigger->top = top;
  trigger->right = right;
  trigger->bottom = bottom;
}

// Maps a stored type id back to its pick-list position; ActionIndexOfType does the same for
// actions.
int ScenarioScript::ConditionIndexOfType(int32_t type) {
  return indexOfType(ScriptConditionVocabulary(), type);
}

int ScenarioScript::ActionIndexOfType(int32_t type) {
  return indexOfType(ScriptActionVocabulary(), type);
}
