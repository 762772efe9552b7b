/*
 * Checks the condition and action vocabulary tables entry by entry, in display order. Each entry
 * has a format string, a type id and a template whose placeholder names give the key types. The
 * format must equal the template with every placeholder name replaced by %s, and the key types
 * must be those that ScriptKeyTypesOf reads from the same template.
 */
#include "mapmodel/scriptvocabulary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using K = ScriptKeyType;

// One expected table entry, at the display index given by its position in the list.
struct VocabularyCase {
  const char* format;
  int32_t type;
  std::vector<K> keys;
};

// The stored form is the template with every placeholder's name taken out.
std::string formOf(std::string_view templateText) {
  std::string form;
  for (std::size_t i = 0; i < templateText.size(); ++i) {
    form += templateText[i];
    if (templateText[i] != '<') continue;
    // The text between '<' and the next '>' is replaced by %s, so "<VALUE7>" becomes "<%s>". A '<'
    // with no '>' after it ends the form at that '<': "a <b" gives "a <".
    const std::size_t close = templateText.find('>', i);
    if (close == std::string_view::npos) break;
    form += "%s>";
    i = close;
  }
  return form;
}

// The span's fixed extent makes both tables kScriptVocabularySize long, and the size check makes
// each expected list exactly that long.
void expectTable(std::span<const ScriptVocabularyEntry, kScriptVocabularySize> table,
                 const std::vector<VocabularyCase>& expected) {
  ASSERT_EQ(expected.size(), table.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("display index " + std::to_string(i));
    EXPECT_STREQ(expected[i].format, table[i].format);
    EXPECT_EQ(expected[i].type, table[i].type);
    EXPECT_EQ(expected[i].format, formOf(table[i].templateText));
    EXPECT_EQ(expected[i].keys, ScriptKeyTypesOf(table[i].templateText));
  }
}

// For conditions, each display index equals its type id, from 0 to 25.
TEST(ScriptVocabulary, ConditionsHaveTheirTextsTypeIdsAndKeyTypes) {
  expectTable(
      ScriptConditionVocabulary(),
      {
          {"Start of game", 0, {}},
          {"Gametime greater than <%s>", 1, {K::Value}},
          {"Gametime less than <%s>", 2, {K::Value}},
          {"Timer <%s> greater than <%s>", 3, {K::Value, K::Value}},
          {"Timer <%s> less than <%s>", 4, {K::Value, K::Value}},
          {"I killed more than <%s> <%s>", 5, {K::Value, K::UnitType}},
          {"I killed less than <%s> <%s>", 6, {K::Value, K::UnitType}},
          {"I killed the most <%s>", 7, {K::UnitType}},
          {"I Killed the least <%s>", 8, {K::UnitType}},
          {"I lost more than <%s> <%s>", 9, {K::Value, K::UnitType}},
          {"I lost less than <%s> <%s>", 10, {K::Value, K::UnitType}},
          {"I lost the most <%s>", 11, {K::UnitType}},
          {"I lost the least <%s>", 12, {K::UnitType}},
          {"I control the most <%s> at <%s>", 13, {K::UnitType, K::Location}},
          {"I control the least <%s> at <%s>", 14, {K::UnitType, K::Location}},
          {"I control more than <%s> <%s> at <%s>", 15, {K::Value, K::UnitType, K::Location}},
          {"I control less than <%s> <%s> at <%s>", 16, {K::Value, K::UnitType, K::Location}},
          {"Flag <%s> more than <%s>", 17, {K::Flag, K::Value}},
          {"Flag <%s> less than <%s>", 18, {K::Flag, K::Value}},
          {"Always", 19, {}},
          {"Never", 20, {}},
          {"Opponents left in game is less than <%s>", 21, {K::Value}},
          {"Opponents left in game is greater than <%s>", 22, {K::Value}},
          {"Random: <%s> percent of the time it will be true", 23, {K::Value}},
          {"Resources less than <%s>", 24, {K::Value}},
          {"Resources greater than <%s>", 25, {K::Value}},
      });
}

// Actions are not in type id order: types 21 to 24 follow type 6, and type 25 follows type 13.
// This is the order that ActionIndexOfType maps from.
TEST(ScriptVocabulary, ActionsHaveTheirTextsTypeIdsAndKeyTypes) {
  expectTable(
      ScriptActionVocabulary(),
      {
          {"Set countdown timer <%s> to <%s>", 0, {K::Value, K::Value}},
          {"Set countup timer <%s> to <%s>", 1, {K::Value, K::Value}},
          {"Set flag <%s> to <%s>", 2, {K::Flag, K::Value}},
          {"Add <%s> to flag <%s>", 3, {K::Value, K::Flag}},
          {"Sub <%s> to flag <%s>", 4, {K::Value, K::Flag}},
          {"Victory for me", 5, {}},
          {"Defeat for me", 6, {}},
          {"Victory for me and all of my teammates", 21, {}},
          {"Defeat for me and all of my teammates", 22, {}},
          {"Victory for all of my opponents", 23, {}},
          {"Defeat for all of my opponents", 24, {}},
          {"Create <%s> at <%s>", 7, {K::UnitType, K::Location}},
          {"Destroy <%s> at <%s>", 8, {K::UnitType, K::Location}},
          {"I own all <%s> at <%s>", 9, {K::UnitType, K::Location}},
          {"Heal <%s> by <%s> at <%s>", 10, {K::UnitType, K::Value, K::Location}},
          {"Damage <%s> by <%s> at <%s>", 11, {K::UnitType, K::Value, K::Location}},
          {"Display gameclock", 12, {}},
          {"Display <%s> <%s>", 13, {K::Player, K::TextString}},
          {"Display <%s> <%s> <%s> <%s>", 25, {K::Player, K::TextString, K::Flag, K::TextString}},
          {"Disable rule", 14, {}},
          {"Move all <%s> at <%s> to <%s>", 15, {K::UnitType, K::Location, K::Location}},
          {"Set resource limit to <%s>", 16, {K::Value}},
          {"Set resources to <%s>", 17, {K::Value}},
          {"Add <%s> to resources", 18, {K::Value}},
          {"Sub <%s> from resources", 19, {K::Value}},
          {"Set resources normal", 20, {}},
      });
}

// "<VALUE7>" still reads as Value and the one-letter "<f>" reads as Flag, because only the length
// of the shorter name is compared. A template with six placeholders yields five key types.
TEST(ScriptVocabulary, PlaceholderMatchesOverTheShorterLengthIgnoringCase) {
  EXPECT_EQ((std::vector<K>{K::Value, K::UnitType, K::Location, K::Flag}),
            ScriptKeyTypesOf("<VALUE7> <Unit> <loc> <f>"));
  // At most five keys are taken from a template.
  EXPECT_EQ(5u, ScriptKeyTypesOf("<value><value><value><value><value><value>").size());
}

}  // namespace
