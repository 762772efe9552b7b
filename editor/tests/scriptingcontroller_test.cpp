// The scripting editor's controller and key form, without widgets: whole editing
// sequences checked against theScenarioScript, and a script built that way saved in a
// map package and read back.
#include "editor/scriptingcontroller.h"
#include "editor/rulekeysform.h"
#include "mapmodel/mapgamedata.h"
#include "mapmodel/textfield.h"
#include "platform/afx/document.h"
#include "testsupport/mapfixture.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Condition display indexes. Condition() below also uses them as the type id. The action ones are
// display indexes whose type ids differ where noted.
constexpr int kStartOfGame = 0;
constexpr int kGametimeGreater = 1;
constexpr int kTimerGreater = 3;
constexpr int kKilledMore = 5;
constexpr int kAlways = 19;
constexpr int kSetFlag = 2;       // action display index
constexpr int kCreateUnit = 11;   // action display index, type id 7
constexpr int kDisplayFour = 18;  // action display index, type id 25

// Marks each given display index as picked. Every other entry stays false from the
// value-initialised Picks.
ScriptingController::Picks Pick(std::initializer_list<int> indexes) {
  ScriptingController::Picks picks{};
  for (int i : indexes) picks[size_t(i)] = true;
  return picks;
}

// The clauses' raw template texts with their placeholders unfilled, unlike Lines. A dropped clause
// shows here even though its keys are not visible.
std::vector<std::string> Texts(const std::vector<ScriptClause>& clauses) {
  std::vector<std::string> texts;
  for (const ScriptClause& clause : clauses) texts.emplace_back(FieldText(clause.text));
  return texts;
}

// A key dialog that writes the given keys and answers OK, or Cancel once they are
// written; it records which clauses it was opened on.
struct KeyAnswers {
  explicit KeyAnswers(std::vector<std::string> answers = {}, bool answerOk = true)
      : keys(std::move(answers)), ok(answerOk) {}

  std::vector<std::string> keys;
  bool ok;
  std::vector<int> opened;

  // The returned editor captures this, so the KeyAnswers must outlive the call. A temporary works
  // only when it is used within the same statement, as in the loop at 755. Keys are written even
  // when the answer is Cancel, which lets the tests check that the controller undoes them.
  ScriptingController::KeyEditor Editor() {
    return [this](ScriptRule& rule, ClauseKind kind, int clause) {
      opened.push_back(clause);
      auto& clauses = kind == ClauseKind::Condition ? rule.conditions : rule.actions;
      for (size_t k = 0; k < keys.size(); ++k) CopyField(clauses[size_t(clause)].keys[k], keys[k]);
      return ok;
    };
  }
};

// theScenarioScript is global, so it is cleared before and after each test to keep rules from
// crossing between tests.
class ScriptingControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { theScenarioScript.Clear(); }
  void TearDown() override { theScenarioScript.Clear(); }

  std::vector<ScriptRule>& Rules(int player) { return theScenarioScript.rules[size_t(player)]; }

  CDocument m_document;
  // Declared after m_document, so the pointer refers to a document already constructed. The tests
  // read that document's modified flag.
  ScriptingController m_controller{theScenarioScript, &m_document};
  // Scripts the answers to message boxes and records each box shown.
  testsupport::ScopedMessageBoxes m_boxes;
};

TEST_F(ScriptingControllerTest, APlayerWithoutRulesShowsNothingUntilAddRuleMakesRuleOneCurrent) {
  m_controller.Open();
  EXPECT_TRUE(m_document.IsModified());
  EXPECT_EQ(m_controller.Player(), 0);
  EXPECT_EQ(m_controller.ScrollMin(), 0);
  EXPECT_EQ(m_controller.ScrollMax(), 0);
  // Scroll positions are 1-based and 0 means no rule; CurrentRule is the position minus one, so -1
  // here.
  EXPECT_EQ(m_controller.CurrentRule(), -1);
  EXPECT_TRUE(m_controller.Lines(ClauseKind::Condition).empty());
  const ScriptingController::Enabling none = m_controller.Enabled();
  EXPECT_FALSE(none.ruleControls || none.pastePlayerRules || none.pasteRule);

  // Nothing to act on: these change nothing.
  KeyAnswers keys;
  m_controller.AddClauses(ClauseKind::Condition, Pick({kAlways}), keys.Editor());
  m_controller.RemoveRule();
  m_controller.CopyRule();
  EXPECT_TRUE(Rules(0).empty());
  EXPECT_FALSE(m_controller.Enabled().pasteRule);

  // With one rule the range becomes 1..1 and rule index 0 becomes current. A second AddRule makes
  // the new last rule current.
  m_controller.AddRule();
  EXPECT_EQ(m_controller.ScrollMin(), 1);
  EXPECT_EQ(m_controller.ScrollMax(), 1);
  EXPECT_EQ(m_controller.CurrentRule(), 0);
  EXPECT_TRUE(m_controller.Enabled().ruleControls);
  m_controller.AddRule();
  EXPECT_EQ(m_controller.CurrentRule(), 1);
  EXPECT_EQ(Rules(0).size(), 2u);
}

TEST_F(ScriptingControllerTest,
       PickedClausesAreAddedInDisplayOrderAndACancelledKeyDialogTakesItsOneAway) {
  m_controller.Open();
  m_controller.AddRule();
  KeyAnswers keys({"120"});
  // Picked as 19, 1, 0 but added as 0, 1, 19. The editor opens on every added clause, not only the
  // ones with placeholders. Only Gametime has a placeholder, so it alone takes "120".
  m_controller.AddClauses(ClauseKind::Condition, Pick({kAlways, kGametimeGreater, kStartOfGame}),
                          keys.Editor());
  EXPECT_EQ(keys.opened, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(m_controller.Lines(ClauseKind::Condition),
            (std::vector<std::string>{"Start of game", "Gametime greater than <120>", "Always"}));

  // The Timer clause would be appended as the fourth clause; Cancel removes it again, leaving
  // three.
  KeyAnswers cancelled({"7", "8"}, false);
  m_controller.AddClauses(ClauseKind::Condition, Pick({kTimerGreater}), cancelled.Editor());
  EXPECT_EQ(Texts(Rules(0)[0].conditions),
            (std::vector<std::string>{"Start of game", "Gametime greater than <%s>", "Always"}));

  KeyAnswers flag({"q", "3"});
  m_controller.AddClauses(ClauseKind::Action, Pick({kSetFlag}), flag.Editor());
  EXPECT_EQ(m_controller.Lines(ClauseKind::Action),
            (std::vector<std::string>{"Set flag <q> to <3>"}));
  EXPECT_EQ(Rules(0)[0].actions[0].type, 2);

  // Removes Gametime. An index of -1 is ignored.
  m_controller.RemoveClause(ClauseKind::Condition, 1);
  m_controller.RemoveClause(ClauseKind::Condition, -1);
  EXPECT_EQ(m_controller.Lines(ClauseKind::Condition),
            (std::vector<std::string>{"Start of game", "Always"}));
  m_controller.RemoveClause(ClauseKind::Action, 0);
  EXPECT_TRUE(Rules(0)[0].actions.empty());
}

TEST_F(ScriptingControllerTest, EditingAClauseKeepsOkAnswersAndCancelRestoresEveryKeyOfTheRule) {
  m_controller.Open();
  m_controller.AddRule();
  KeyAnswers first({"5", "Any Unit"});
  m_controller.AddClauses(ClauseKind::Condition, Pick({kKilledMore}), first.Editor());

  // A Cancel after a refused OK: the keys written before it go back.
  KeyAnswers failed({"9", "Tanks Arm Tank"}, false);
  // The editor writes 9 and the tank and then refuses. The earlier 5 and Any Unit must come back.
  m_controller.EditClause(ClauseKind::Condition, 0, failed.Editor());
  EXPECT_EQ(m_controller.Lines(ClauseKind::Condition),
            (std::vector<std::string>{"I killed more than <5> <Any Unit>"}));

  KeyAnswers accepted({"9", "Tanks Arm Tank"});
  m_controller.EditClause(ClauseKind::Condition, 0, accepted.Editor());
  EXPECT_EQ(m_controller.Lines(ClauseKind::Condition),
            (std::vector<std::string>{"I killed more than <9> <Tanks Arm Tank>"}));

  KeyAnswers unused;
  // No condition 1 and no action 0 exist, so the editor is never opened.
  m_controller.EditClause(ClauseKind::Condition, 1, unused.Editor());
  m_controller.EditClause(ClauseKind::Action, 0, unused.Editor());
  EXPECT_TRUE(unused.opened.empty());
}

TEST_F(ScriptingControllerTest, TheScrollBarMovesWithinOneToTheRuleCount) {
  struct Case {
    UINT code;
    int thumb;
    int from;
    int to;
  };
  // With five rules the range is 1..5. Line steps by 1 and page by 2, so 4 pages to 5. Thumb codes
  // take the thumb clamped, so 9 gives 5 and -3 gives 1. ENDSCROLL and TOP leave 3 unchanged.
  const Case cases[] = {
      {SB_LINERIGHT, 0, 2, 3},  {SB_LINELEFT, 0, 2, 1},      {SB_LINELEFT, 0, 1, 1},
      {SB_PAGERIGHT, 0, 2, 4},  {SB_PAGERIGHT, 0, 4, 5},     {SB_PAGELEFT, 0, 2, 1},
      {SB_THUMBTRACK, 4, 1, 4}, {SB_THUMBPOSITION, 9, 1, 5}, {SB_THUMBTRACK, -3, 3, 1},
      {SB_ENDSCROLL, 0, 3, 3},  {SB_TOP, 0, 3, 3},
  };
  m_controller.Open();
  for (int i = 0; i < 5; ++i) m_controller.AddRule();
  for (const Case& c : cases) {
    // Each case first sets its starting position, so the cases do not depend on each other.
    m_controller.Scroll(SB_THUMBPOSITION, c.from);
    m_controller.Scroll(c.code, c.thumb);
    EXPECT_EQ(m_controller.ScrollPos(), c.to) << c.code << " from " << c.from;
    EXPECT_EQ(m_controller.CurrentRule(), c.to - 1);
  }
}

TEST_F(ScriptingControllerTest, RemovingARuleKeepsThePositionWithinTheShrunkenRange) {
  m_controller.Open();
  for (int i = 0; i < 3; ++i) {
    m_controller.AddRule();
    m_controller.AddClauses(ClauseKind::Condition, Pick({kGametimeGreater}),
                            KeyAnswers({std::to_string(i + 1)}).Editor());
  }
  // The rules hold keys 1, 2 and 3. Removing at position 2 drops rule "2", and position 2 now
  // shows "3". The next removal leaves only "1", and the position clamps to 1.
  m_controller.Scroll(SB_THUMBPOSITION, 2);
  m_controller.RemoveRule();
  EXPECT_EQ(m_controller.ScrollPos(), 2);
  EXPECT_EQ(m_controller.Lines(ClauseKind::Condition),
            (std::vector<std::string>{"Gametime greater than <3>"}));
  m_controller.RemoveRule();
  EXPECT_EQ(m_controller.ScrollPos(), 1);
  EXPECT_EQ(m_controller.Lines(ClauseKind::Condition),
            (std::vector<std::string>{"Gametime greater than <1>"}));
  m_controller.RemoveRule();
  EXPECT_EQ(m_controller.ScrollMax(), 0);
  EXPECT_EQ(m_controller.CurrentRule(), -1);
  EXPECT_FALSE(m_controller.Enabled().ruleControls);
}

TEST_F(ScriptingControllerTest, PlayerRulesArePastedOverAnotherPlayersOnlyAfterYes) {
  m_controller.Open();
  m_controller.AddRule();
  m_controller.AddClauses(ClauseKind::Condition, Pick({kAlways}), KeyAnswers().Editor());
  m_controller.AddRule();
  // Copies player 0's two rules, the first holding Always.
  m_controller.CopyPlayerRules();
  EXPECT_TRUE(m_controller.Enabled().pastePlayerRules);

  m_controller.SelectPlayer(8);
  m_controller.AddRule();
  m_controller.AddRule();
  m_controller.AddRule();
  m_document.SetModifiedFlag(FALSE);
  // Answering No leaves player 8's three rules and the modified flag untouched.
  m_boxes.script(os::kAnswerNo);
  m_controller.PastePlayerRules();
  EXPECT_EQ(Rules(8).size(), 3u);
  EXPECT_FALSE(m_document.IsModified());

  m_boxes.script(os::kAnswerYes);
  // Answering Yes replaces the three with the two copied rules, and position 3 clamps to the new
  // maximum of 2.
  m_controller.PastePlayerRules();
  ASSERT_EQ(Rules(8).size(), 2u);
  EXPECT_TRUE(ScenarioScript::RulesEqual(Rules(8)[0], Rules(0)[0]));
  // The position was 3: the shorter list keeps it within its range.
  EXPECT_EQ(m_controller.ScrollPos(), 2);
  EXPECT_TRUE(m_document.IsModified());

  // Only the two pastes asked, so copying and selecting a player show no box.
  const std::vector<os::MessageBoxRequest> shown = m_boxes.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "This operation will overwrite any existing rules.  Continue?");
  EXPECT_EQ(shown[0].caption, "Warning");
  EXPECT_EQ(shown[0].style & os::kButtonsMask, os::kButtonsYesNo);

  // The copy is the rules as they were when copied.
  Rules(0).clear();
  m_controller.SelectPlayer(3);
  m_boxes.script(os::kAnswerYes);
  m_controller.PastePlayerRules();
  EXPECT_EQ(Rules(3).size(), 2u);
}

TEST_F(ScriptingControllerTest, APastedRuleBecomesTheOtherPlayersLastAndCurrentRule) {
  m_controller.Open();
  m_controller.AddRule();
  m_controller.AddClauses(ClauseKind::Action, Pick({kSetFlag}), KeyAnswers({"a", "1"}).Editor());
  m_controller.CopyRule();
  EXPECT_TRUE(m_controller.Enabled().pasteRule);

  m_controller.SelectPlayer(4);
  m_controller.AddRule();
  m_controller.AddRule();
  // Rule 1 is current, yet the paste still lands after both rules, at index 2.
  m_controller.Scroll(SB_THUMBPOSITION, 1);
  m_controller.PasteRule();
  ASSERT_EQ(Rules(4).size(), 3u);
  EXPECT_EQ(m_controller.CurrentRule(), 2);
  EXPECT_EQ(m_controller.Lines(ClauseKind::Action),
            (std::vector<std::string>{"Set flag <a> to <1>"}));
  // A copy: the pasted rule is a rule of its own.
  CopyField(Rules(4)[2].actions[0].keys[0], "z");
  EXPECT_EQ(FieldText(Rules(0)[0].actions[0].keys[0]), "a");
}

// Each key fills the next <%s> exactly as written, so % sequences inside a key stay literal. A
// missing fourth key gives "<>", and a clause with no text formats as empty.
TEST(ScriptClauseText, KeysTakeThePlaceholdersAsTheyStandAndAnUnknownTypeShowsEmpty) {
  ScriptClause clause;
  CopyField(clause.text, "Display <%s> <%s> <%s> <%s>");
  CopyField(clause.keys[0], "Player 2");
  CopyField(clause.keys[1], "100%s %d %n");
  CopyField(clause.keys[2], "c");
  EXPECT_EQ(FormatClause(clause), "Display <Player 2> <100%s %d %n> <c> <>");
  EXPECT_EQ(FormatClause(ScriptClause{}), "");
}

// --- The key form ---

class RuleKeysFormTest : public ::testing::Test {
 protected:
  // Actions look up their type id in ScriptActionVocabulary by display index. Conditions use the
  // index itself as the type.
  ScriptClause Action(int displayIndex) {
    ScriptClause clause;
    clause.type = ScriptActionVocabulary()[size_t(displayIndex)].type;
    return clause;
  }
  ScriptClause Condition(int displayIndex) {
    ScriptClause clause;
    clause.type = displayIndex;
    return clause;
  }

  UnitDefaults m_defaults;
  // Catalogue units in the form "<class> <name>", the first with defaults and the second with
  // none.
  std::vector<CatalogUnitEntry> m_units{
      {"objects3d\\armtank.3do", "Tanks", "Arm Tank", &m_defaults},
      {"objects3d\\armlab.3do", "Labs", "Arm Lab", nullptr}};
  // Two trigger names that share a prefix when case is ignored, for the matching cases below.
  std::vector<ScriptTrigger> m_triggers{2};
  void SetUp() override {
    CopyField(m_triggers[0].name, "Bridge");
    CopyField(m_triggers[1].name, "bridgehead");
  }
};

TEST_F(RuleKeysFormTest, EachPlaceholderGetsTheControlOfItsKeyTypeUnderItsOwnName) {
  const RuleKeysForm form(Action(kDisplayFour), ClauseKind::Action, m_units, m_triggers);
  EXPECT_EQ(form.DisplayIndex(), kDisplayFour);
  EXPECT_EQ(form.TemplateText(), "Display <player> <text string> <flag> <text string>");
  using Control = RuleKeyRow::Control;
  const std::vector<RuleKeyRow>& rows = form.Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].label, "player");
  EXPECT_EQ(rows[0].control, Control::Choice);
  // The player key offers 9 choices, so index 8 is "Player 8". The flag key offers 26 choices,
  // ending at "z".
  EXPECT_EQ(rows[0].choices.size(), 9u);
  EXPECT_EQ(rows[0].choices[8], "Player 8");
  EXPECT_EQ(rows[1].control, Control::TextEdit);
  EXPECT_EQ(rows[1].label, "text string");
  EXPECT_EQ(rows[2].choices.size(), 26u);
  EXPECT_EQ(rows[2].choices[25], "z");

  const RuleKeysForm timer(Condition(kTimerGreater), ClauseKind::Condition, m_units, m_triggers);
  ASSERT_EQ(timer.Rows().size(), 2u);
  EXPECT_EQ(timer.Rows()[1].label, "value2");
  EXPECT_EQ(timer.Rows()[1].control, Control::NumberEdit);

  // Condition 13's second key offers "Anywhere" followed by each trigger name in order.
  const RuleKeysForm control(Condition(13), ClauseKind::Condition, m_units, m_triggers);
  EXPECT_EQ(control.Rows()[1].choices,
            (std::vector<std::string>{"Anywhere", "Bridge", "bridgehead"}));

  EXPECT_TRUE(
      RuleKeysForm(Condition(kAlways), ClauseKind::Condition, m_units, m_triggers).Rows().empty());
}

// Every display index is tried with both kinds. Each unit-type row lists the catalogue units, with
// "Any Unit" first everywhere except the Create unit action.
TEST_F(RuleKeysFormTest, AnyUnitIsLeftOutOnlyWhenTheActionCreatesAUnit) {
  const std::vector<std::string> units{"Tanks Arm Tank", "Labs Arm Lab"};
  for (int index = 0; index < kScriptVocabularySize; ++index) {
    for (ClauseKind kind : {ClauseKind::Condition, ClauseKind::Action}) {
      const ScriptClause clause = kind == ClauseKind::Action ? Action(index) : Condition(index);
      const RuleKeysForm form(clause, kind, m_units, m_triggers);
      for (const RuleKeyRow& row : form.Rows()) {
        if (row.type != ScriptKeyType::UnitType) continue;
        const bool creates = kind == ClauseKind::Action && index == kCreateUnit;
        std::vector<std::string> expected = units;
        if (!creates) expected.insert(expected.begin(), "Any Unit");
        EXPECT_EQ(row.choices, expected) << index;
      }
    }
  }
}

TEST_F(RuleKeysFormTest, TheKeysCurrentValueChoosesTheEntryOrThePosition) {
  struct Case {
    int condition;
    int key;
    const char* value;
    int selected;  // the choice, or the number for a value key
  };
  // Choice keys select the first entry that begins with the value, ignoring case. "BRIDGE" gives 1
  // because "Anywhere" is 0. The empty value matches entry 0, and "river" matches nothing, giving
  // -1. Number keys read leading digits and clamp to ±32767, and "soon" reads as 0.
  const Case cases[] = {
      {13, 1, "BRIDGE", 1},  // the first entry beginning with it, any case
      {13, 1, "bridgeh", 2},
      {13, 1, "", 0},
      {13, 1, "river", -1},
      {5, 1, "tanks", 1},
      {17, 0, "Q", 16},
      {kGametimeGreater, 0, "99999", 32767},
      {kGametimeGreater, 0, "-40000", -32767},
      {kGametimeGreater, 0, "-12abc", -12},
      {kGametimeGreater, 0, "soon", 0},
  };
  for (const Case& c : cases) {
    ScriptClause clause = Condition(c.condition);
    CopyField(clause.keys[c.key], c.value);
    const RuleKeysForm form(clause, ClauseKind::Condition, m_units, m_triggers);
    const RuleKeyRow& row = form.Rows()[size_t(c.key)];
    const int got = row.control == RuleKeyRow::Control::NumberEdit ? row.number : row.selected;
    EXPECT_EQ(got, c.selected) << c.condition << " " << c.value;
  }
}

TEST_F(RuleKeysFormTest, AnUnknownTypeIdHasIndexMinusOneAndNoKeys) {
  for (ClauseKind kind : {ClauseKind::Condition, ClauseKind::Action}) {
    ScriptClause clause;
    // Type 26 is found in neither vocabulary, so the form has no template and no rows.
    clause.type = 26;
    const RuleKeysForm form(clause, kind, m_units, m_triggers);
    EXPECT_EQ(form.DisplayIndex(), -1);
    EXPECT_EQ(form.TemplateText(), "");
    EXPECT_TRUE(form.Rows().empty());
  }
}

TEST(RuleKeysWrite, KeysAreWrittenInOrderUpToTheFirstEmptyAnswerAndCutTo63) {
  ScriptClause clause;
  CopyField(clause.keys[2], "old");
  const std::string longText(80, 'x');
  const std::vector<std::string> answers{longText, "", "new"};
  // Writes "x" cut to 63 characters into key 0, then stops at the empty answer and returns its
  // index, 1. Key 2 keeps "old". When every answer is written, the result is -1.
  EXPECT_EQ(RuleKeysForm::WriteKeys(clause, answers), 1);
  EXPECT_EQ(FieldText(clause.keys[0]), std::string(63, 'x'));
  EXPECT_EQ(FieldText(clause.keys[2]), "old");
  EXPECT_EQ(RuleKeysForm::WriteKeys(clause, std::vector<std::string>{"1", "2", "3"}), -1);
  EXPECT_EQ(FieldText(clause.keys[2]), "3");
}

// --- Saved and read back ---

struct ScriptPackageFixture : maptest::MapFixture {
  // Lets PastePlayerRules' confirmation be answered below.
  testsupport::ScopedMessageBoxes boxes;
  ScriptPackageFixture() {
    gameData.units = {{"objects3d\\armtank.3do", "Tanks", "Arm Tank", {}}};
    std::filesystem::create_directories(app.folder / "Maps");
    app.writeBytes("seed.tnt", maptest::EncodeTnt(maptest::PatternedRecipe(64, 32)));
  }
};

TEST(ScriptingPackage, RulesBuiltInTheEditorComeBackFromTheMapPackageAsTheyWere) {
  ScriptPackageFixture f;
  ASSERT_TRUE(f.map->ReadTnt("seed.tnt"));
  theScenarioScript.Clear();
  theScenarioScript.AddTrigger("Bridge", 1, 2, 3, 4);
  // Built without a document, so no modified flag is kept.
  ScriptingController controller(theScenarioScript);
  controller.Open();
  controller.AddRule();
  controller.AddClauses(ClauseKind::Condition, Pick({kKilledMore}),
                        KeyAnswers({"5", "Tanks Arm Tank"}).Editor());
  // Both action clauses receive all four answers. Create has two placeholders, so "x" and "y" are
  // stored but not shown.
  controller.AddClauses(ClauseKind::Action, Pick({kCreateUnit, kDisplayFour}),
                        KeyAnswers({"Tanks Arm Tank", "Bridge", "x", "y"}).Editor());
  controller.AddRule();
  controller.AddClauses(ClauseKind::Condition, Pick({kAlways}), KeyAnswers().Editor());
  controller.CopyPlayerRules();
  controller.SelectPlayer(8);
  controller.PasteRule();  // nothing copied yet: no rule
  f.boxes.script(os::kAnswerYes);
  controller.PastePlayerRules();
  // Player 8 had the two pasted rules, and removing the current one leaves the single rule that
  // 1021 expects.
  controller.RemoveRule();
  const auto saved = theScenarioScript.rules;

  ASSERT_TRUE(f.map->SavePackage("Maps\\script.zmp"));
  theScenarioScript.Clear();
  ASSERT_TRUE(f.map->LoadPackage("Maps\\script.zmp"));

  for (size_t p = 0; p < saved.size(); ++p) {
    const std::vector<ScriptRule>& read = theScenarioScript.rules[p];
    ASSERT_EQ(read.size(), saved[p].size()) << p;
    for (size_t r = 0; r < read.size(); ++r) {
      // Pointers to members let one loop compare conditions and then actions.
      for (auto list : {&ScriptRule::conditions, &ScriptRule::actions}) {
        const auto& a = read[r].*list;
        const auto& b = saved[p][r].*list;
        ASSERT_EQ(a.size(), b.size());
        for (size_t c = 0; c < a.size(); ++c) {
          EXPECT_EQ(FormatClause(a[c]), FormatClause(b[c]));
          EXPECT_EQ(a[c].type, b[c].type);
        }
      }
    }
  }
  EXPECT_EQ(theScenarioScript.rules[8].size(), 1u);
  EXPECT_EQ(FormatClause(theScenarioScript.rules[0][0].actions[0]),
            "Create <Tanks Arm Tank> at <Bridge>");
  // Leaves the global script empty for whatever test runs next.
  theScenarioScript.Clear();
}

}  // namespace
