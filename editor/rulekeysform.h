#pragma once
// What the key dialog shows for one clause of a rule and how its answers go back into
// the clause's keys, without widgets: one row per placeholder of the clause's
// template, each with the control its key type asks for and the key's current value
// in it.
#include "mapmodel/scenarioscript.h"
#include "mapmodel/scriptvocabulary.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CatalogUnitEntry;

enum class ClauseKind { Condition, Action };

struct RuleKeyRow {
  enum class Control {
    NumberEdit,  // an edit with up-down arrows as its buddy
    TextEdit,
    Choice,  // a drop-down list
  };
  std::string label;  // the placeholder's name
  ScriptKeyType type = ScriptKeyType::TextString;
  Control control = Control::TextEdit;
  std::string text;                  // TextEdit: the key
  int number = 0;                    // NumberEdit: the key read as a number, in range
  std::vector<std::string> choices;  // Choice
  int selected = -1;                 // Choice: the first entry that begins with the key
};

class RuleKeysForm {
 public:
  // Values a script may hold; the game reads them as 16-bit numbers.
  static constexpr int kMinValue = -32767;
  static constexpr int kMaxValue = 32767;

  // The catalogue's units and then its buildings are what a unit-type key offers; the
  // triggers give the locations.
  RuleKeysForm(const ScriptClause& clause, ClauseKind kind,
               const std::vector<CatalogUnitEntry>& units,
               const std::vector<ScriptTrigger>& triggers);

  // The clause's place in its vocabulary; -1 for a type id the vocabulary lacks,
  // which shows no template and no keys.
  int DisplayIndex() const { return m_displayIndex; }
  std::string_view TemplateText() const { return m_templateText; }
  const std::vector<RuleKeyRow>& Rows() const { return m_rows; }

  // Writes the answers into the clause's keys in order, each cut to the 63 bytes a key
  // holds (between characters), stopping at the first empty one: returns its index, or
  // -1 when all were written.
  static int WriteKeys(ScriptClause& clause, std::span<const std::string> answers);

 private:
  int m_displayIndex = -1;
  std::string_view m_templateText;
  std::vector<RuleKeyRow> m_rows;
};
