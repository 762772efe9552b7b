// The Scenario, Resize and Scenario Properties dialogs, played through the modal
// hook over worlds and map packages in the test's scratch folder.
#include "editor/landrithapp.h"
#include "editor/resizedlg.h"
#include "editor/resource.h"
#include "editor/scenariodlg.h"
#include "editor/scenariopropertiesdlg.h"
#include "editor/tests/dialogtyping.h"
#include "gamefs/heapblock.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/maprecords.h"
#include "mapmodel/textfield.h"
#include "platform/afx/document.h"
#include "testsupport/files.h"
#include "testsupport/keyboard.h"
#include "testsupport/qtsession.h"
#include "testsupport/scratchapp.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/demowriter.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using dialogtest::Type;
using dialogtest::TypeLetters;

QComboBox* Worlds(CDialog& dialog) {
  // qobject_cast yields null if the control's widget is not a QComboBox.
  return qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_WORLD_TYPE)->GetWidget());
}

// Members are built in declaration order. m_session takes the address of m_app, so it must come
// after m_app. m_user refers to the session's scripted user, so it must come after m_session.
class MapDialogsTest : public ::testing::Test {
 protected:
  // Registers the resources and names the application, the messages' caption.
  void SetUp() override { ASSERT_TRUE(m_app.InitApplication()); }
  // create_directories also makes the sections folder and accepts folders that already exist.
  void MakeWorlds(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      std::filesystem::create_directories(m_game.folder / "sections" / name);
  }

  testsupport::ScratchApp m_game;
  CLandrithApp m_app;
  testsupport::QtSession m_session{&m_app};
  testsupport::ScriptedUser& m_user = *m_session.m_user;
};

TEST_F(MapDialogsTest, TheStartUpFormListsFoldersAndSelectsTheFirstWorldBeginningWithA) {
  struct Case {
    std::vector<std::string> worlds;
    std::string selected;
  };
  // The file system lists names in lower case.
  const std::vector<Case> cases{{{"Greenworld", "Archipelago", "arctic"}, "archipelago"},
                                {{"Greenworld", "Tundra"}, ""}};
  // The sections folder is wiped for each case so no world carries over. all.txt is a plain file,
  // which must not be listed.
  for (const Case& c : cases) {
    std::filesystem::remove_all(m_game.folder / "sections");
    MakeWorlds(c.worlds);
    testsupport::writeText(m_game.folder / "sections" / "all.txt", "not a world");
    // true selects the start-up form, whose Cancel reads Quit and whose width and height default
    // to 2.
    CScenarioDlg dialog(true);
    std::vector<std::string> listed;
    // The callback runs while the dialog is up; the queued OK then ends it.
    m_user.PlayInDialog(IDD_SCENARIO, [&](CDialog& shown) {
      for (int i = 0; i < Worlds(shown)->count(); ++i)
        listed.push_back(Worlds(shown)->itemText(i).toStdString());
      EXPECT_EQ(shown.GetDlgItemText(IDCANCEL), "Quit");
      EXPECT_EQ(shown.GetDlgItemText(IDC_WIDTH), "2");
      EXPECT_EQ(shown.GetDlgItemText(IDC_HEIGHT), "2");
    });
    m_user.ClickInDialog(IDD_SCENARIO, IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(listed.size(), c.worlds.size()) << "folders only";
    EXPECT_EQ(dialog.m_world, c.selected);
    EXPECT_EQ(dialog.m_width, 2);
    // No package was loaded, so m_loaded stays false.
    EXPECT_FALSE(dialog.m_loaded);
  }
}

TEST_F(MapDialogsTest, ChoosingAnotherWorldTakesItsName) {
  MakeWorlds({"Archipelago", "Greenworld"});
  CScenarioDlg dialog(true);
  // Index 1 is Greenworld, taken as lower case.
  m_user.PlayInDialog(IDD_SCENARIO, [](CDialog& shown) { Worlds(shown)->setCurrentIndex(1); });
  m_user.ClickInDialog(IDD_SCENARIO, IDOK);
  dialog.DoModal();
  EXPECT_EQ(dialog.m_world, "greenworld");
}

// A world is a folder named in UTF-8 on the disk; its letters each have a Latin-1
// byte too, yet only its own bytes name the folder again.
TEST_F(MapDialogsTest, AWorldNamedInUtf8IsTakenAndFoundAgainByItsOwnBytes) {
  // The folder is made with a capital letter, but the name taken is the lower-case UTF-8 bytes.
  const std::string wueste = "w\xC3\xBCste";
  MakeWorlds({"Archipelago", "W\xC3\xBCste"});
  {
    CScenarioDlg dialog(true);
    m_user.PlayInDialog(IDD_SCENARIO, [](CDialog& shown) {
      // The combo shows the folder name decoded as UTF-8, in lower case.
      EXPECT_EQ(Worlds(shown)->itemText(1), QString::fromUtf8(u8"wüste"));
      Worlds(shown)->setCurrentIndex(1);
    });
    m_user.ClickInDialog(IDD_SCENARIO, IDOK);
    dialog.DoModal();
    EXPECT_EQ(dialog.m_world, wueste);
  }
  // File > New shows the current world.
  CScenarioDlg dialog(false);
  dialog.m_world = wueste;
  m_user.PlayInDialog(IDD_SCENARIO,
                      [](CDialog& shown) { EXPECT_EQ(Worlds(shown)->currentIndex(), 1); });
  m_user.ClickInDialog(IDD_SCENARIO, IDOK);
  dialog.DoModal();
  EXPECT_EQ(dialog.m_world, wueste);
}

TEST_F(MapDialogsTest, SizesOutsideTheMapsRangeAreRefusedAndTheDialogStaysOpen) {
  MakeWorlds({"Archipelago", "Greenworld"});
  struct Case {
    std::string width, height;
    bool accepted;
    int32_t w, h;
  };
  // 3×4 and 64×1 pass, and in "12 units" the leading number is taken. Text, 0, 65 and −3 are
  // refused. So is 4294967298 (2^32 + 2), which a 32-bit cut would turn into 2, a valid width.
  const std::vector<Case> cases{{"3", "4", true, 3, 4},         {"64", "1", true, 64, 1},
                                {"12 units", "2", true, 12, 2}, {"abc", "2", false, 0, 0},
                                {"0", "2", false, 0, 0},        {"2", "65", false, 0, 0},
                                {"-3", "2", false, 0, 0},       {"4294967298", "2", false, 0, 0}};
  for (const Case& c : cases) {
    // The later form: the world is the current one and cannot change.
    CScenarioDlg dialog(false);
    // Preset in mixed case, the world still comes back as "greenworld".
    dialog.m_world = "GreenWorld";
    bool stayedOpen = false;
    m_user.PlayInDialog(IDD_SCENARIO, [&](CDialog& shown) {
      EXPECT_FALSE(shown.GetDlgItem(IDC_WORLD_TYPE)->GetWidget()->isEnabled());
      EXPECT_FALSE(shown.GetDlgItem(IDC_LOAD)->GetWidget()->isEnabled());
      Type(shown, IDC_WIDTH, c.width);
      Type(shown, IDC_HEIGHT, c.height);
      // A refused OK leaves the dialog open. The queued Cancel then closes it, giving IDCANCEL.
      shown.ClickButton(IDOK);
      stayedOpen = !shown.IsEnded();
    });
    m_user.ClickInDialog(IDD_SCENARIO, IDCANCEL);
    // The count is taken first so each case adds exactly one message if refused and none if
    // accepted.
    const size_t messages = m_user.m_messageBoxes.count();
    const intptr_t result = dialog.DoModal();
    EXPECT_EQ(dialog.m_world, "greenworld") << c.width;
    EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL) << c.width;
    EXPECT_EQ(stayedOpen, !c.accepted) << c.width;
    EXPECT_EQ(m_user.m_messageBoxes.count() - messages, c.accepted ? 0u : 1u) << c.width;
    if (c.accepted) {
      EXPECT_EQ(dialog.m_width, c.w);
      EXPECT_EQ(dialog.m_height, c.h);
    }
  }
  EXPECT_EQ(m_user.m_messageBoxes.shown().back().text,
            "The map must be from 1 to 64 units wide and high.");
}

TEST_F(MapDialogsTest, QuitInTheStartUpFormEndsTheProgramWithExitCodeZero) {
  MakeWorlds({"Archipelago"});
  // The block runs in a child process because the dialog ends the program. Only exit code 0 is
  // required.
  EXPECT_EXIT(
      {
        CScenarioDlg dialog(true);
        dialog.DoModal();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MapDialogsTest, LoadReadsThePackagesWorldOrSaysWhatIsWrongWithIt) {
  // The demo set's recipes say which package loads and which lacks its information file.
  ASSERT_TRUE(demodata::WriteDemoData(m_game.folder.string(), demodata::DemoSize::Small));
  const demodata::DemoSet set = demodata::MakeDemoSet(demodata::DemoSize::Small);
  const demodata::MapPackageRecipe* good = nullptr;
  const demodata::MapPackageRecipe* noOta = nullptr;
  for (const auto& package : set.packages) {
    // good is the first package that loads; noOta is the last one that lacks its information file.
    if (package.outcome == demodata::PackageOutcome::Loads && !good) good = &package;
    if (package.outcome == demodata::PackageOutcome::NoOta) noOta = &package;
  }
  ASSERT_TRUE(good && noOta);
  const auto path = [&](const demodata::MapPackageRecipe& p) {
    return (m_game.folder / demodata::kMapsFolder / p.file).string();
  };
  CScenarioDlg dialog(true);
  bool stayedOpen = false;
  // Files are handed to the chooser in the order Load is clicked: the broken package first, then
  // the good one.
  m_user.ChooseFile(path(*noOta));
  m_user.ChooseFile(path(*good));
  m_user.PlayInDialog(IDD_SCENARIO, [&](CDialog& shown) {
    // The first Load reports the missing file and keeps the dialog open. The second reads the good
    // package and ends the dialog with OK.
    shown.ClickButton(IDC_LOAD);
    stayedOpen = !shown.IsEnded();
    shown.ClickButton(IDC_LOAD);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(m_user.m_messageBoxes.count(), 1u);
  EXPECT_EQ(m_user.m_messageBoxes.shown()[0].text, "Cannot open " + path(*noOta) +
                                                       ": its map information file zmap\\" +
                                                       noOta->mapName + ".ota is missing.");
  EXPECT_EQ(m_user.m_messageBoxes.shown()[0].caption, "Landrith");
  EXPECT_TRUE(dialog.m_loaded);
  EXPECT_EQ(dialog.m_package, path(*good));
  EXPECT_EQ(dialog.m_world, good->world);
}

// The world a package names fills in a folder of the game data's paths.
TEST_F(MapDialogsTest, APackagesWorldMustBeOnePlainName) {
  // The terrain of a package of the demo set, under the name of the map.
  ASSERT_TRUE(demodata::WriteDemoData(m_game.folder.string(), demodata::DemoSize::Small));
  const demodata::DemoSet set = demodata::MakeDemoSet(demodata::DemoSize::Small);
  const demodata::MapPackageRecipe& demo = set.packages[0];
  const std::string demoPath = (m_game.folder / demodata::kMapsFolder / demo.file).string();
  // The demo package is mounted only to take its real terrain file for the packages built below.
  QovaBundle* demoPackage = QovaFileSystem::Mount(demoPath.c_str(), true);
  ASSERT_NE(nullptr, demoPackage);
  int32_t size = 0;
  // The loaded block is owned by HeapBytes, and size receives its byte count.
  const HeapBytes tnt(static_cast<uint8_t*>(QovaFileSystem::LoadFileFromBundle(
      demoPackage, ("zmap\\" + demo.mapName + ".tnt").c_str(), &size)));
  ASSERT_TRUE(tnt);
  const std::vector<uint8_t> terrain(tnt.get(), tnt.get() + size);
  struct Case {
    std::string world;
    bool accepted;
  };
  // Only one plain name is accepted. Parent steps, backslash paths, a slash and an empty name are
  // refused.
  const std::vector<Case> cases{
      {"Plainfield", true}, {"..", false}, {"..\\..\\up", false}, {"a/b", false}, {"", false}};
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case gets its own folder and package, so no case overwrites another.
    const std::string tree = "tree" + std::to_string(i);
    testsupport::writeBytes(m_game.folder / tree / "zmap" / "map.tnt", terrain);
    // The world is named by the zorvane entry of the GlobalHeader section.
    testsupport::writeText(m_game.folder / tree / "zmap" / "map.ota",
                           "[GlobalHeader] { zorvane=" + cases[i].world + "; }\n");
    const std::string package = (m_game.folder / (tree + ".zmp")).string();
    // Pack must return 1 for the package to exist.
    ASSERT_EQ(1, QovaFileSystem::Pack((m_game.folder / tree).c_str(), package.c_str(), nullptr, 0,
                                      0, nullptr));
    const size_t messages = m_user.m_messageBoxes.count();
    CScenarioDlg dialog(true);
    // ReadPackageWorld is called directly on the path, with no dialog shown. A refused world
    // leaves m_world empty.
    dialog.m_package = package;
    EXPECT_EQ(dialog.ReadPackageWorld(), cases[i].accepted) << cases[i].world;
    EXPECT_EQ(dialog.m_world, cases[i].accepted ? cases[i].world : "") << cases[i].world;
    if (!cases[i].accepted) {
      ASSERT_EQ(m_user.m_messageBoxes.count(), messages + 1);
      EXPECT_EQ(m_user.m_messageBoxes.shown().back().text,
                "The world type of this map is not a valid name.");
    }
  }
}

TEST_F(MapDialogsTest, ResizeShowsTheSizeAndChangesItOnlyOnOk) {
  CDocument document;
  {
    CResizeDlg dialog(4, 2, &document);
    m_user.PlayInDialog(IDD_RESIZE, [](CDialog& shown) {
      EXPECT_EQ(shown.GetDlgItemText(IDC_WIDTH), "4");
      EXPECT_EQ(shown.GetDlgItemText(IDC_HEIGHT), "2");
      Type(shown, IDC_WIDTH, "8");
      // A height of 0 is refused and the dialog stays open. A height of 3 is then typed, and the
      // queued OK closes it.
      Type(shown, IDC_HEIGHT, "0");
      shown.ClickButton(IDOK);
      EXPECT_FALSE(shown.IsEnded()) << "a zero-unit map is refused";
      Type(shown, IDC_HEIGHT, "3");
    });
    m_user.ClickInDialog(IDD_RESIZE, IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_width, 8);
    EXPECT_EQ(dialog.m_height, 3);
    // OK with a new size marks the document modified.
    EXPECT_TRUE(document.IsModified());
  }
  // The flag is cleared so that the second run shows Cancel dropping the typed 9 and leaving the
  // document untouched.
  document.SetModifiedFlag(FALSE);
  CResizeDlg dialog(4, 2, &document);
  m_user.PlayInDialog(IDD_RESIZE, [](CDialog& shown) { Type(shown, IDC_WIDTH, "9"); });
  m_user.ClickInDialog(IDD_RESIZE, IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.m_width, 4);
  EXPECT_FALSE(document.IsModified());
}

TEST_F(MapDialogsTest, PropertiesAreStoredAsTypedInTheFormTheInformationFileReadsBack) {
  MissionTexts texts;
  CopyField(texts.name, "Old name");
  CopyField(texts.briefing, "Line one\r\nLine two");
  CDocument document;
  CScenarioPropertiesDlg dialog(texts, &document);
  m_user.PlayInDialog(IDD_SCENARIO_PROPERTIES, [](CDialog& shown) {
    EXPECT_EQ(shown.GetDlgItemText(IDC_SCENARIO_NAME), "Old name");
    EXPECT_EQ(shown.GetDlgItemText(IDC_SCENARIO_BRIEFING), "Line one\r\nLine two");
    Type(shown, IDC_SCENARIO_NAME, "Fort; North=1");
    Type(shown, IDC_SCENARIO_DESCRIPTION, "Hold // the /* ford");
    Type(shown, IDC_SCENARIO_BRIEFING, "Go;\nnow=" + std::string(20000, 'x'));
  });
  // Escape: the texts typed stay.
  m_user.ClickInDialog(IDD_SCENARIO_PROPERTIES, IDCANCEL);
  dialog.DoModal();
  EXPECT_TRUE(document.IsModified());
  EXPECT_STREQ(texts.name, "Fort, North-1");
  EXPECT_STREQ(texts.description, "Hold \\/ the \\* ford");
  const std::string briefing = texts.briefing;
  // The 20000 typed letters are cut to kBriefingSize − 1 bytes, which leaves room for the
  // terminator.
  EXPECT_EQ(briefing.size(), MissionTexts::kBriefingSize - 1);
  EXPECT_EQ(briefing.substr(0, 10), "Go,\r\nnow-x");
}

// Each text shows as written; one the user leaves alone reads back as its own bytes
// (Latin-1 whose bytes are valid UTF-8 included), and a changed one is stored in the
// encoding it was shown in.
TEST_F(MapDialogsTest, PropertiesKeepTheBytesAndTheEncodingOfWhatTheyShow) {
  MissionTexts texts;
  // The name's and the description's bytes form valid UTF-8. The briefing's byte E9 does not, so
  // it is shown as Latin-1.
  CopyField(texts.name,
            "N\xC2\xBA"
            "1");
  CopyField(texts.description, "W\xC3\xBCste");
  CopyField(texts.briefing,
            "D\xE9"
            "fense\r\nzone");
  CScenarioPropertiesDlg dialog(texts);
  m_user.PlayInDialog(IDD_SCENARIO_PROPERTIES, [](CDialog& shown) {
    EXPECT_EQ(shown.GetDlgItemText(IDC_SCENARIO_NAME),
              "N\xC2\xBA"
              "1");
    EXPECT_EQ(shown.GetDlgItemText(IDC_SCENARIO_DESCRIPTION), "W\xC3\xBCste");
    EXPECT_EQ(shown.GetDlgItemText(IDC_SCENARIO_BRIEFING),
              "D\xE9"
              "fense\r\nzone");
    // Once changed, the description is stored as UTF-8 and the briefing as Latin-1, matching how
    // each was shown. The name, left alone, keeps its bytes, and the typed newline becomes CR LF.
    TypeLetters(shown, IDC_SCENARIO_DESCRIPTION, QString::fromUtf8(u8"Wüste süd"));
    TypeLetters(shown, IDC_SCENARIO_BRIEFING, QString::fromUtf8(u8"Défense\nzone é"));
  });
  m_user.ClickInDialog(IDD_SCENARIO_PROPERTIES, IDOK);
  dialog.DoModal();
  EXPECT_EQ(FieldText(texts.name),
            "N\xC2\xBA"
            "1");
  EXPECT_EQ(FieldText(texts.description),
            "W\xC3\xBCste s\xC3\xBC"
            "d");
  EXPECT_EQ(FieldText(texts.briefing),
            "D\xE9"
            "fense\r\nzone \xE9");
}

// The briefing is stored whole on every key, and only what the keys changed changes:
// its line ends stay as they were, CR LF as the game's files have them or a lone CR or
// LF, and a line break typed is stored as CR LF.
TEST_F(MapDialogsTest, TheBriefingKeepsTheLineEndsTheUserLeavesAndStoresTypedOnesAsCrLf) {
  struct Case {
    const char* what;
    const char* briefing;
    // In "North\rSouth\nEast", position 11 is just after "South", before the lone LF.
    int at;  // the caret, in letters; a line end is one
    std::vector<Qt::Key> keys;
    const char* stored;
  };
  const char* const crLf = "Hold the ford.\r\nGuard the bank.\r\n";
  // A letter typed and then deleted leaves the CR LF text unchanged. A Return typed after "Hold"
  // inserts CR LF.
  const Case cases[] = {
      {"a letter typed and deleted", crLf, 4, {Qt::Key_X, Qt::Key_Backspace}, crLf},
      {"a line break typed",
       crLf,
       4,
       {Qt::Key_Return},
       "Hold\r\n the ford.\r\nGuard the bank.\r\n"},
      {"a letter typed between a lone CR and a lone LF",
       "North\rSouth\nEast",
       11,
       {Qt::Key_S},
       "North\rSouths\nEast"},
  };
  for (const Case& c : cases) {
    MissionTexts texts;
    CopyField(texts.briefing, c.briefing);
    CScenarioPropertiesDlg dialog(texts);
    m_user.PlayInDialog(IDD_SCENARIO_PROPERTIES, [&](CDialog& shown) {
      auto* briefing =
          qobject_cast<QPlainTextEdit*>(shown.GetDlgItem(IDC_SCENARIO_BRIEFING)->GetWidget());
      QTextCursor caret = briefing->textCursor();
      caret.setPosition(c.at);
      briefing->setTextCursor(caret);
      briefing->setFocus();
      // Real key presses go to the focused edit with the caret placed as set above.
      for (Qt::Key key : c.keys) testsupport::pressKeyInWindow(briefing, key);
    });
    m_user.ClickInDialog(IDD_SCENARIO_PROPERTIES, IDOK);
    dialog.DoModal();
    EXPECT_EQ(FieldText(texts.briefing), c.stored) << c.what;
  }
}

// The name holds 255 bytes and the briefing 16383: letters beyond Latin-1 are stored
// as UTF-8 and cut between letters, the game's Latin-1 takes a byte a letter. The
// briefing's edit takes no more than is stored.
TEST_F(MapDialogsTest, TypedTextFitsItsFieldsBytesWithoutHalfALetter) {
  struct Case {
    const char* what;
    QString letter;
    std::string stored;  // the letter's bytes
    int typedInName, typedInBriefing;
    int nameLetters, briefingLetters;
  };
  // Ж takes two bytes. 200 typed in the name keep 255 / 2 = 127 letters (254 bytes), and 10000 in
  // the briefing keep 16383 / 2 = 8191. é takes one byte, so 255 and 16383 letters are kept.
  const Case cases[] = {
      {"Cyrillic", QString::fromUtf8(u8"Ж"), "\xD0\x96", 200, 10000, 127, 8191},
      {"Latin-1", QString::fromUtf8(u8"é"), "\xE9", 300, 20000, 255, 16383},
  };
  for (const Case& c : cases) {
    MissionTexts texts;
    CScenarioPropertiesDlg dialog(texts);
    std::string briefingShown;
    m_user.PlayInDialog(IDD_SCENARIO_PROPERTIES, [&](CDialog& shown) {
      TypeLetters(shown, IDC_SCENARIO_NAME, c.letter.repeated(c.typedInName));
      TypeLetters(shown, IDC_SCENARIO_BRIEFING, c.letter.repeated(c.typedInBriefing));
      // The edit's own text is read back to show that it holds no more than is stored.
      briefingShown = shown.GetDlgItemText(IDC_SCENARIO_BRIEFING);
    });
    m_user.ClickInDialog(IDD_SCENARIO_PROPERTIES, IDOK);
    dialog.DoModal();
    const auto repeated = [&](int count) {
      std::string text;
      for (int i = 0; i < count; ++i) text += c.stored;
      return text;
    };
    EXPECT_EQ(FieldText(texts.name), repeated(c.nameLetters)) << c.what;
    EXPECT_EQ(FieldText(texts.briefing), repeated(c.briefingLetters)) << c.what;
    EXPECT_EQ(briefingShown, repeated(c.briefingLetters)) << c.what;
  }
}

}  // namespace
