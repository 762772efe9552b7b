// The Scenario Scripting dialog and its pick and key dialogs, played through the
// modal hook: the wiring of their controls to the controller and the script.
#include "editor/clausepickdlg.h"
#include "editor/landrithapp.h"
#include "editor/resource.h"
#include "editor/rulekeysdlg.h"
#include "editor/scenarioscriptingdlg.h"
#include "mapmodel/textfield.h"
#include "platform/afx/document.h"
#include "testsupport/qtsession.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

template <typename Widget>
Widget* Control(const CDialog& dialog, UINT id) {
  return qobject_cast<Widget*>(dialog.GetDlgItem(id)->GetWidget());
}

// setText alone does not raise textEdited, which Qt emits only for user edits, so the signal is
// emitted by hand; the dialogs' handlers for typing then run as if the user had typed.
void Type(const CDialog& dialog, UINT id, const char* text) {
  QLineEdit* edit = Control<QLineEdit>(dialog, id);
  edit->setText(QString::fromLatin1(text));
  emit edit->textEdited(edit->text());
}

// Returns the text of every row in list order, so a test can compare what a list control shows as
// a whole.
std::vector<std::string> Lines(const CDialog& dialog, UINT id) {
  std::vector<std::string> lines;
  const QListWidget* list = Control<QListWidget>(dialog, id);
  for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

bool Enabled(const CDialog& dialog, UINT id) {
  return dialog.GetDlgItem(id)->GetWidget()->isEnabled();
}

// A left click (or double-click) on a line's check box, as the mouse delivers it.
void ClickCheckBox(QListWidget* list, int row, QEvent::Type type = QEvent::MouseButtonPress) {
  // Builds the style option the way the view would for one row, so subElementRect finds the check
  // indicator inside that row's rectangle.
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.rect = list->visualRect(list->model()->index(row, 0));
  // Without HasCheckIndicator the style reserves no indicator area and the click would miss the
  // box.
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QPointF at =
      list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list).center();
  // Each click is a press (or double-click) followed by a release; the release carries no held
  // buttons, hence NoButton.
  for (QEvent::Type step : {type, QEvent::MouseButtonRelease}) {
    QMouseEvent event(step, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      step == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    // Item views take mouse input on their viewport, not on the list widget itself.
    QApplication::sendEvent(list->viewport(), &event);
  }
}

// Row indexes in ascending order, which keeps the vector comparisons exact.
std::vector<int> Checked(const QListWidget* list) {
  std::vector<int> rows;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) rows.push_back(i);
  }
  return rows;
}

// Members are built in declaration order: the session needs m_app, and m_user is bound through
// m_session, so neither can move above what it uses.
class ScriptingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_app.InitApplication());
    // theScenarioScript is global; clearing it here and in TearDown keeps one test's rules out of
    // the next.
    theScenarioScript.Clear();
  }
  void TearDown() override { theScenarioScript.Clear(); }

  testsupport::ScratchApp m_game;
  CLandrithApp m_app;
  testsupport::QtSession m_session{&m_app};
  testsupport::ScriptedUser& m_user = *m_session.m_user;
};

TEST_F(ScriptingDialogTest, ASessionAddsEditsAndPastesRulesThroughTheDialogsControls) {
  // Picks "Start of game", "Gametime greater than <value>" and "Timer <value1> greater
  // than <value2>"; the first has no keys and shows no key dialog.
  m_user.PlayInDialog(IDD_CONDITIONS, [](CDialog& pick) {
    QListWidget* list = Control<QListWidget>(pick, IDC_CONDITIONS);
    EXPECT_EQ(list->count(), kScriptVocabularySize);
    // Selecting rows also checks them, as the next line shows; row 0 has no keys, so only rows 1
    // and 3 open key dialogs.
    for (int row : {0, 1, 3}) list->item(row)->setSelected(true);
    EXPECT_EQ(Checked(list), (std::vector<int>{0, 1, 3}));
  });
  m_user.ClickInDialog(IDD_CONDITIONS, IDOK);
  // Counts key dialogs across the whole session: the first for row 1, the second for row 3, the
  // third for the double-click edit.
  int keyDialogs = 0;
  m_user.PlayInDialog(IDD_RULE_KEYS, [&](CDialog& keys) {
    ++keyDialogs;
    if (keyDialogs == 1) {
      EXPECT_EQ(keys.GetDlgItemText(IDC_RULE_TEXT), "Gametime greater than <value>");
      EXPECT_EQ(keys.GetDlgItemText(IDC_KEY_LABEL1), "value");
      EXPECT_EQ(keys.GetDlgItemText(IDC_KEY_EDIT1), "0");
      EXPECT_TRUE(keys.GetDlgItem(IDC_KEY_COMBO1)->GetWidget()->isHidden());
      EXPECT_TRUE(keys.GetDlgItem(IDC_KEY_EDIT1 + 1)->GetWidget()->isHidden());
      // The arrows write the clamped number; what is typed stays as typed.
      Type(keys, IDC_KEY_EDIT1, "40000");
      keys.GetDlgItem(IDC_KEY_SPIN1)->GetWidget()->findChildren<QToolButton*>()[0]->click();
      EXPECT_EQ(keys.GetDlgItemText(IDC_KEY_EDIT1), "32767");
      Type(keys, IDC_KEY_EDIT1, "40000");
      keys.ClickButton(IDOK);
    } else if (keyDialogs == 2) {
      Type(keys, IDC_KEY_EDIT1, "3");
      Type(keys, IDC_KEY_EDIT1 + 1, "");
      keys.ClickButton(IDOK);
      EXPECT_FALSE(keys.IsEnded());
      ASSERT_EQ(m_user.m_messageBoxes.count(), 1u);
      EXPECT_EQ(m_user.m_messageBoxes.shown()[0].text,
                "You must fill in a value for all keys first");
    } else {
      Type(keys, IDC_KEY_EDIT1, "7");
    }
  });
  m_user.ClickInDialog(IDD_RULE_KEYS, IDCANCEL);

  m_user.PlayInDialog(IDD_SCENARIO_SCRIPTING, [&](CDialog& shown) {
    QComboBox* players = Control<QComboBox>(shown, IDC_CURRENT_PLAYER);
    // Eight player entries plus "All Players" at index 8, which is rules[8] in the script checked
    // at the end.
    EXPECT_EQ(players->count(), 9);
    EXPECT_EQ(players->currentText(), "Player 1");
    EXPECT_EQ(players->itemText(8), "All Players");
    // With no rule yet, nothing can be removed, extended, copied or pasted.
    for (UINT id : {IDC_REMOVE_RULE, IDC_ADD_CONDITION, IDC_COPY_RULE, IDC_PASTE_RULE})
      EXPECT_FALSE(Enabled(shown, id)) << id;

    shown.ClickButton(IDC_ADD_RULE);
    EXPECT_TRUE(Enabled(shown, IDC_ADD_CONDITION));
    EXPECT_EQ(shown.GetDlgItemText(IDC_RULE_NUMBER), "   1   ");
    shown.ClickButton(IDC_ADD_CONDITION);
    // Adding a condition ran the pick dialog and both of its key dialogs; the cancelled one left
    // only two lines.
    EXPECT_EQ(keyDialogs, 2);
    EXPECT_EQ(Lines(shown, IDC_CONDITIONS),
              (std::vector<std::string>{"Start of game", "Gametime greater than <40000>"}));

    // A double-click edits a copy: Cancel puts the rule back.
    Control<QListWidget>(shown, IDC_CONDITIONS)->setCurrentRow(1);
    // The signal carries no item, so the edit works on the current row set just before.
    emit Control<QListWidget>(shown, IDC_CONDITIONS)->itemDoubleClicked(nullptr);
    EXPECT_EQ(keyDialogs, 3);
    EXPECT_EQ(Lines(shown, IDC_CONDITIONS)[1], "Gametime greater than <40000>");

    shown.ClickButton(IDC_ADD_RULE);
    EXPECT_EQ(shown.GetDlgItemText(IDC_RULE_NUMBER), "   2   ");
    // Stepping back from rule 2 gives scroll value 1, which shows rule 1 and its two conditions
    // again.
    Control<QScrollBar>(shown, IDC_RULE_SCROLL)
        ->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Control<QScrollBar>(shown, IDC_RULE_SCROLL)->value(), 1);
    EXPECT_EQ(shown.GetDlgItemText(IDC_RULE_NUMBER), "   1   ");
    EXPECT_EQ(Lines(shown, IDC_CONDITIONS).size(), 2u);

    // Rules copied from player 1 are pasted into "All Players", which starts empty.
    shown.ClickButton(IDC_COPY_PLAYER_RULES);
    players->setCurrentIndex(8);
    EXPECT_TRUE(Lines(shown, IDC_CONDITIONS).empty());
    // Queued before the click so the paste's confirmation box is answered Yes; its caption is
    // checked at the end.
    m_user.m_messageBoxes.script(IDYES);
    shown.ClickButton(IDC_PASTE_PLAYER_RULES);
    EXPECT_EQ(Lines(shown, IDC_CONDITIONS).size(), 2u);
  });
  m_user.ClickInDialog(IDD_SCENARIO_SCRIPTING, IDC_DONE);

  CDocument document;
  // The document is passed so the dialog can mark it modified once rules change.
  CScenarioScriptingDlg dialog(nullptr, &document);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(document.IsModified());
  // Player 1 holds two rules: the one with conditions and the empty second rule.
  ASSERT_EQ(theScenarioScript.rules[0].size(), 2u);
  const ScriptRule& rule = theScenarioScript.rules[0][0];
  ASSERT_EQ(rule.conditions.size(), 2u);
  // Keys are kept as text fields: the typed 40000, not the clamped 32767.
  EXPECT_EQ(FieldText(rule.conditions[1].keys[0]), "40000");
  ASSERT_EQ(theScenarioScript.rules[8].size(), 2u);
  EXPECT_TRUE(ScenarioScript::RulesEqual(theScenarioScript.rules[8][0], rule));
  EXPECT_EQ(m_user.m_messageBoxes.shown().back().caption, "Warning");
}

TEST_F(ScriptingDialogTest, ACheckBoxOfASelectedLineTurnsEverySelectedLinesMark) {
  CConditionsDlg pick;
  m_user.PlayInDialog(IDD_CONDITIONS, [](CDialog& shown) {
    // Shown so the rows have on-screen geometry for ClickCheckBox to aim at.
    shown.GetWidget()->show();
    QListWidget* list = Control<QListWidget>(shown, IDC_CONDITIONS);
    for (int row : {2, 4, 6}) list->item(row)->setSelected(true);
    // The three selected rows were checked by selection; one click on row 4's box unchecks all
    // three while keeping them selected.
    ClickCheckBox(list, 4);
    EXPECT_TRUE(Checked(list).empty());
    EXPECT_EQ(list->selectedItems().size(), 3);
    // NoUpdate moves the current row to 6 without touching the selection, so Space acts on all
    // three selected rows.
    list->setCurrentRow(6, QItemSelectionModel::NoUpdate);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(list, &space);
    EXPECT_EQ(Checked(list), (std::vector<int>{2, 4, 6}));
    // A double-click is two clicks on the box.
    ClickCheckBox(list, 2, QEvent::MouseButtonDblClick);
    EXPECT_TRUE(Checked(list).empty());
    list->item(2)->setSelected(false);
    EXPECT_EQ(Checked(list), (std::vector<int>{4, 6}));
  });
  m_user.ClickInDialog(IDD_CONDITIONS, IDOK);
  ASSERT_EQ(pick.DoModal(), IDOK);
  // m_picked holds one flag per vocabulary entry; only rows 4 and 6 end up picked.
  for (int i = 0; i < kScriptVocabularySize; ++i)
    EXPECT_EQ(pick.m_picked[size_t(i)], i == 4 || i == 6) << i;
}

TEST_F(ScriptingDialogTest, KeyDialogsOfClausesWithoutKeysOrOfUnknownTypesCloseAtOnceWithOk) {
  ScriptRule rule;
  rule.conditions.resize(1);
  rule.conditions[0].type = 19;  // "Always"
  rule.actions.resize(1);
  rule.actions[0].type = 26;
  // The second argument chooses conditions (true) or actions (false), the third the clause index;
  // both calls return IDOK without showing anything, as the empty m_dialogs confirms.
  EXPECT_EQ(CRuleKeysDlg(rule, true, 0).DoModal(), IDOK);
  EXPECT_EQ(CRuleKeysDlg(rule, false, 0).DoModal(), IDOK);
  EXPECT_TRUE(m_user.m_dialogs.empty());

  // The scripting dialog shows such a clause as an empty line.
  theScenarioScript.rules[0].push_back(rule);
  std::vector<std::string> actions;
  m_user.PlayInDialog(IDD_SCENARIO_SCRIPTING,
                      [&](CDialog& shown) { actions = Lines(shown, IDC_ACTIONS); });
  CScenarioScriptingDlg dialog;
  dialog.DoModal();
  EXPECT_EQ(actions, (std::vector<std::string>{""}));
}

// OK writes every row back: a choice or a text the user left alone keeps its bytes,
// though two triggers show the same letters, one named in UTF-8 and one in Latin-1.
TEST_F(ScriptingDialogTest, KeysLeftAsTheyWereKeepTheirBytes) {
  theScenarioScript.AddTrigger("W\xFCste", 0, 0, 2, 2);
  theScenarioScript.AddTrigger("W\xC3\xBCste", 4, 4, 6, 6);
  ScriptRule rule;
  rule.actions.resize(2);
  rule.actions[0].type = 8;  // "Destroy <unit type> at <location>"
  CopyField(rule.actions[0].keys[0], "Any Unit");
  // The location key holds exactly the bytes of the second trigger's name.
  CopyField(rule.actions[0].keys[1], "W\xC3\xBCste");
  rule.actions[1].type = 13;  // "Display <player> <text string>"
  CopyField(rule.actions[1].keys[0], "Player 2");
  CopyField(rule.actions[1].keys[1],
            "N\xC2\xBA"
            "1 \xC3\xBC"
            "ber alles");
  // Kept to compare every key of both actions once the dialogs have written them back.
  const ScriptRule before = rule;
  for (int clause : {0, 1}) {
    // OK is queued before each DoModal, so each key dialog closes untouched; no message box means
    // no key was judged empty.
    m_user.ClickInDialog(IDD_RULE_KEYS, IDOK);
    EXPECT_EQ(CRuleKeysDlg(rule, false, clause).DoModal(), IDOK) << clause;
  }
  EXPECT_EQ(m_user.m_messageBoxes.count(), 0u);
  for (int clause : {0, 1}) {
    for (int key : {0, 1}) {
      EXPECT_EQ(FieldText(rule.actions[clause].keys[key]),
                FieldText(before.actions[clause].keys[key]));
    }
  }
}

}  // namespace
