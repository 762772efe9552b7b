/*
 * Checks the rule lists and triggers held by ScenarioScript through its public calls. Clauses are
 * added by display index, and the index is turned into the stored type id and template text from
 * the vocabulary tables. Rule, clause and key positions count from zero, except for RemoveRule,
 * which counts rules from one. Out-of-range list, rule, clause, key or display indexes change
 * nothing. Triggers are found by name with letter case ignored.
 */
#include "mapmodel/scenarioscript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Action display order differs from type id order: display index 7 holds type 21 and display index
// 11 holds type 7. For conditions the display index equals the type id for 0 to 25, so 26 and -1
// both give -1.
TEST(ScenarioScript, IndexOfTypeMapsTypeIdsToDisplayIndexes) {
  EXPECT_EQ(7, ScenarioScript::ActionIndexOfType(21));
  EXPECT_EQ(11, ScenarioScript::ActionIndexOfType(7));
  EXPECT_EQ(18, ScenarioScript::ActionIndexOfType(25));
  EXPECT_EQ(-1, ScenarioScript::ActionIndexOfType(26));
  EXPECT_EQ(25, ScenarioScript::ConditionIndexOfType(25));
  EXPECT_EQ(-1, ScenarioScript::ConditionIndexOfType(26));
  EXPECT_EQ(-1, ScenarioScript::ConditionIndexOfType(-1));
}

// Display index 18 is the four-key "Display" action, stored with type 25. Condition index 3 keeps
// type 3, and every key starts empty.
TEST(ScenarioScript, AddedClausesCarryTheFormTypeAndEmptyKeys) {
  ScenarioScript script;
  script.AddRule(8);
  script.AddAction(8, 0, 18);
  script.AddCondition(8, 0, 3);
  const ScriptRule& rule = script.rules[8][0];
  ASSERT_EQ(1u, rule.actions.size());
  EXPECT_STREQ("Display <%s> <%s> <%s> <%s>", rule.actions[0].text);
  EXPECT_EQ(25, rule.actions[0].type);
  for (const auto& key : rule.actions[0].keys) EXPECT_STREQ("", key);
  ASSERT_EQ(1u, rule.conditions.size());
  EXPECT_STREQ("Timer <%s> greater than <%s>", rule.conditions[0].text);
  EXPECT_EQ(3, rule.conditions[0].type);
}

// Each call here names something that does not exist: list 9 or -1, rule 1 of a one-rule list,
// condition index 26, action index -1, a rule in the empty list 1, key 5 of the five keys 0 to 4,
// or clause 1 where only clause 0 exists.
TEST(ScenarioScript, OutOfRangeIndexesChangeNothing) {
  ScenarioScript script;
  script.AddRule(9);
  script.AddRule(-1);
  script.AddRule(0);
  script.AddCondition(0, 1, 0);
  script.AddCondition(0, 0, 26);
  script.AddAction(0, 0, -1);
  script.AddAction(1, 0, 0);
  script.RemoveCondition(0, 0, 0);
  script.RemoveAction(0, -1, 0);
  script.AddAction(0, 0, 5);
  script.SetActionKey(0, 0, 0, 5, "x");
  script.SetActionKey(0, 0, 1, 0, "x");
  for (int p = 0; p < ScenarioScript::kPlayerLists; ++p)
    EXPECT_EQ(p == 0 ? 1u : 0u, script.rules[p].size());
  EXPECT_TRUE(script.rules[0][0].conditions.empty());
  ASSERT_EQ(1u, script.rules[0][0].actions.size());
  for (const auto& key : script.rules[0][0].actions[0].keys) EXPECT_STREQ("", key);
}

// With three rules, 0 and 4 fall outside 1 to 3 and are refused. RemoveRule(2, 1) takes out the
// first rule (condition type 0), leaving types 1 and 2.
TEST(ScenarioScript, RemoveRuleCountsFromOne) {
  ScenarioScript script;
  for (int i = 0; i < 3; ++i) {
    script.AddRule(2);
    script.AddCondition(2, i, i);
  }
  script.RemoveRule(2, 4);
  script.RemoveRule(2, 0);
  ASSERT_EQ(3u, script.rules[2].size());
  script.RemoveRule(2, 1);
  ASSERT_EQ(2u, script.rules[2].size());
  EXPECT_EQ(1, script.rules[2][0].conditions[0].type);
  EXPECT_EQ(2, script.rules[2][1].conditions[0].type);
}

// The actions added are display indexes 5, 6 and 7. Removing action 0 leaves index 6 (type 6) and
// index 7 (type 21). Removing condition 1 takes out type 6 and moves type 7 up.
TEST(ScenarioScript, RemovingClausesMovesTheLaterOnesUp) {
  ScenarioScript script;
  script.AddRule(0);
  for (int i : {5, 6, 7}) {
    script.AddCondition(0, 0, i);
    script.AddAction(0, 0, i);
  }
  script.RemoveCondition(0, 0, 1);
  script.RemoveAction(0, 0, 0);
  const ScriptRule& rule = script.rules[0][0];
  ASSERT_EQ(2u, rule.conditions.size());
  EXPECT_EQ(5, rule.conditions[0].type);
  EXPECT_EQ(7, rule.conditions[1].type);
  ASSERT_EQ(2u, rule.actions.size());
  EXPECT_EQ(6, rule.actions[0].type);
  EXPECT_EQ(21, rule.actions[1].type);
}

// A 100-character key keeps its first 63 characters, and a short key is stored whole.
TEST(ScenarioScript, KeysKeepAtMost63Characters) {
  ScenarioScript script;
  script.AddRule(0);
  script.AddCondition(0, 0, 5);
  script.SetConditionKey(0, 0, 0, 1, std::string(100, 'u'));
  script.SetConditionKey(0, 0, 0, 0, "12");
  EXPECT_EQ(std::string(63, 'u'), script.rules[0][0].conditions[0].keys[1]);
  EXPECT_STREQ("12", script.rules[0][0].conditions[0].keys[0]);
}

// Both rules have condition 13 and action 2, and their keys differ only in case. Any differing
// key, such as "1" against "", or one extra clause makes the rules unequal.
TEST(ScenarioScript, RulesEqualIgnoresLetterCaseButNotOrderOrCount) {
  ScenarioScript script;
  for (int r = 0; r < 2; ++r) {
    script.AddRule(0);
    script.AddCondition(0, r, 13);
    script.AddAction(0, r, 2);
  }
  script.SetConditionKey(0, 0, 0, 1, "Anywhere");
  script.SetConditionKey(0, 1, 0, 1, "ANYWHERE");
  script.SetActionKey(0, 0, 0, 0, "a");
  script.SetActionKey(0, 1, 0, 0, "A");
  EXPECT_TRUE(ScenarioScript::RulesEqual(script.rules[0][0], script.rules[0][1]));

  script.SetActionKey(0, 1, 0, 1, "1");
  EXPECT_FALSE(ScenarioScript::RulesEqual(script.rules[0][0], script.rules[0][1]));
  script.SetActionKey(0, 1, 0, 1, "");
  script.AddAction(0, 1, 5);
  EXPECT_FALSE(ScenarioScript::RulesEqual(script.rules[0][0], script.rules[0][1]));
}

// Removing "BASE" takes out only the first trigger that matches, "Base", and leaves "base" with
// its coordinates. UpdateTrigger changes the name and all four coordinates of the match, and a
// name with no match changes nothing.
TEST(ScenarioScript, TriggersMatchByNameIgnoringCase) {
  ScenarioScript script;
  script.AddTrigger("Base", 1, 2, 3, 4);
  script.AddTrigger("base", 5, 6, 7, 8);
  script.RemoveTrigger("BASE");
  ASSERT_EQ(1u, script.triggers.size());
  EXPECT_STREQ("base", script.triggers[0].name);
  EXPECT_EQ(5, script.triggers[0].left);

  script.UpdateTrigger("BaSe", "Hill", 0, 0, 10, 12);
  script.UpdateTrigger("missing", "X", 9, 9, 9, 9);
  script.RemoveTrigger("nothing");
  ASSERT_EQ(1u, script.triggers.size());
  EXPECT_STREQ("Hill", script.triggers[0].name);
  EXPECT_EQ(12, script.triggers[0].bottom);
}

// A 255-character name fits and 256 is refused. A refused rename also leaves the coordinates
// alone, so left stays 0.
TEST(ScenarioScript, TriggerNamesLongerThanTheFieldAreRefused) {
  ScenarioScript script;
  script.AddTrigger(std::string(255, 't'), 0, 0, 1, 1);
  script.AddTrigger(std::string(256, 'u'), 0, 0, 1, 1);
  ASSERT_EQ(1u, script.triggers.size());
  script.UpdateTrigger(std::string(255, 't'), std::string(300, 'v'), 2, 2, 3, 3);
  EXPECT_EQ(std::string(255, 't'), script.triggers[0].name);
  EXPECT_EQ(0, script.triggers[0].left);
}

TEST(ScenarioScript, ClearEmptiesRulesAndTriggers) {
  ScenarioScript script;
  script.AddRule(3);
  script.AddTrigger("a", 0, 0, 1, 1);
  script.Clear();
  for (const auto& list : script.rules) EXPECT_TRUE(list.empty());
  EXPECT_TRUE(script.triggers.empty());
}

}  // namespace
