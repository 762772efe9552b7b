// The Unit Properties, Default Unit Properties, Trigger Properties and Use Only
// dialogs, played through the modal hook on a map and a small catalogue.
#include "editor/defaultunitpropertiesdlg.h"
#include "editor/landrithapp.h"
#include "editor/resource.h"
#include "editor/tests/dialogtyping.h"
#include "editor/triggerpropertiesdlg.h"
#include "editor/unitpropertiesdlg.h"
#include "editor/useonlydlg.h"
#include "mapmodel/maprecords.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/textfield.h"
#include "platform/afx/checklistbox.h"
#include "platform/afx/document.h"
#include "platform/afx/spinbutton.h"
#include "testsupport/files.h"
#include "testsupport/mapfixture.h"
#include "testsupport/qtsession.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <climits>
#include <string>
#include <vector>

namespace {

using dialogtest::ClickArrow;
using dialogtest::Type;
using dialogtest::TypeLetters;

// Each test gets a new app, a map fixture whose catalogue holds two units and one building, and a
// document whose modified flag the dialogs set. theScenarioScript is global, so it is cleared
// before and after each test; triggers added by one test then cannot reach another.
class UnitDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_app.InitApplication());
    // Each catalogue entry gives an object file a category and a name. The dialogs show the two
    // joined, so armrunner appears as "Tanks Runner" and armdepot as "Bases Depot".
    m_map.gameData.units = {{"objects3d\\armrunner.3do", "Tanks", "Runner", {}},
                            {"objects3d\\armscout.3do", "Tanks", "Scout", {}}};
    m_map.gameData.buildings = {{"objects3d\\armdepot.3do", "Bases", "Depot", {}}};
    theScenarioScript.Clear();
  }
  void TearDown() override { theScenarioScript.Clear(); }

  // Every value differs from the others, so a test can tell which field a dialog read or wrote.
  // Health 150 lies above the health spin's upper bound of 100.
  static PlacedUnit Runner() {
    PlacedUnit unit;
    CopyField(unit.unitName, "armrunner");
    CopyField(unit.uniqueName, "Lead");
    unit.x = 12;
    unit.y = 40;
    unit.z = 7;
    unit.player = 4;
    unit.health = 150;  // typed earlier: beyond the arrows' range
    return unit;
  }
  // The texts of the lines of the dialog's check list, with their marks.
  static std::vector<std::pair<std::string, int>> Lines(CDialog& dialog) {
    // Attaches a wrapper to the dialog's own list, so GetText and GetCheck read what the dialog
    // filled in.
    CCheckListBox list;
    list.Attach(dialog.GetDlgItem(IDC_USE_ONLY_LIST));
    std::vector<std::pair<std::string, int>> lines;
    for (int i = 0; i < list.GetCount(); ++i) lines.emplace_back(list.GetText(i), list.GetCheck(i));
    return lines;
  }
  static void Mark(CDialog& dialog, int line, bool checked) {
    // Sets the item's check state on the widget itself, as a click on its box would. line is the
    // row index in the shown list.
    auto* list = qobject_cast<QListWidget*>(dialog.GetDlgItem(IDC_USE_ONLY_LIST)->GetWidget());
    list->item(line)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }

  maptest::MapFixture m_map;
  CLandrithApp m_app;
  testsupport::QtSession m_session{&m_app};
  // The tests queue PlayInDialog and ClickInDialog actions before DoModal, which plays them in the
  // order they were queued.
  testsupport::ScriptedUser& m_user = *m_session.m_user;
  CDocument m_document;
};

TEST_F(UnitDialogsTest, TheUnitDialogShowsTheUnitAndItsRanges) {
  PlacedUnit unit = Runner();
  CUnitPropertiesDlg dialog(unit, &m_map.gameData, &m_document);
  m_user.PlayInDialog(IDD_UNIT_PROPERTIES, [](CDialog& shown) {
    EXPECT_EQ(shown.GetDlgItemText(IDC_UNIT_TYPE), "Tanks Runner");
    EXPECT_EQ(shown.GetDlgItemText(IDC_UNIQUE_NAME), "Lead");
    EXPECT_EQ(shown.GetDlgItemText(IDC_XPOS), "12");
    EXPECT_EQ(shown.GetDlgItemText(IDC_YPOS), "40");
    EXPECT_EQ(shown.GetDlgItemText(IDC_ZPOS), "7");
    EXPECT_EQ(shown.GetDlgItemText(IDC_HEALTH), "150") << "shown as stored";
    EXPECT_EQ(shown.GetDlgItemText(IDC_ANGLE), "180");
    auto* players = qobject_cast<QComboBox*>(shown.GetDlgItem(IDC_PLAYER_ID)->GetWidget());
    ASSERT_EQ(players->count(), 8);
    EXPECT_EQ(players->itemText(0).toStdString(), "Player 1");
    // Stored player 4 selects the fifth entry, because the labels count from one while the stored
    // player counts from zero.
    EXPECT_EQ(players->currentText().toStdString(), "Player 5");
    struct Range {
      UINT spin, buddy;
      int lower, upper;
    };
    // Each spin must have its own edit box as buddy and carry its range. A failure message names
    // the spin's id.
    for (const Range& r :
         {Range{IDC_ANGLE_SPIN, IDC_ANGLE, 0, 359}, Range{IDC_HEALTH_SPIN, IDC_HEALTH, 0, 100},
          Range{IDC_ARMOR_SPIN, IDC_ARMOR, 0, 1000}, Range{IDC_WEAPON_SPIN, IDC_WEAPON, 0, 1000},
          Range{IDC_VETERAN_SPIN, IDC_VETERAN, 0, 9}}) {
      CSpinButtonCtrl spin;
      ASSERT_TRUE(spin.Attach(shown.GetDlgItem(r.spin)));
      EXPECT_EQ(spin.GetBuddy(), shown.GetDlgItem(r.buddy));
      int lower = -1, upper = -1;
      spin.GetRange32(lower, upper);
      EXPECT_EQ(lower, r.lower) << r.spin;
      EXPECT_EQ(upper, r.upper) << r.spin;
    }
    // The position only shows.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(shown.GetDlgItem(IDC_XPOS)->GetWidget())->isReadOnly());
  });
  dialog.DoModal();
  // Showing the unit neither holds health to the spin's 0 to 100 range nor writes anything back.
  EXPECT_EQ(unit.health, 150);
  EXPECT_FALSE(m_document.IsModified()) << "opening changes nothing";
}

TEST_F(UnitDialogsTest, EveryChangeIsWrittenAtOnceAndEscapeKeepsIt) {
  struct Case {
    UINT control;
    std::string typed;  // empty: an arrow click instead
    bool up;
    int32_t PlacedUnit::*field;
    int32_t stored;
  };
  // Typed text is read as a leading integer: "letters" gives 0 and "  42 tons" gives 42. "-7" and
  // "150" are stored though outside the spin ranges. Only fifteen characters are read, so the long
  // numbers stop at INT32_MAX and the zero-padded 370 reads as 0. The health up-arrow from 150
  // lands on 100, the top of its range. The angle down-arrow goes from 180 to 179.
  const std::vector<Case> cases{
      {IDC_HEALTH, "150", false, &PlacedUnit::health, 150},
      {IDC_HEALTH, "letters", false, &PlacedUnit::health, 0},
      {IDC_ARMOR, "  42 tons", false, &PlacedUnit::armor, 42},
      {IDC_WEAPON, "-7", false, &PlacedUnit::weapon, -7},
      {IDC_VETERAN, "1234567890123456789", false, &PlacedUnit::veteran, INT32_MAX},
      {IDC_VETERAN, "12345678901234x9", false, &PlacedUnit::veteran, INT32_MAX},
      {IDC_ANGLE, "000000000000000370", false, &PlacedUnit::angle, 0},
      {IDC_ANGLE, "359", false, &PlacedUnit::angle, 359},
      {IDC_HEALTH_SPIN, "", true, &PlacedUnit::health, 100},  // 150 is held to the range
      {IDC_ANGLE_SPIN, "", false, &PlacedUnit::angle, 179},
  };
  for (const Case& c : cases) {
    PlacedUnit unit = Runner();
    // The flag is cleared per case, so IsModified proves that this case's change set it.
    m_document.SetModifiedFlag(FALSE);
    CUnitPropertiesDlg dialog(unit, &m_map.gameData, &m_document);
    m_user.PlayInDialog(IDD_UNIT_PROPERTIES, [&](CDialog& shown) {
      if (c.typed.empty())
        ClickArrow(shown, c.control, c.up);
      else
        Type(shown, c.control, c.typed);
    });
    // Cancel is queued after the edit, so the value must already be in the unit when the dialog is
    // escaped.
    m_user.ClickInDialog(IDD_UNIT_PROPERTIES, IDCANCEL);
    dialog.DoModal();
    EXPECT_EQ(unit.*c.field, c.stored) << c.typed << " in " << c.control;
    EXPECT_TRUE(m_document.IsModified()) << c.typed;
  }
}

TEST_F(UnitDialogsTest, ThePlayerAndTheUniqueNameAreWrittenButNotThePosition) {
  PlacedUnit unit = Runner();
  // With no catalogue, the type box falls back to the raw unit name.
  CUnitPropertiesDlg dialog(unit, nullptr, &m_document);
  m_user.PlayInDialog(IDD_UNIT_PROPERTIES, [](CDialog& shown) {
    EXPECT_EQ(shown.GetDlgItemText(IDC_UNIT_TYPE), "armrunner") << "no catalogue";
    qobject_cast<QComboBox*>(shown.GetDlgItem(IDC_PLAYER_ID)->GetWidget())->setCurrentIndex(2);
    Type(shown, IDC_UNIQUE_NAME, std::string(300, 'n'));
    Type(shown, IDC_XPOS, "99");
  });
  m_user.ClickInDialog(IDD_UNIT_PROPERTIES, IDOK);
  // Combo index 2 is stored as player 2. The 300 typed letters are cut to the 255 bytes the field
  // holds. The read-only position keeps x at 12.
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(unit.player, 2);
  EXPECT_EQ(std::string(unit.uniqueName), std::string(255, 'n'));
  EXPECT_EQ(unit.x, 12);
  EXPECT_TRUE(m_document.IsModified());
}

// The unique name holds 255 bytes: letters beyond Latin-1 are stored as UTF-8 and
// cut between letters, the game's Latin-1 takes a byte a letter.
TEST_F(UnitDialogsTest, ATypedUniqueNameFitsItsBytesWithoutHalfALetter) {
  struct Case {
    QString letter;
    int typed;
    std::string stored;  // the letter's bytes
    int kept;
  };
  // Ж takes two UTF-8 bytes, so 200 typed fit 127 whole letters (254 bytes): the 128th would need
  // bytes 255 and 256 and is dropped rather than split. é takes one Latin-1 byte, so 300 typed
  // keep 255.
  const Case cases[] = {{QString::fromUtf8(u8"Ж"), 200, "\xD0\x96", 127},
                        {QString::fromUtf8(u8"é"), 300, "\xE9", 255}};
  for (const Case& c : cases) {
    PlacedUnit unit = Runner();
    CUnitPropertiesDlg dialog(unit, nullptr, &m_document);
    m_user.PlayInDialog(IDD_UNIT_PROPERTIES, [&](CDialog& shown) {
      TypeLetters(shown, IDC_UNIQUE_NAME, c.letter.repeated(c.typed));
    });
    m_user.ClickInDialog(IDD_UNIT_PROPERTIES, IDOK);
    dialog.DoModal();
    std::string expected;
    for (int i = 0; i < c.kept; ++i) expected += c.stored;
    EXPECT_EQ(FieldText(unit.uniqueName), expected) << c.letter.toStdString();
  }
}

// Health is not shown here, so the 70 passed in survives. Typed 1500 is kept past the unit
// dialog's range of 1000. Two up clicks take veteran from 0 to 2, and Cancel keeps every change.
TEST_F(UnitDialogsTest, TheDefaultUnitDialogEditsArmorWeaponAndVeteranOnly) {
  UnitDefaults defaults;
  defaults.health = 70;
  CDefaultUnitPropertiesDlg dialog("Runner", defaults, &m_document);
  m_user.PlayInDialog(IDD_DEFAULT_UNIT_PROPERTIES, [](CDialog& shown) {
    EXPECT_EQ(shown.GetDlgItemText(IDC_UNIT_TYPE), "Runner");
    EXPECT_EQ(shown.GetDlgItemText(IDC_ARMOR), "100");
    EXPECT_EQ(shown.GetDlgItemText(IDC_VETERAN), "0");
    EXPECT_EQ(shown.GetDlgItem(IDC_HEALTH), nullptr);
    Type(shown, IDC_ARMOR, "80");
    Type(shown, IDC_WEAPON, "1500");
    ClickArrow(shown, IDC_VETERAN_SPIN, true);
    ClickArrow(shown, IDC_VETERAN_SPIN, true);
  });
  m_user.ClickInDialog(IDD_DEFAULT_UNIT_PROPERTIES, IDCANCEL);
  dialog.DoModal();
  EXPECT_EQ(defaults, (UnitDefaults{70, 80, 1500, 2}));
  EXPECT_TRUE(m_document.IsModified());
}

TEST_F(UnitDialogsTest, TriggerNamesAreUniqueWithoutRegardToCaseAndFitALocationKey) {
  // "Base" and "Ford" already exist, so BASE and base clash case-blind. "Base" typed as BASE is
  // its own name and passes. 63 L's fit a location key, and the 64th brings the length message.
  theScenarioScript.AddTrigger("Base", 0, 0, 2, 2);
  theScenarioScript.AddTrigger("Ford", 4, 4, 6, 6);
  const std::string longest(63, 'L');
  struct Case {
    const char* own;  // the trigger's name when the dialog opens
    std::string typed;
    const char* refusal;  // nullptr: accepted
  };
  const std::vector<Case> cases{
      {"", "Hill", nullptr},
      {"", "BASE", "There is already a trigger named \"BASE\"."},
      {"Ford", "base", "There is already a trigger named \"base\"."},
      {"Base", "BASE", nullptr},  // its own name in other letters
      {"", longest, nullptr},
      {"", longest + "L", "A trigger name can be at most 63 characters long."},
  };
  for (const Case& c : cases) {
    CTriggerPropertiesDlg dialog(c.own, &m_document);
    m_document.SetModifiedFlag(FALSE);
    bool stayedOpen = false;
    m_user.PlayInDialog(IDD_TRIGGER_PROPERTIES, [&](CDialog& shown) {
      EXPECT_EQ(shown.GetDlgItemText(IDC_TRIGGER_NAME), c.own);
      Type(shown, IDC_TRIGGER_NAME, c.typed);
      shown.ClickButton(IDOK);
      // The dialog is still open after OK only when OnOK returned without ending it, that is, on a
      // refusal. The queued Cancel then closes it.
      stayedOpen = !shown.IsEnded();
    });
    m_user.ClickInDialog(IDD_TRIGGER_PROPERTIES, IDCANCEL);
    // The count is taken first, so only this case's messages are compared.
    const size_t messages = m_user.m_messageBoxes.count();
    const intptr_t result = dialog.DoModal();
    char name[CTriggerPropertiesDlg::kNameSize];
    dialog.GetName(name);
    EXPECT_EQ(stayedOpen, c.refusal != nullptr) << c.typed;
    EXPECT_EQ(result, c.refusal ? IDCANCEL : IDOK) << c.typed;
    EXPECT_EQ(name, c.refusal ? std::string(c.own) : c.typed);
    // A refused name leaves the starting name in the dialog and the document unmodified. An
    // accepted one replaces the name and marks the document.
    EXPECT_EQ(m_document.IsModified(), c.refusal == nullptr) << c.typed;
    ASSERT_EQ(m_user.m_messageBoxes.count() - messages, c.refusal ? 1u : 0u) << c.typed;
    if (c.refusal) {
      EXPECT_EQ(m_user.m_messageBoxes.shown().back().text, c.refusal);
    }
  }
}

// OK on a name left as it was keeps its bytes, whichever encoding they are in: a
// UTF-8 name whose letters all have Latin-1 bytes, and a Latin-1 one whose bytes are
// valid UTF-8, must not turn into another name.
TEST_F(UnitDialogsTest, ATriggerNameLeftAsItWasKeepsItsBytes) {
  // The literal is split so that the hex escape before "1" ends there; written as one piece, \xBA1
  // would be read as a single escape.
  for (const std::string own : {"W\xC3\xBCste", "W\xFCste",
                                "N\xC2\xBA"
                                "1"}) {
    // The kept trigger is the only one, and OK on the unchanged text returns at RefusalOf's exact
    // own-name check, so no message is shown.
    theScenarioScript.Clear();
    theScenarioScript.AddTrigger(own, 0, 0, 2, 2);
    CTriggerPropertiesDlg dialog(own.c_str(), &m_document);
    m_user.ClickInDialog(IDD_TRIGGER_PROPERTIES, IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK) << own;
    char name[CTriggerPropertiesDlg::kNameSize];
    dialog.GetName(name);
    EXPECT_EQ(FieldText(name), own);
  }
  EXPECT_EQ(m_user.m_messageBoxes.count(), 0u);
}

TEST_F(UnitDialogsTest, UseOnlyWithUseAllUnitsTickedLeavesEveryFlagAsItWas) {
  const UseOnlyEntry entries[] = {{"armrunner", 1}, {"armdepot", 0}};
  m_map.map->AddUseOnlyEntries(entries);
  // Adding entries leaves Use All Units ticked, which is the state this test needs.
  ASSERT_TRUE(m_map.map->UseAllUnits());
  CUseOnlyDlg dialog(*m_map.map, &m_map.gameData, &m_document);
  m_user.PlayInDialog(IDD_USE_ONLY, [&](CDialog& shown) {
    EXPECT_EQ(Lines(shown),
              (std::vector<std::pair<std::string, int>>{{"Tanks Runner", 1}, {"Bases Depot", 0}}));
    EXPECT_EQ(shown.IsDlgButtonChecked(IDC_USE_ALL_UNITS), 1u);
    // With Use All Units ticked the list is disabled. The mark set on its widget below is not
    // written on OK, so both flags stay 1 and 0, while OK still marks the document.
    EXPECT_FALSE(shown.GetDlgItem(IDC_USE_ONLY_LIST)->GetWidget()->isEnabled());
    Mark(shown, 0, false);
  });
  m_user.ClickInDialog(IDD_USE_ONLY, IDOK);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(m_map.map->UseOnly()[0].allowed, 1);
  EXPECT_EQ(m_map.map->UseOnly()[1].allowed, 0);
  EXPECT_TRUE(m_map.map->UseAllUnits());
  EXPECT_TRUE(m_document.IsModified());
}

TEST_F(UnitDialogsTest, UseOnlyWritesEachMarkToItsOwnEntry) {
  // Two entries of one name, and one whose shown name is cut to a key's 63
  // characters: only their places in the list tell them apart.
  const std::string longName(100, 'q');
  // The third entry starts empty and receives the 100-letter name. The list shows it cut to 63
  // characters, and ARMRUNNER is shown under the catalogue's "Tanks Runner" like armrunner.
  UseOnlyEntry entries[] = {{"armrunner", 1}, {"ARMRUNNER", 1}, {}, {"armscout", 1}};
  CopyField(entries[2].unitName, longName);
  m_map.map->AddUseOnlyEntries(entries);
  CUseOnlyDlg dialog(*m_map.map, &m_map.gameData, &m_document);
  m_user.PlayInDialog(IDD_USE_ONLY, [&](CDialog& shown) {
    // Use All Units takes effect when clicked.
    qobject_cast<QAbstractButton*>(shown.GetDlgItem(IDC_USE_ALL_UNITS)->GetWidget())->click();
    EXPECT_FALSE(m_map.map->UseAllUnits());
    EXPECT_TRUE(shown.GetDlgItem(IDC_USE_ONLY_LIST)->GetWidget()->isEnabled());
    EXPECT_EQ(Lines(shown)[1].first, "Tanks Runner");
    EXPECT_EQ(Lines(shown)[2].first, longName.substr(0, 63));
    Mark(shown, 1, false);
    Mark(shown, 2, false);
  });
  m_user.ClickInDialog(IDD_USE_ONLY, IDOK);
  dialog.DoModal();
  std::vector<int> allowed;
  for (const UseOnlyEntry& entry : m_map.map->UseOnly()) allowed.push_back(entry.allowed);
  // Rows 1 and 2 were unmarked, so the second and third entries become 0 while the first and
  // fourth stay 1.
  EXPECT_EQ(allowed, (std::vector<int>{1, 0, 0, 1}));

  // The package's use-only list now names only the allowed units.
  ASSERT_TRUE(m_map.map->WriteUseOnly("useonly.tdf"));
  // Only allowed entries are written, in list order, each as a bracketed name with empty braces
  // and a CRLF line end.
  EXPECT_EQ(testsupport::readText(m_map.app.folder / "useonly.tdf"),
            "[armrunner]\t{}\r\n[armscout]\t{}\r\n");
}

// The click writes the map at once, so Cancel cannot undo it and the document is marked. The mark,
// written only on OK, is lost.
TEST_F(UnitDialogsTest, UseAllUnitsClickedStaysWhenTheDialogIsEscaped) {
  const UseOnlyEntry entries[] = {{"armrunner", 1}};
  m_map.map->AddUseOnlyEntries(entries);
  CUseOnlyDlg dialog(*m_map.map, &m_map.gameData, &m_document);
  m_user.PlayInDialog(IDD_USE_ONLY, [&](CDialog& shown) {
    qobject_cast<QAbstractButton*>(shown.GetDlgItem(IDC_USE_ALL_UNITS)->GetWidget())->click();
    Mark(shown, 0, false);
  });
  m_user.ClickInDialog(IDD_USE_ONLY, IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(m_map.map->UseAllUnits());
  EXPECT_EQ(m_map.map->UseOnly()[0].allowed, 1) << "marks are written on OK only";
  EXPECT_TRUE(m_document.IsModified());
}

}  // namespace
