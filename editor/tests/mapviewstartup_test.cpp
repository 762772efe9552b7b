// The map view's start-up in the whole main window, against the small demo data
// set: the Scenario dialog's choice, a package that fails to load, and a folder
// without game data.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/scenariodlg.h"
#include "editor/tests/landrithframetest.h"
#include "platform/afx/document.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// The description of the small demo set is made once, on first use, and shared by every test in
// the process; the package files it names are looked for under LANDRITH_TEST_DEMODATA.
const demodata::DemoSet& DemoSet() {
  static const demodata::DemoSet set = demodata::MakeDemoSet(demodata::DemoSize::Small);
  return set;
}

// The first package in the demo set with that outcome, as a path under the maps folder. If no
// package has that outcome, the result is an empty string, which callers assert against.
std::string DemoPackage(demodata::PackageOutcome outcome) {
  for (const demodata::MapPackageRecipe& package : DemoSet().packages) {
    if (package.outcome == outcome)
      return std::string(LANDRITH_TEST_DEMODATA) + "/" + demodata::kMapsFolder + "/" + package.file;
  }
  return {};
}

// Searches the labels of every top-level window for a visible one showing the start-up wait text,
// so a box left on screen after start-up is caught.
bool InitializingBoxShown() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (const QLabel* label : window->findChildren<QLabel*>()) {
      if (label->isVisible() && label->text() == "Initializing....    Please wait") return true;
    }
  }
  return false;
}

class MapViewStartUpTest : public LandrithFrameTest {
 protected:
  // Points the game data at the small demo folder. Tests may clear or replace it before they call
  // Start.
  void SetUp() override { m_dataFolder = LANDRITH_TEST_DEMODATA; }

  CDocument* Document() const { return g_pLandrithView->GetDocument(); }
};

TEST_F(MapViewStartUpTest, TheScenarioDialogsChoiceStartsTheCatalogueDeviceAndMap) {
  std::string offered;
  // The hook plays the Scenario dialog: it records the world the dialog offers and types a size of
  // 3 by 2 units.
  m_playScenario = [&](CDialog& dialog) {
    offered = static_cast<CScenarioDlg&>(dialog).m_world;
    dialog.SetDlgItemText(IDC_WIDTH, "3");
    dialog.SetDlgItemText(IDC_HEIGHT, "2");
  };
  Start();
  ASSERT_FALSE(m_user->m_dialogs.empty());
  EXPECT_EQ(m_user->m_dialogs.front().templateId, IDD_SCENARIO);
  // A world must have been offered, or the comparisons of names below would only compare empty
  // strings.
  ASSERT_FALSE(offered.empty());
  CLandrithView& view = *g_pLandrithView;
  EXPECT_EQ(view.GetWorldName(), offered);
  EXPECT_NE(view.GetDevice(), nullptr);
  EXPECT_FALSE(InitializingBoxShown());

  const ItemCatalog& catalog = g_pItemView->Catalog();
  EXPECT_FALSE(catalog.Units().empty());
  EXPECT_FALSE(catalog.Sections().empty()) << "the world's own sections";
  // Palettes for the chosen world and for the demo set's first side are found once start-up is
  // done.
  EXPECT_NE(view.GameData().FindWorldPaletteRGBA(offered), nullptr);
  EXPECT_NE(view.GameData().FindWorldFeaturePalette(offered), nullptr);
  EXPECT_NE(view.GameData().FindSidePalette(DemoSet().sides.front().name), nullptr);

  const MapData& map = *view.GetMap();
  EXPECT_EQ(map.Width(), 3 * 32);
  EXPECT_EQ(map.Height(), 2 * 32);
  EXPECT_EQ(view.WidthUnits(), 3);
  EXPECT_EQ(view.HeightUnits(), 2);
  EXPECT_EQ(map.Zoom(), 0.5f);
  EXPECT_STREQ(map.WorldName(), offered.c_str());
  // Every unit and building may be used until the user says otherwise.
  EXPECT_EQ(map.UseOnly().size(), catalog.Units().size() + catalog.Buildings().size());
  // Each entry, one for every unit and building in the catalogue, is allowed.
  EXPECT_TRUE(std::all_of(map.UseOnly().begin(), map.UseOnly().end(),
                          [](const UseOnlyEntry& entry) { return entry.allowed == 1; }));
  // A new map has no path name.
  EXPECT_EQ(Document()->GetPathName(), "");
}

// Load... refuses a package that cannot load with its reason, and the dialog stays
// for another choice: here OK, a new map of the dialog's size.
TEST_F(MapViewStartUpTest, APackageThatFailsToLoadIsRefusedInTheDialog) {
  // The demo set's package that fails to load; the assert stops the test if the set has none.
  const std::string damaged = DemoPackage(demodata::PackageOutcome::FailsToLoad);
  ASSERT_FALSE(damaged.empty());
  bool stayedOpen = false;
  // The hook chooses the damaged file, presses Load, and notes whether the dialog is still open
  // after the refusal.
  m_playScenario = [&](CDialog& dialog) {
    m_user->ChooseFile(damaged);
    dialog.ClickButton(IDC_LOAD);
    stayedOpen = !dialog.IsEnded();
  };
  Start();
  EXPECT_TRUE(stayedOpen);
  // The message names the package's full path and the terrain file inside it that is damaged.
  EXPECT_EQ(m_user->m_messageBoxes.shown().back().text,
            "Cannot open " + damaged + ": its terrain file zmap\\damaged_terrain.tnt is damaged.");
  const MapData& map = *g_pLandrithView->GetMap();
  // After the refusal, the new map has the dialog's size of 2 x 2 units, 64 cells each way.
  EXPECT_EQ(map.Width(), 2 * 32);
  EXPECT_EQ(map.Height(), 2 * 32);
  EXPECT_EQ(g_pLandrithView->WidthUnits(), 2);
  EXPECT_EQ(Document()->GetPathName(), "") << "a save must not go over the damaged package";
}

TEST_F(MapViewStartUpTest, APackageChosenThroughLoadGivesItsWorldAndSize) {
  // Takes the first package that loads, then swaps in any later loading package that is not
  // square. The result is the last non-square one, if there is one, so a width and height given
  // the wrong way round would show.
  const demodata::MapPackageRecipe* good = nullptr;
  for (const demodata::MapPackageRecipe& package : DemoSet().packages) {
    if (package.outcome == demodata::PackageOutcome::Loads &&
        (!good || package.widthUnits != package.heightUnits))
      good = &package;
  }
  ASSERT_NE(good, nullptr);
  const std::string path =
      std::string(LANDRITH_TEST_DEMODATA) + "/" + demodata::kMapsFolder + "/" + good->file;
  m_playScenario = [&](CDialog& dialog) {
    m_user->ChooseFile(path);
    dialog.ClickButton(IDC_LOAD);
  };
  Start();
  CLandrithView& view = *g_pLandrithView;
  EXPECT_EQ(view.GetWorldName(), good->world);
  EXPECT_EQ(view.WidthUnits(), good->widthUnits);
  EXPECT_EQ(view.HeightUnits(), good->heightUnits);
  EXPECT_EQ(view.GetMap()->Width(), good->widthUnits * 32);
  // A loaded package is shown at zoom 0.5, as a new map is.
  EXPECT_EQ(view.GetMap()->Zoom(), 0.5f);
  EXPECT_NE(view.GetMap()->MinimapWidth(), 0);
  EXPECT_EQ(Document()->GetPathName(), path);
}

TEST_F(MapViewStartUpTest, APackageOnTheCommandLineGivesItsWorldWithoutTheDialog) {
  const demodata::MapPackageRecipe* good = nullptr;
  for (const demodata::MapPackageRecipe& package : DemoSet().packages) {
    if (package.outcome == demodata::PackageOutcome::Loads && !good) good = &package;
  }
  ASSERT_NE(good, nullptr);
  m_commandLinePath =
      std::string(LANDRITH_TEST_DEMODATA) + "/" + demodata::kMapsFolder + "/" + good->file;
  Start();
  // No dialog shown may be the Scenario dialog, since the command line already names the package.
  for (const auto& shown : m_user->m_dialogs) EXPECT_NE(shown.templateId, IDD_SCENARIO);
  CLandrithView& view = *g_pLandrithView;
  EXPECT_NE(view.GetDevice(), nullptr);
  EXPECT_EQ(view.GetWorldName(), good->world);
  EXPECT_EQ(view.WidthUnits(), good->widthUnits);
  EXPECT_EQ(view.HeightUnits(), good->heightUnits);
  EXPECT_FALSE(g_pItemView->Catalog().Units().empty());
  EXPECT_EQ(Document()->GetPathName(), m_commandLinePath);
}

// Start-up makes the program's folder current; a package named relative to the
// folder the user started in is still found there, and saved there.
TEST_F(MapViewStartUpTest, APackageNamedRelativeToTheStartingFolderIsFound) {
  const demodata::MapPackageRecipe* good = nullptr;
  for (const demodata::MapPackageRecipe& package : DemoSet().packages) {
    if (package.outcome == demodata::PackageOutcome::Loads && !good) good = &package;
  }
  ASSERT_NE(good, nullptr);
  const std::filesystem::path demo(LANDRITH_TEST_DEMODATA);
  // The folder that is current when Start runs is the demo folder's parent, and the path below
  // names the demo folder from there.
  testsupport::ScopedCurrentFolder startedIn(demo.parent_path());
  m_commandLinePath = (demo.filename() / demodata::kMapsFolder / good->file).string();
  Start();
  EXPECT_EQ(g_pLandrithView->GetWorldName(), good->world);
  // The document's path is the package under the demo folder, compared as paths element by
  // element.
  EXPECT_EQ(std::filesystem::path(Document()->GetPathName()),
            demo / demodata::kMapsFolder / good->file);
}

// A world folder named in UTF-8 on the disk is chosen by its letters and reaches the
// map as its own bytes, though each of its letters has a Latin-1 byte too.
TEST_F(MapViewStartUpTest, AWorldNamedInUtf8ReachesTheMapAsItsOwnBytes) {
  // The demo data folder is not used here. The test writes its own game files instead.
  m_dataFolder.clear();
  // The folder's name is in UTF-8 bytes with a capital W. The dialog lists it in lower case, as
  // the findText below and the names expected after it show.
  WriteGameFile("sections/W\xC3\xBCste/readme.txt", "a world of its own");
  m_playScenario = [](CDialog& dialog) {
    auto* worlds = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_WORLD_TYPE)->GetWidget());
    // Selects the world by its text, decoded from UTF-8 into a QString.
    worlds->setCurrentIndex(worlds->findText(QString::fromUtf8(u8"wüste")));
  };
  Start();
  // The expected bytes are the two-byte UTF-8 form of the letter, not its single Latin-1 byte.
  EXPECT_STREQ(g_pLandrithView->GetWorldName(), "w\xC3\xBCste");
  EXPECT_STREQ(g_pLandrithView->GetMap()->WorldName(), "w\xC3\xBCste");
}

TEST_F(MapViewStartUpTest, AFolderWithoutGameDataEndsTheProgramWithMinusOne) {
  // The data folder is the test's own folder, holding only a text file and no archives.
  m_dataFolder = m_data.path();
  m_data.write("readme.txt", "no archives here");
  // An exit status keeps only the low eight bits of the code, so an exit with -1 is seen as 255.
  EXPECT_EXIT(Start(), ::testing::ExitedWithCode(255), "");
}

}  // namespace
