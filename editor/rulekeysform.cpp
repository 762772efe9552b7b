/*
 * Turns one clause into the rows the key dialog shows and writes the dialog's answers back, with
 * no widgets involved. The constructor maps the clause's type to its place in the condition or
 * action vocabulary, takes that entry's template, and makes one row per placeholder from the key
 * at the same position. Value keys become clamped numbers, text keys are copied as they are, and
 * every other type becomes a choice list whose selection is found by prefix. WriteKeys copies
 * answers into keys in order and stops at the first empty one.
 */
#include "editor/rulekeysform.h"

#include "mapmodel/mapgamedata.h"
#include "mapmodel/textfield.h"
#include "platform/os/text.h"

#include <algorithm>

namespace {

// "Create <unit type> at <location>" makes a unit: "Any Unit" names none to make.
constexpr int32_t kCreateUnitActionType = 7;

// "Any Unit", when offered, is entry 0, which shifts every catalogue unit down one place.
std::vector<std::string> UnitChoices(bool offerAnyUnit,
                                     const std::vector<CatalogUnitEntry>& units) {
  std::vector<std::string> choices;
  if (offerAnyUnit) choices.emplace_back("Any Unit");
  for (const CatalogUnitEntry& unit : units) choices.push_back(unit.DisplayName());
  return choices;
}

// Nine entries: 0 is "All Players" and n is "Player n".
std::vector<std::string> PlayerChoices() {
  std::vector<std::string> choices{"All Players"};
  for (int player = 1; player <= 8; ++player) choices.push_back("Player " + std::to_string(player));
  return choices;
}

// Entry 0 is "Anywhere"; then come the trigger names in trigger order.
std::vector<std::string> LocationChoices(const std::vector<ScriptTrigger>& triggers) {
  std::vector<std::string> choices{"Anywhere"};
  for (const ScriptTrigger& trigger : triggers) choices.emplace_back(FieldText(trigger.name));
  return choices;
}

// Twenty-six one-letter entries, "a" to "z".
std::vector<std::string> FlagChoices() {
  std::vector<std::string> choices;
  for (char letter = 'a'; letter <= 'z'; ++letter) choices.emplace_back(1, letter);
  return choices;
}

// The match ignores case and the earliest entry wins; for example, key "p" in the player list
// gives index 1 ("Player 1"). Returns -1 when no entry matches.
int FirstBeginningWith(const std::vector<std::string>& choices, std::string_view key) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (os::startsWithNoCase(choices[i], key)) return int(i);
  }
  return -1;
}

RuleKeyRow MakeRow(const ScriptPlaceholder& placeholder, std::string_view key, ClauseKind kind,
                   int32_t type, const std::vector<CatalogUnitEntry>& units,
                   const std::vector<ScriptTrigger>& triggers) {
  RuleKeyRow row;
  row.label = std::string(placeholder.name);
  row.type = placeholder.type;
  // Choice is the default: value and text rows return early, and every other type falls through to
  // the shared selection step.
  row.control = RuleKeyRow::Control::Choice;
  switch (placeholder.type) {
    case ScriptKeyType::Value:
      row.control = RuleKeyRow::Control::NumberEdit;
      // The clamp works in 64 bits, so a key read as 40000 gives 32767 and -40000 gives -32767.
      row.number = int(std::clamp<int64_t>(os::leadingInt(key), RuleKeysForm::kMinValue,
                                           RuleKeysForm::kMaxValue));
      return row;
    case ScriptKeyType::TextString:
      row.control = RuleKeyRow::Control::TextEdit;
      row.text = std::string(key);
      return row;
    case ScriptKeyType::UnitType: {
      // Only the create-unit action leaves out "Any Unit"; conditions and all other actions offer
      // it first.
      const bool createsUnit = kind == ClauseKind::Action && type == kCreateUnitActionType;
      row.choices = UnitChoices(!createsUnit, units);
      break;
    }
    case ScriptKeyType::Player: row.choices = PlayerChoices(); break;
    case ScriptKeyType::Location: row.choices = LocationChoices(triggers); break;
    case ScriptKeyType::Flag: row.choices = FlagChoices(); break;
  }
  row.selected = FirstBeginningWith(row.choices, key);
  return row;
}

}  // namespace

RuleKeysForm::RuleKeysForm(const ScriptClause& clause, ClauseKind kind,
                           const std::vector<CatalogUnitEntry>& units,
                           const std::vector<ScriptTrigger>& triggers) {
  const bool condition = kind == ClauseKind::Condition;
  m_displayIndex = condition ? ScenarioScript::ConditionIndexOfType(clause.type)
                             : ScenarioScript::ActionIndexOfType(clause.type);
  // An unknown type leaves no template, no rows and an index of -1.
  if (m_displayIndex < 0) return;
  const auto vocabulary = condition ? ScriptConditionVocabulary() : ScriptActionVocabulary();
  m_templateText = vocabulary[size_t(m_displayIndex)].templateText;
  const std::vector<ScriptPlaceholder> placeholders = ScriptPlaceholdersOf(m_templateText);
  // Row k comes from key k, so the template must have no more placeholders than the clause has
  // keys.
  for (size_t k = 0; k < placeholders.size(); ++k) {
    m_rows.push_back(
        MakeRow(placeholders[k], FieldText(clause.keys[k]), kind, clause.type, units, triggers));
  }
}

int RuleKeysForm::WriteKeys(ScriptClause& clause, std::span<const std::string> answers) {
  // Answers beyond the clause's key count are ignored.
  const size_t count = std::min<size_t>(answers.size(), ScriptClause::kKeyCount);
  for (size_t k = 0; k < count; ++k) {
    // For example, answers {"5", "", "a"} write key 0 and return 1; key 2 stays as it was.
    if (answers[k].empty()) return int(k);
    CopyField(clause.keys[k], answers[k]);
  }
  return -1;
}
