/*
 * Holds the two fixed vocabularies as constant tables and parses the placeholders of their
 * templates. The accessors return spans over the tables, so display index i is table position i. A
 * clause stores an entry's format and type, and ScenarioScript finds the position again from the
 * type by linear search. ScriptPlaceholdersOf scans a template left to right for "<name>" pairs
 * and gives each name a key type by comparing it with six key type names.
 */
#include "mapmodel/scriptvocabulary.h"

#include "platform/os/text.h"

#include <algorithm>

namespace {

// The condition type id is its display index.
constexpr std::array<ScriptVocabularyEntry, kScriptVocabularySize> kConditions{{
    {"Start of game", "Start of game", 0},
    {"Gametime greater than <value>", "Gametime greater than <%s>", 1},
    {"Gametime less than <value>", "Gametime less than <%s>", 2},
    {"Timer <value1> greater than <value2>", "Timer <%s> greater than <%s>", 3},
    {"Timer <value1> less than <value2>", "Timer <%s> less than <%s>", 4},
    {"I killed more than <value> <unit type>", "I killed more than <%s> <%s>", 5},
    {"I killed less than <value> <unit type>", "I killed less than <%s> <%s>", 6},
    {"I killed the most <unit type>", "I killed the most <%s>", 7},
    {"I Killed the least <unit type>", "I Killed the least <%s>", 8},
    {"I lost more than <value> <unit type>", "I lost more than <%s> <%s>", 9},
    {"I lost less than <value> <unit type>", "I lost less than <%s> <%s>", 10},
    {"I lost the most <unit type>", "I lost the most <%s>", 11},
    {"I lost the least <unit type>", "I lost the least <%s>", 12},
    {"I control the most <unit type> at <location>", "I control the most <%s> at <%s>", 13},
    {"I control the least <unit type> at <location>", "I control the least <%s> at <%s>", 14},
    {"I control more than <value> <unit type> at <location>",
     "I control more than <%s> <%s> at <%s>", 15},
    {"I control less than <value> <unit type> at <location>",
     "I control less than <%s> <%s> at <%s>", 16},
    {"Flag <flag> more than <value>", "Flag <%s> more than <%s>", 17},
    {"Flag <flag> less than <value>", "Flag <%s> less than <%s>", 18},
    {"Always", "Always", 19},
    {"Never", "Never", 20},
    {"Opponents left in game is less than <value>", "Opponents left in game is less than <%s>", 21},
    {"Opponents left in game is greater than <value>",
     "Opponents left in game is greater than <%s>", 22},
    {"Random: <value> percent of the time it will be true",
     "Random: <%s> percent of the time it will be true", 23},
    {"Resources less than <value>", "Resources less than <%s>", 24},
    {"Resources greater than <value>", "Resources greater than <%s>", 25},
}};

// Actions added after the first release got new type ids but were shown beside
// their relatives, so from display index 7 on the id differs from the index.
constexpr std::array<ScriptVocabularyEntry, kScriptVocabularySize> kActions{{
    {"Set countdown timer <value1> to <value2>", "Set countdown timer <%s> to <%s>", 0},
    {"Set countup timer <value1> to <value2>", "Set countup timer <%s> to <%s>", 1},
    {"Set flag <flag> to <value>", "Set flag <%s> to <%s>", 2},
    {"Add <value> to flag <flag>", "Add <%s> to flag <%s>", 3},
    {"Sub <value> to flag <flag>", "Sub <%s> to flag <%s>", 4},
    {"Victory for me", "Victory for me", 5},
    {"Defeat for me", "Defeat for me", 6},
    {"Victory for me and all of my teammates", "Victory for me and all of my teammates", 21},
    {"Defeat for me and all of my teammates", "Defeat for me and all of my teammates", 22},
    {"Victory for all of my opponents", "Victory for all of my opponents", 23},
    {"Defeat for all of my opponents", "Defeat for all of my opponents", 24},
    {"Create <unit type> at <location>", "Create <%s> at <%s>", 7},
    {"Destroy <unit type> at <location>", "Destroy <%s> at <%s>", 8},
    {"I own all <unit type> at <location>", "I own all <%s> at <%s>", 9},
    {"Heal <unit type> by <value> at <location>", "Heal <%s> by <%s> at <%s>", 10},
    {"Damage <unit type> by <value> at <location>", "Damage <%s> by <%s> at <%s>", 11},
    {"Display gameclock", "Display gameclock", 12},
    {"Display <player> <text string>", "Display <%s> <%s>", 13},
    {"Display <player> <text string> <flag> <text string>", "Display <%s> <%s> <%s> <%s>", 25},
    {"Disable rule", "Disable rule", 14},
    {"Move all <unit type> at <location> to <location>", "Move all <%s> at <%s> to <%s>", 15},
    {"Set resource limit to <value>", "Set resource limit to <%s>", 16},
    {"Set resources to <value>", "Set resources to <%s>", 17},
    {"Add <value> to resources", "Add <%s> to resources", 18},
    {"Sub <value> from resources", "Sub <%s> from resources", 19},
    {"Set resources normal", "Set resources normal", 20},
}};

// Position i names ScriptKeyType enumerator i, from Value at 0 to Flag at 5, which the cast in
// keyTypeOfPlaceholder depends on. Order also settles ties, because the first name that agrees
// wins.
constexpr std::array<std::string_view, 6> kKeyTypeNames{"value",    "unit type",   "player",
                                                        "location", "text string", "flag"};

// Only the first min(length) characters are compared, ignoring case: "value1" against "value"
// compares five characters and agrees.
bool agreesOverShorter(std::string_view a, std::string_view b) {
  return os::equalNoCaseN(a, b, std::min(a.size(), b.size()));
}

// Example: "unit type" is first compared with "value" over five characters ("unit " against
// "value") and fails, then agrees with "unit type" over nine. "location" fails against "value",
// "unit type" and "player" before agreeing with "location".
ScriptKeyType keyTypeOfPlaceholder(std::string_view placeholder) {
  for (std::size_t i = 0; i < kKeyTypeNames.size(); ++i) {
    if (agreesOverShorter(placeholder, kKeyTypeNames[i])) return static_cast<ScriptKeyType>(i);
  }
  // Every placeholder of the fixed vocabularies names a key type; anything else
  // can only be edited as free text.
  return ScriptKeyType::TextString;
}

}  // namespace

// Fixed-extent spans, so callers index 0 to 25 with the size known at compile time. They point at
// the static tables and stay valid for the whole run.
std::span<const ScriptVocabularyEntry, kScriptVocabularySize> ScriptConditionVocabulary() {
  return kConditions;
}

std::span<const ScriptVocabularyEntry, kScriptVocabularySize> ScriptActionVocabulary() {
  return kActions;
}

// Stops after five placeholders, or at the first '<' with no '>' after it. Everything between a
// '<' and the next '>' becomes the name, so "<a<b>" gives the name "a<b".
std::vector<ScriptPlaceholder> ScriptPlaceholdersOf(std::string_view templateText) {
  constexpr std::size_t kMaxKeys = 5;
  std::vector<ScriptPlaceholder> placeholders;
  std::size_t pos = 0;
  // Placeholders past the fifth are dropped.
  while (placeholders.size() < kMaxKeys) {
    const std::size_t open = templateText.find('<', pos);
    if (open == std::string_view::npos) break;
    // The search for '>' starts after the '<', so "<>" yields an empty name.
    const std::size_t close = templateText.find('>', open + 1);
    if (close == std::string_view::npos) break;
    // Example: in "Set flag <flag> to <value>", open is 9 and close is 14, so the name is the four
    // characters from 10, "flag", and the next search starts at 15.
    const std::string_view name = templateText.substr(open + 1, close - open - 1);
    // The name is a view into templateText, so the result is only usable while those characters
    // live. The vocabulary's templates are static.
    placeholders.push_back({name, keyTypeOfPlaceholder(name)});
    pos = close + 1;
  }
  return placeholders;
}

// Same scan with the names dropped, one type per placeholder in template order.
std::vector<ScriptKeyType> ScriptKeyTypesOf(std::string_view templateText) {
  std::vector<ScriptKeyType> types;
  for (const ScriptPlaceholder& placeholder : ScriptPlaceholdersOf(templateText))
    types.push_back(placeholder.type);
  return types;
}
