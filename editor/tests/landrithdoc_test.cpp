// The document's commands on a started map view: the menu's routing and check marks,
// new, open and save with their prompts and failures, played through the modal hook.
#include "editor/landrithdoc.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/tests/landrithframetest.h"
#include "editor/tests/startedviewtest.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/textfield.h"
#include "platform/afx/cmdtarget.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QWidget>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorld = "Greenworld";

std::string OtaOfWorld(const std::string& world) {
  return "[GlobalHeader]\n{\nzorvane=" + world + ";\n}\n";
}

void Type(CDialog& dialog, UINT id, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)->GetWidget());
  ASSERT_NE(nullptr, edit);
  edit->setText(QString::fromLatin1(text.c_str()));
  emit edit->textEdited(edit->text());
}

class LandrithDocTest : public StartedViewTest {
 protected:
  void SetUp() override {
    StartedViewTest::SetUp();
    fs::create_directories(m_game.folder / "sections" / kWorld);
    StartView(kWorld);
    ASSERT_NE(nullptr, m_view->GetMap());
  }

  MapData& Map() { return *m_view->GetMap(); }

  // A package packed by hand from files named as inside it ("zmap/duel.ota").
  std::string MakePackage(const std::string& name,
                          const std::map<std::string, std::string>& files) {
    const fs::path tree = m_game.folder / (name + ".tree");
    for (const auto& [member, content] : files) {
      fs::create_directories((tree / member).parent_path());
      testsupport::writeText(tree / member, content);
    }
    const std::string archive = (m_game.folder / name).string();
    EXPECT_EQ(1,
              QovaFileSystem::Pack(tree.string().c_str(), archive.c_str(), nullptr, 2, 0, nullptr));
    fs::remove_all(tree);
    return archive;
  }

  // A package of the map as it is now, saved through the document.
  std::string SaveMap(const std::string& name) {
    const std::string path = (m_game.folder / "Maps" / name).string();
    fs::create_directories(m_game.folder / "Maps");
    EXPECT_TRUE(m_doc.OnSaveDocument(path.c_str()));
    return path;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const os::MessageBoxRequest& box : m_user.m_messageBoxes.shown())
      texts.push_back(box.caption + ": " + box.text);
    return texts;
  }

  BOOL Run(UINT id) { return m_doc.OnCmdMsg(id, CN_COMMAND, nullptr); }
  int Checked(UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(&m_doc, TRUE);
    EXPECT_TRUE(ui.m_bEnabled) << id;
    return ui.m_nCheck;
  }

  testsupport::ScriptedUser& m_user = *m_session.m_user;
  CLandrithDoc m_doc;
};

TEST(ZoomSteps, InAndOutWalkTheFiveLevelsAndStopAtTheEnds) {
  struct Case {
    float from, in, out;
  };
  const Case cases[] = {{0.125f, 0.25f, 0.125f},
                        {0.25f, 0.5f, 0.125f},
                        {0.5f, 0.75f, 0.25f},
                        {0.75f, 1.0f, 0.5f},
                        {1.0f, 1.0f, 0.75f}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.in, CLandrithDoc::ZoomedIn(c.from)) << c.from;
    EXPECT_EQ(c.out, CLandrithDoc::ZoomedOut(c.from)) << c.from;
  }
}

TEST_F(LandrithDocTest, EveryMenuCommandOfTheDocumentIsRoutedAndEnabled) {
  for (UINT id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_EDIT_LANDLASSO, ID_EDIT_CLEARAREA,
                  ID_VIEW_TRIGGERS, ID_VIEW_GRID, ID_SCENARIO_PROPERTIES, ID_SCENARIO_USEONLY,
                  ID_MAP_CHECK, ID_SCENARIO_RESIZE, ID_SCENARIO_SCRIPTING, ID_ZOOM_IN, ID_ZOOM_OUT,
                  ID_ZOOM_100, ID_ZOOM_75, ID_ZOOM_50, ID_ZOOM_25, ID_ZOOM_12}) {
    EXPECT_TRUE(m_doc.OnCmdMsg(id, CN_PROBE, nullptr)) << id;
    Checked(id);
  }
  // Copy, cut, paste and undo have keys but no handler: the keys do nothing.
  for (UINT id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO})
    EXPECT_FALSE(m_doc.OnCmdMsg(id, CN_PROBE, nullptr)) << id;
}

TEST_F(LandrithDocTest, ZoomCommandsSetTheFactorAndCheckTheirLevelOnly) {
  const std::map<UINT, float> levels{{ID_ZOOM_100, 1.0f},
                                     {ID_ZOOM_75, 0.75f},
                                     {ID_ZOOM_50, 0.5f},
                                     {ID_ZOOM_25, 0.25f},
                                     {ID_ZOOM_12, 0.125f}};
  for (const auto& [id, factor] : levels) {
    EXPECT_TRUE(Run(id));
    EXPECT_EQ(factor, Map().Zoom());
    for (const auto& [other, unused] : levels) EXPECT_EQ(other == id ? 1 : 0, Checked(other));
  }
  Run(ID_ZOOM_IN);
  EXPECT_EQ(0.25f, Map().Zoom());
  Run(ID_ZOOM_100);
  Run(ID_ZOOM_IN);
  EXPECT_EQ(1.0f, Map().Zoom());
  Run(ID_ZOOM_OUT);
  EXPECT_EQ(0.75f, Map().Zoom());
}

TEST_F(LandrithDocTest, TriggersAndGridToggleTheViewAndShowTheirState) {
  EXPECT_EQ(1, Checked(ID_VIEW_TRIGGERS));
  EXPECT_EQ(0, Checked(ID_VIEW_GRID));
  Run(ID_VIEW_TRIGGERS);
  Run(ID_VIEW_GRID);
  EXPECT_FALSE(m_view->TriggersShown());
  EXPECT_TRUE(m_view->GridShown());
  EXPECT_EQ(0, Checked(ID_VIEW_TRIGGERS));
  EXPECT_EQ(1, Checked(ID_VIEW_GRID));
}

TEST_F(LandrithDocTest, SaveOfAnUntitledMapOffersTheMapsFolderThenAsksForAName) {
  const fs::path maps = m_game.folder / "Maps";
  m_doc.SetModifiedFlag();
  m_user.m_messageBoxes.script(IDYES);
  m_user.ChooseFile((maps / "duel.zmp").string());
  EXPECT_TRUE(m_doc.OnFileSave());
  ASSERT_EQ(1u, Messages().size());
  EXPECT_EQ("Landrith: The directory '" + maps.string() +
                "' does not exist.  All user created maps must be placed in this directory to "
                "work properly.  Should I create it for you?",
            Messages()[0]);
  EXPECT_TRUE(fs::is_regular_file(maps / "duel.zmp"));
  EXPECT_EQ((maps / "duel.zmp").string(), m_doc.GetPathName());
  EXPECT_EQ("duel.zmp", m_doc.GetTitle());
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, CancelInTheMapsFolderQuestionEndsSaveAndSaveAs) {
  m_doc.SetModifiedFlag();
  for (UINT id : {ID_FILE_SAVE, ID_FILE_SAVE_AS}) {
    m_user.m_messageBoxes.script(IDCANCEL);
    Run(id);
  }
  EXPECT_EQ(2u, Messages().size());
  EXPECT_TRUE(m_user.m_fileDialogTitles.empty());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, AFailedSaveKeepsTheMapModifiedAndStopsTheSavePrompt) {
  fs::create_directories(m_game.folder / "Maps");
  // A package path the map cannot be saved to: the save fails after its message.
  m_doc.SetPathName((m_game.folder / "Maps" / "duel.map").string().c_str(), FALSE);
  m_doc.SetModifiedFlag();
  EXPECT_FALSE(m_doc.OnFileSave());
  m_user.m_messageBoxes.script(IDYES);
  EXPECT_FALSE(m_doc.SaveModified());
  EXPECT_TRUE(m_doc.IsModified());
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(5u, messages.size());
  EXPECT_EQ("Error: Cannot save file with non ZMP extension!", messages[0]);
  EXPECT_EQ("Error: Map Save Failed!", messages[1]);
  EXPECT_EQ("Landrith: Save changes to duel.map?", messages[2]);
  EXPECT_EQ("Error: Map Save Failed!", messages[4]);
}

TEST_F(LandrithDocTest, YesInTheSavePromptThenCancellingTheSaveDialogKeepsTheProgramOpen) {
  fs::create_directories(m_game.folder / "Maps");
  m_doc.SetModifiedFlag();
  m_user.m_messageBoxes.script(IDYES);
  m_user.ChooseFile("");
  EXPECT_FALSE(m_doc.SaveModified());
  EXPECT_EQ(1u, m_user.m_fileDialogTitles.size());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, OpenLoadsAPackageWithoutASavePromptAndResetsZoomAndSize) {
  ASSERT_TRUE(Map().New(96, 64));
  CopyField(Map().Mission().name, "Duel");
  const std::string path = SaveMap("duel.zmp");
  ASSERT_TRUE(Map().New(32, 32));
  Map().SetZoom(1.0f);
  m_doc.SetModifiedFlag();

  m_user.ChooseFile(path);
  EXPECT_TRUE(Run(ID_FILE_OPEN));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(96, Map().Width());
  EXPECT_EQ(64, Map().Height());
  EXPECT_STREQ("Duel", Map().Mission().name);
  EXPECT_EQ(0.5f, Map().Zoom());
  EXPECT_EQ(3, m_view->m_nWidthUnits);
  EXPECT_EQ(2, m_view->m_nHeightUnits);
  EXPECT_EQ(path, m_doc.GetPathName());
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, APackageOfAnotherWorldIsRefusedAndTheMapAndDocumentStay) {
  struct Case {
    std::map<std::string, std::string> files;
    std::vector<std::string> messages;
  };
  const std::string mismatch =
      "World Mismatch: This map is not compatible with the current world type of Greenworld.  "
      "Reload Landrith if you wish to open this map.";
  const std::vector<Case> cases{
      // The world name compares with regard to case.
      {{{"zmap/duel.ota", OtaOfWorld("greenworld")}, {"zmap/duel.tnt", "x"}}, {mismatch}},
      {{{"zmap/duel.ota", OtaOfWorld("Desert")}}, {mismatch}},
      {{{"zmap/duel.tnt", "x"}}, {"Error: This map has no OTA file!", mismatch}},
  };
  ASSERT_TRUE(Map().New(64, 32));
  m_doc.SetPathName((m_game.folder / "mine.zmp").string().c_str(), FALSE);
  m_doc.SetModifiedFlag();
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = MakePackage("other" + std::to_string(i) + ".zmp", cases[i].files);
    testsupport::ScopedMessageBoxes boxes;
    EXPECT_FALSE(m_doc.OnOpenDocument(path.c_str()));
    std::vector<std::string> shown;
    for (const os::MessageBoxRequest& box : boxes.shown())
      shown.push_back(box.caption + ": " + box.text);
    EXPECT_EQ(cases[i].messages, shown) << i;
    EXPECT_EQ(64, Map().Width());
    EXPECT_EQ("mine.zmp", m_doc.GetTitle());
    EXPECT_TRUE(m_doc.IsModified());
  }
}

TEST_F(LandrithDocTest, TheWorldIsReadFromThePackageOpenedNotFromAnotherOfTheSameName) {
  const std::string decoy =
      MakePackage("decoy.zmp", {{"zmap/duel.ota", OtaOfWorld(kWorld)}, {"zmap/duel.tnt", "x"}});
  ASSERT_NE(nullptr, QovaFileSystem::Mount(decoy.c_str(), true));
  const std::string path = MakePackage("duel.zmp", {{"zmap/duel.ota", OtaOfWorld("Desert")}});
  EXPECT_FALSE(m_doc.CheckWorld(path.c_str()));
}

TEST_F(LandrithDocTest, APackageThatCannotLoadIsRefusedBeforeTheMapIsTouched) {
  ASSERT_TRUE(Map().New(64, 32));
  Map().Units().emplace_back();
  m_doc.SetModifiedFlag();
  const std::string path = MakePackage(
      "broken.zmp", {{"zmap/broken.ota", OtaOfWorld(kWorld)}, {"zmap/broken.tnt", "damaged"}});
  m_user.ChooseFile(path);
  Run(ID_FILE_OPEN);
  EXPECT_EQ(std::vector<std::string>{"Error: Map Load Failed!"}, Messages());
  EXPECT_EQ(64, Map().Width());
  EXPECT_EQ(1u, Map().Units().size());
  EXPECT_EQ("", m_doc.GetPathName());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, OpenWhileModelsAreDrawnElsewhereIsRefusedWhenTheWaitRunsOut) {
  ASSERT_TRUE(Map().New(64, 32));
  const std::string path = SaveMap("duel.zmp");
  ASSERT_TRUE(Map().New(32, 32));
  m_doc.m_nModelMutexWaitMs = 10;
  bool held = false;
  std::thread worker;
  std::mutex gate;
  std::condition_variable changed;
  bool release = false;
  worker = std::thread([&] {
    m_view->ModelMutex().lock();
    {
      std::unique_lock lock(gate);
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }
    m_view->ModelMutex().unlock();
  });
  {
    std::unique_lock lock(gate);
    changed.wait(lock, [&] { return held; });
  }
  EXPECT_FALSE(m_doc.OnOpenDocument(path.c_str()));
  {
    std::lock_guard lock(gate);
    release = true;
  }
  changed.notify_all();
  worker.join();
  ASSERT_EQ(1u, Messages().size());
  EXPECT_EQ("Error: Map Load Failed!  The editor is busy drawing models; try again in a moment.",
            Messages()[0]);
  EXPECT_EQ(32, Map().Width());
  EXPECT_TRUE(m_doc.OnOpenDocument(path.c_str()));
  EXPECT_EQ(64, Map().Width());
}

TEST_F(LandrithDocTest, NewAsksForTheSizeAndCancelKeepsTheMap) {
  ASSERT_TRUE(Map().New(64, 32));
  Map().SetZoom(1.0f);
  EXPECT_TRUE(m_doc.OnNewDocument());
  EXPECT_EQ(64, Map().Width());
  EXPECT_EQ(1.0f, Map().Zoom());

  m_user.PlayInDialog(IDD_SCENARIO, [](CDialog& dialog) {
    EXPECT_FALSE(dialog.GetDlgItem(IDC_LOAD)->GetWidget()->isEnabled());
    Type(dialog, IDC_WIDTH, "3");
    Type(dialog, IDC_HEIGHT, "4");
  });
  m_user.ClickInDialog(IDD_SCENARIO, IDOK);
  EXPECT_TRUE(m_doc.OnNewDocument());
  EXPECT_EQ(96, Map().Width());
  EXPECT_EQ(128, Map().Height());
  EXPECT_EQ(0.5f, Map().Zoom());
  EXPECT_EQ(3, m_view->m_nWidthUnits);
  EXPECT_EQ(4, m_view->m_nHeightUnits);
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, ResizeTakesTheDialogsSizeAndCancelKeepsTheCurrentOne) {
  std::vector<std::string> shownWidths;
  const auto typeWidth = [&](const std::string& width) {
    m_user.PlayInDialog(IDD_RESIZE, [&shownWidths, width](CDialog& dialog) {
      shownWidths.push_back(dialog.GetDlgItemText(IDC_WIDTH));
      Type(dialog, IDC_WIDTH, width);
    });
  };
  typeWidth("3");
  m_user.ClickInDialog(IDD_RESIZE, IDOK);
  Run(ID_SCENARIO_RESIZE);
  EXPECT_EQ(96, Map().Width());
  EXPECT_EQ(64, Map().Height());
  EXPECT_EQ(3, m_view->m_nWidthUnits);

  typeWidth("5");
  m_user.ClickInDialog(IDD_RESIZE, IDCANCEL);
  Run(ID_SCENARIO_RESIZE);
  EXPECT_EQ(96, Map().Width());
  EXPECT_EQ((std::vector<std::string>{"2", "3"}), shownWidths);
}

TEST_F(LandrithDocTest, CheckMapWarnsOncePerRestrictedEntryThatIsPlaced) {
  UseOnlyEntry entries[3];
  const char* names[] = {"armtank", "corak", "armlab"};
  for (int i = 0; i < 3; ++i) CopyField(entries[i].unitName, names[i]);
  Map().AddUseOnlyEntries(entries);
  Map().SetUseAllUnits(false);
  for (const char* name : names) Map().SetUseOnlyAllowed(name, false);
  for (const char* placed : {"ARMTANK", "corak", "corak"}) {
    PlacedUnit unit;
    CopyField(unit.unitName, placed);
    Map().Units().push_back(unit);
  }
  Run(ID_MAP_CHECK);
  const std::vector<std::string> expected{
      "Warning: There are armtank's placed on this map, but they have been restricted.  They "
      "will not show up in the game.",
      "Warning: There are corak's placed on this map, but they have been restricted.  They "
      "will not show up in the game."};
  EXPECT_EQ(expected, Messages());
}

// What the user meets on the demo game data: a package opened at start, saved under
// another name and opened again.
class DemoPackageTest : public LandrithFrameTest {
 protected:
  void SetUp() override { m_dataFolder = LANDRITH_TEST_DEMODATA; }

  struct Snapshot {
    std::string cells;  // the packed records' bytes
    std::vector<std::tuple<uint32_t, int, int>> tiles;
    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> units;
    std::string mission;
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot Take(const MapData& map) {
    Snapshot s;
    s.cells.assign(reinterpret_cast<const char*>(map.Cells().data()), map.Cells().size_bytes());
    for (const MapTile& tile : map.Tiles())
      s.tiles.emplace_back(tile.jpegId, tile.column, tile.row);
    for (const PlacedUnit& unit : map.Units())
      s.units.emplace_back(unit.unitName, unit.x, unit.z, unit.player);
    s.mission = map.Mission().name;
    return s;
  }

  testsupport::TempFolder m_out;
};

TEST_F(DemoPackageTest, APackageSavedUnderAnotherNameOpensAgainAsItWas) {
  const demodata::DemoSet set = demodata::MakeDemoSet(demodata::DemoSize::Small);
  const demodata::MapPackageSpec* demo = nullptr;
  for (const demodata::MapPackageSpec& package : set.packages) {
    if (package.outcome == demodata::PackageOutcome::Loads && !package.units.empty())
      demo = &package;
  }
  ASSERT_NE(nullptr, demo);
  m_commandLinePath =
      std::string(LANDRITH_TEST_DEMODATA) + "/" + demodata::kMapsFolder + "/" + demo->file;
  Start();
  CDocument* doc = g_pLandrithView->GetDocument();
  MapData& map = *g_pLandrithView->GetMap();
  const Snapshot opened = Take(map);
  ASSERT_EQ(demo->units.size(), opened.units.size());

  const std::string copy = m_out / "copy.zmp";
  m_user->ChooseFile(copy);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE_AS));
  EXPECT_EQ(copy, doc->GetPathName());
  ASSERT_TRUE(map.New(64, 64));
  m_user->ChooseFile(copy);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_OPEN));
  EXPECT_EQ(0u, m_user->m_messageBoxes.count());
  EXPECT_TRUE(opened == Take(map));
  EXPECT_EQ(0.5f, map.Zoom());
  EXPECT_EQ(demo->widthUnits, g_pLandrithView->m_nWidthUnits);
}

}  // namespace
