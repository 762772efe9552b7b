// The document's commands on a started map view: the menu's routing and check marks,
// new, open and save with their prompts and failures, played through the modal hook.
#include "editor/landrithdoc.h"
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/tests/demoframetest.h"
#include "editor/tests/startedviewtest.h"
#include "gamefs/heapblock.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/textfield.h"
#include "platform/afx/cmdtarget.h"
#include "testsupport/files.h"
#include "testsupport/keyboard.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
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

// The view starts on this world; SetUp creates an empty sections folder for it, and OtaOfWorld
// names it in packages that should match.
constexpr const char* kWorld = "Greenworld";

std::string OtaOfWorld(const std::string& world) {
  // The world of a package is read from the zorvane key of [GlobalHeader], as the mismatch cases
  // below show.
  return "[GlobalHeader]\n{\nzorvane=" + world + ";\n}\n";
}

void Type(CDialog& dialog, UINT id, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)->GetWidget());
  ASSERT_NE(nullptr, edit);
  // setText alone does not emit textEdited, so the signal is emitted by hand for handlers that
  // react only to user edits.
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
    // Member names like "zmap/duel.ota" become folders under a scratch tree, which is packed into
    // the archive and then removed.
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

  // The terrain file of a map saved as it is now.
  std::string TerrainOfSavedMap() {
    const std::string path = SaveMap("terrain.zmp");
    // The package is mounted from the saved path, and the terrain member is named after the file,
    // here zmap\terrain.tnt; a failed read yields an empty string after a failed expectation.
    QovaBundle* package = QovaFileSystem::Mount(path.c_str(), true);
    int32_t size = 0;
    const HeapBytes tnt(static_cast<uint8_t*>(
        QovaFileSystem::LoadFileFromBundle(package, "zmap\\terrain.tnt", &size)));
    EXPECT_TRUE(tnt);
    return tnt ? std::string(reinterpret_cast<const char*>(tnt.get()), size_t(size)) : "";
  }

  // A package of the map as it is now, saved through the document.
  std::string SaveMap(const std::string& name) {
    const std::string path = (m_game.folder / "Maps" / name).string();
    fs::create_directories(m_game.folder / "Maps");
    // The save goes straight through OnSaveDocument, so no prompt or file dialog is involved.
    EXPECT_TRUE(m_doc.OnSaveDocument(path.c_str()));
    return path;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const os::MessageBoxRequest& box : m_user.m_messageBoxes.shown())
      texts.push_back(box.caption + ": " + box.text);
    return texts;
  }

  // Run sends the id as a command through the document's routing.
  BOOL Run(UINT id) { return m_doc.OnCmdMsg(id, CN_COMMAND, nullptr); }
  int Checked(UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    // Checked runs the update handler and returns its check mark (0 or 1), while also expecting
    // the command to be enabled.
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
    // CN_PROBE asks only whether a handler exists; Checked then runs each command's update
    // handler.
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
    // Only the level just chosen carries a check mark.
    for (const auto& [other, unused] : levels) EXPECT_EQ(other == id ? 1 : 0, Checked(other));
  }
  Run(ID_ZOOM_IN);
  // The loop's last level was 0.125, so one step in gives 0.25.
  EXPECT_EQ(0.25f, Map().Zoom());
  Run(ID_ZOOM_100);
  Run(ID_ZOOM_IN);
  // At 1.0 zooming in has nowhere further to go.
  EXPECT_EQ(1.0f, Map().Zoom());
  Run(ID_ZOOM_OUT);
  EXPECT_EQ(0.75f, Map().Zoom());
}

TEST_F(LandrithDocTest, TriggersAndGridToggleTheViewAndShowTheirState) {
  // Triggers start shown and the grid starts hidden.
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
  // Maps does not exist yet: Yes creates it, the file dialog then returns duel.zmp, and the saved
  // file's path and name become the document's.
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
    // Cancel at the folder question ends each command before any file dialog opens, so the map
    // stays modified.
    m_user.m_messageBoxes.script(IDCANCEL);
    Run(id);
  }
  EXPECT_EQ(2u, Messages().size());
  EXPECT_TRUE(m_user.m_fileDialogTitles.empty());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, AFailedSaveKeepsTheMapModifiedAndStopsTheSavePrompt) {
  fs::create_directories(m_game.folder / "Maps");
  // A package path the map cannot be saved to: the save fails after its one message.
  const std::string path = (m_game.folder / "Maps" / "duel.map").string();
  m_doc.SetPathName(path.c_str(), FALSE);
  m_doc.SetModifiedFlag();
  EXPECT_FALSE(m_doc.OnFileSave());
  m_user.m_messageBoxes.script(IDYES);
  // Yes in the save prompt retries the failing save, and SaveModified returns false, which stops
  // whatever asked; the messages are the first failure, the prompt, then the second failure.
  EXPECT_FALSE(m_doc.SaveModified());
  EXPECT_TRUE(m_doc.IsModified());
  const std::string failed =
      "Error: Map Save Failed!  Cannot save file with non ZMP extension!  " + path + ".";
  EXPECT_EQ((std::vector<std::string>{failed, "Landrith: Save changes to duel.map?", failed}),
            Messages());
}

TEST_F(LandrithDocTest, YesInTheSavePromptThenCancellingTheSaveDialogKeepsTheProgramOpen) {
  fs::create_directories(m_game.folder / "Maps");
  m_doc.SetModifiedFlag();
  m_user.m_messageBoxes.script(IDYES);
  // An empty choice is a cancelled file dialog, so the save ends and the prompt reports false.
  m_user.ChooseFile("");
  EXPECT_FALSE(m_doc.SaveModified());
  EXPECT_EQ(1u, m_user.m_fileDialogTitles.size());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, OpenLoadsAPackageAfterTheSavePromptAndResetsZoomAndSize) {
  // The saved map is 96 by 64; the map is then replaced by a modified 32 by 32 at zoom 1.0, so
  // opening must change both size and zoom.
  ASSERT_TRUE(Map().New(96, 64));
  CopyField(Map().Mission().name, "Duel");
  const std::string path = SaveMap("duel.zmp");
  ASSERT_TRUE(Map().New(32, 32));
  Map().SetZoom(1.0f);
  m_doc.SetModifiedFlag();

  const std::string title = m_doc.GetTitle();
  m_user.ChooseFile(path);
  m_user.m_messageBoxes.script(IDNO);
  EXPECT_TRUE(Run(ID_FILE_OPEN));
  EXPECT_EQ(std::vector<std::string>{"Landrith: Save changes to " + title + "?"}, Messages());
  EXPECT_EQ(96, Map().Width());
  EXPECT_EQ(64, Map().Height());
  EXPECT_STREQ("Duel", Map().Mission().name);
  // Opening resets the zoom to 0.5, and the units are 32 cells each: 96 / 32 = 3 and 64 / 32 = 2.
  EXPECT_EQ(0.5f, Map().Zoom());
  EXPECT_EQ(3, m_view->WidthUnits());
  EXPECT_EQ(2, m_view->HeightUnits());
  EXPECT_EQ(path, m_doc.GetPathName());
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, APackageOfAnotherWorldIsRefusedAndTheMapAndDocumentStay) {
  struct Case {
    std::map<std::string, std::string> files;
    std::vector<std::string> messages;
  };
  // Message for a package that names a world other than the current one.
  const auto mismatch = [](const std::string& world) {
    return "World Mismatch: This map is made for the world type " + world +
           " and is not compatible with the current world type of Greenworld.  Reload "
           "Landrith if you wish to open this map.";
  };
  // A real terrain from a saved map, so the world check is the only thing that fails.
  const std::string terrain = TerrainOfSavedMap();
  const std::vector<Case> cases{
      // The world name compares with regard to case.
      {{{"zmap/duel.ota", OtaOfWorld("greenworld")}, {"zmap/duel.tnt", terrain}},
       {mismatch("greenworld")}},
      {{{"zmap/duel.ota", OtaOfWorld("Desert")}, {"zmap/duel.tnt", terrain}}, {mismatch("Desert")}},
      {{{"zmap/duel.ota", "[GlobalHeader]\n{\n}\n"}, {"zmap/duel.tnt", terrain}},
       {"World Mismatch: This map names no world type and is not compatible with the current "
        "world type of Greenworld.  Reload Landrith if you wish to open this map."}},
  };
  ASSERT_TRUE(Map().New(64, 32));
  m_doc.SetPathName((m_game.folder / "mine.zmp").string().c_str(), FALSE);
  m_doc.SetModifiedFlag();
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = MakePackage("other" + std::to_string(i) + ".zmp", cases[i].files);
    // Boxes are collected per case, so each case expects exactly its own message.
    testsupport::ScopedMessageBoxes boxes;
    EXPECT_FALSE(m_doc.OnOpenDocument(path.c_str()));
    std::vector<std::string> shown;
    for (const os::MessageBoxRequest& box : boxes.shown())
      shown.push_back(box.caption + ": " + box.text);
    EXPECT_EQ(cases[i].messages, shown) << i;
    // After a refusal the map, the title and the modified flag are all unchanged.
    EXPECT_EQ(64, Map().Width());
    EXPECT_EQ("mine.zmp", m_doc.GetTitle());
    EXPECT_TRUE(m_doc.IsModified());
  }
}

TEST_F(LandrithDocTest, TheWorldIsReadFromThePackageOpenedNotFromAnotherOfTheSameName) {
  const std::string terrain = TerrainOfSavedMap();
  const std::string decoy =
      MakePackage("decoy.zmp", {{"zmap/duel.ota", OtaOfWorld(kWorld)}, {"zmap/duel.tnt", terrain}});
  // The decoy mounted first holds the same member names with the matching world, so a lookup by
  // member name alone would pass; CheckWorld must read the package at the path it was given.
  ASSERT_NE(nullptr, QovaFileSystem::Mount(decoy.c_str(), true));
  const std::string path = MakePackage(
      "duel.zmp", {{"zmap/duel.ota", OtaOfWorld("Desert")}, {"zmap/duel.tnt", terrain}});
  EXPECT_FALSE(m_doc.CheckWorld(path.c_str()));
  ASSERT_EQ(1u, Messages().size());
  EXPECT_NE(std::string::npos, Messages()[0].find("world type Desert")) << Messages()[0];
}

TEST_F(LandrithDocTest, APackageThatCannotLoadIsRefusedBeforeTheMapIsTouched) {
  ASSERT_TRUE(Map().New(64, 32));
  // An extra placed unit marks the map so that any change would show.
  Map().Units().emplace_back();
  m_doc.SetModifiedFlag();
  const std::string path = MakePackage(
      "broken.zmp", {{"zmap/broken.ota", OtaOfWorld(kWorld)}, {"zmap/broken.tnt", "damaged"}});
  m_user.ChooseFile(path);
  m_user.m_messageBoxes.script(IDNO);
  Run(ID_FILE_OPEN);
  // The map is untitled, so the prompt names nothing; the package is refused before the map is
  // touched, so its size, its units and its empty path stay as they were.
  EXPECT_EQ((std::vector<std::string>{
                "Landrith: Save changes to ?",
                "Error: Cannot open " + path +
                    ": its terrain file zmap\\broken.tnt is of an unknown version (0x616d6164)."}),
            Messages());
  EXPECT_EQ(64, Map().Width());
  EXPECT_EQ(1u, Map().Units().size());
  EXPECT_EQ("", m_doc.GetPathName());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, OpenWhileModelsAreDrawnElsewhereIsRefusedWhenTheWaitRunsOut) {
  ASSERT_TRUE(Map().New(64, 32));
  const std::string path = SaveMap("duel.zmp");
  ASSERT_TRUE(Map().New(32, 32));
  // A 10 ms wait for the model mutex lets the open give up quickly while the other thread holds
  // it.
  m_doc.m_modelMutexWaitMs = 10;
  bool held = false;
  std::thread worker;
  std::mutex gate;
  std::condition_variable changed;
  bool release = false;
  // The worker takes the model mutex, signals that it holds it, and keeps it until released; the
  // main thread waits for that signal so the open surely meets a held mutex.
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
  // After the release the worker unlocks and is joined, and a second open then succeeds with the
  // mutex free.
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
  // With nothing scripted for the Scenario dialog the call still returns true, but the map keeps
  // its width of 64 and zoom of 1.0.
  EXPECT_TRUE(m_doc.OnNewDocument());
  EXPECT_EQ(64, Map().Width());
  EXPECT_EQ(1.0f, Map().Zoom());

  m_user.PlayInDialog(IDD_SCENARIO, [](CDialog& dialog) {
    // In a dialog opened by New, the Load button is disabled.
    EXPECT_FALSE(dialog.GetDlgItem(IDC_LOAD)->GetWidget()->isEnabled());
    Type(dialog, IDC_WIDTH, "3");
    Type(dialog, IDC_HEIGHT, "4");
  });
  m_user.ClickInDialog(IDD_SCENARIO, IDOK);
  EXPECT_TRUE(m_doc.OnNewDocument());
  // Three by four units make a 96 by 128 map at 32 cells per unit, with the zoom reset to 0.5.
  EXPECT_EQ(96, Map().Width());
  EXPECT_EQ(128, Map().Height());
  EXPECT_EQ(0.5f, Map().Zoom());
  EXPECT_EQ(3, m_view->WidthUnits());
  EXPECT_EQ(4, m_view->HeightUnits());
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(LandrithDocTest, ResizeTakesTheDialogsSizeAndCancelKeepsTheCurrentOne) {
  std::vector<std::string> shownWidths;
  const auto typeWidth = [&](const std::string& width) {
    m_user.PlayInDialog(IDD_RESIZE, [&shownWidths, width](CDialog& dialog) {
      // The dialog shows the current width in units: "2" for the first 64-wide map, then "3" after
      // the resize to 96.
      shownWidths.push_back(dialog.GetDlgItemText(IDC_WIDTH));
      Type(dialog, IDC_WIDTH, width);
    });
  };
  typeWidth("3");
  m_user.ClickInDialog(IDD_RESIZE, IDOK);
  Run(ID_SCENARIO_RESIZE);
  EXPECT_EQ(96, Map().Width());
  // Only the width was typed, so the height stays 64.
  EXPECT_EQ(64, Map().Height());
  EXPECT_EQ(3, m_view->WidthUnits());

  typeWidth("5");
  // Cancel leaves the 96-wide map unchanged.
  m_user.ClickInDialog(IDD_RESIZE, IDCANCEL);
  Run(ID_SCENARIO_RESIZE);
  EXPECT_EQ(96, Map().Width());
  EXPECT_EQ((std::vector<std::string>{"2", "3"}), shownWidths);
}

TEST_F(LandrithDocTest, CheckMapWarnsOncePerRestrictedEntryThatIsPlaced) {
  UseOnlyEntry entries[3];
  const char* names[] = {"armtank", "corak", "armlab"};
  for (int i = 0; i < 3; ++i) CopyField(entries[i].unitName, names[i]);
  // All three entries are restricted once use-all is off and each is set not allowed.
  Map().AddUseOnlyEntries(entries);
  Map().SetUseAllUnits(false);
  for (const char* name : names) Map().SetUseOnlyAllowed(name, false);
  // ARMTANK matches armtank despite letter case, and the two corak units give a single warning;
  // armlab is restricted but not placed, so it gives none.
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

// What the user meets on the demo game data, in the whole main window: a package
// opened at start, saved under another name and opened again, edits and the save
// prompt, damaged packages.
class DemoPackageTest : public DemoFrameTest {
 protected:
  // The members of a package the program has mounted, by extension (".ota" ...).
  static std::map<std::string, std::string> Members(const std::string& path,
                                                    const std::string& mapName) {
    std::map<std::string, std::string> members;
    // Mounting the package makes its members readable; each expected extension found is stored,
    // keyed by extension.
    QovaBundle* package = QovaFileSystem::Mount(path.c_str(), true);
    EXPECT_NE(nullptr, package) << path;
    for (const char* extension : {".tnt", ".ota", ".tdf", ".lrd", ".txt"}) {
      int32_t size = 0;
      const std::string name = "zmap\\" + mapName + extension;
      const HeapBytes bytes(
          static_cast<uint8_t*>(QovaFileSystem::LoadFileFromBundle(package, name.c_str(), &size)));
      if (bytes)
        members[extension].assign(reinterpret_cast<const char*>(bytes.get()), size_t(size));
    }
    return members;
  }
  // A package packed from members named "zmap\<mapName><extension>".
  std::string Pack(const std::string& file, const std::string& mapName,
                   const std::map<std::string, std::string>& members) {
    const fs::path tree = fs::path(m_out.path()) / (file + ".tree");
    // Members are written as zmap/<mapName><extension> in a scratch tree, packed into the output
    // folder, and the tree is then removed.
    for (const auto& [extension, content] : members)
      testsupport::writeText(tree / "zmap" / (mapName + extension), content);
    const std::string path = m_out / file;
    EXPECT_EQ(1, QovaFileSystem::Pack(tree.c_str(), path.c_str(), nullptr, 2, 0, nullptr));
    fs::remove_all(tree);
    return path;
  }

  struct Snapshot {
    // The snapshot holds what a save and reload must keep: the cells as raw bytes, the tiles, the
    // units with their positions and players, and the mission name.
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
};

TEST_F(DemoPackageTest, APackageSavedUnderAnotherNameOpensAgainAsItWas) {
  const demodata::DemoSet set = demodata::MakeDemoSet(demodata::DemoSize::Small);
  const demodata::MapPackageRecipe* demo = nullptr;
  // The last package recipe that loads and has units is chosen, so the round trip carries placed
  // units.
  for (const demodata::MapPackageRecipe& package : set.packages) {
    if (package.outcome == demodata::PackageOutcome::Loads && !package.units.empty())
      demo = &package;
  }
  ASSERT_NE(nullptr, demo);
  StartWith(demo->file);
  CDocument* doc = g_pLandrithView->GetDocument();
  MapData& map = *g_pLandrithView->GetMap();
  const Snapshot opened = Take(map);
  ASSERT_EQ(demo->units.size(), opened.units.size());

  const std::string copy = m_out / "copy.zmp";
  m_user->ChooseFile(copy);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE_AS));
  EXPECT_EQ(copy, doc->GetPathName());
  // A fresh 64 by 64 map replaces the loaded one, so the equality below can come only from
  // reopening the copy.
  ASSERT_TRUE(map.New(64, 64));
  m_user->ChooseFile(copy);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_OPEN));
  // The new map was never modified, so the open shows no save prompt.
  EXPECT_EQ(0u, m_user->m_messageBoxes.count());
  EXPECT_TRUE(opened == Take(map));
  EXPECT_EQ(0.5f, map.Zoom());
  EXPECT_EQ(demo->widthUnits, g_pLandrithView->WidthUnits());
}

// File > Open replaces the map: a modified one is offered for saving first, as New
// and Exit do. Cancel keeps everything, a save that fails keeps the map and its
// changes, Yes saves and then opens, No drops the changes.
TEST_F(DemoPackageTest, OpenOverAModifiedMapAsksToSaveItFirst) {
  StartWith("ambervale_crossing.zmp");
  const std::string mine = m_out / "mine.zmp";
  m_user->ChooseFile(mine);
  ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE_AS));
  // Another package of the same world, as the demo's crossing came.
  const std::string other = m_out / "other.zmp";
  // The copy has the same world as the started map, so only the save prompt can stop its opening.
  fs::copy_file(DemoPath("ambervale_crossing.zmp"), other);
  // edit changes the mission name and marks the document modified.
  const auto edit = [this](const char* name) {
    CopyField(Map().Mission().name, name);
    Doc().SetModifiedFlag();
  };
  // open scripts the file and the prompt answer, presses Ctrl+O, and returns only the messages
  // shown during that press.
  const auto open = [&](const std::string& path, int answer) {
    m_user->ChooseFile(path);
    m_user->m_messageBoxes.script(answer);
    const size_t before = m_user->m_messageBoxes.count();
    PressCtrl(Qt::Key_O);
    return MessagesSince(before);
  };
  edit("Edited");

  // Cancel keeps the map, its changes and its path.
  EXPECT_EQ(std::vector<std::string>{"Landrith: Save changes to mine.zmp?"}, open(other, IDCANCEL));
  EXPECT_STREQ("Edited", Map().Mission().name);
  EXPECT_EQ(mine, Doc().GetPathName());
  EXPECT_TRUE(Doc().IsModified());

  // A save that fails stops the open: the map and its changes stay.
  Doc().SetPathName((m_out / "mine.map").c_str(), FALSE);
  EXPECT_EQ((std::vector<std::string>{"Landrith: Save changes to mine.map?",
                                      "Error: Map Save Failed!  Cannot save file with non ZMP "
                                      "extension!  " +
                                          m_out / "mine.map" + "."}),
            open(other, IDYES));
  EXPECT_STREQ("Edited", Map().Mission().name);
  EXPECT_TRUE(Doc().IsModified());

  // Yes saves the edit into mine.zmp and then opens the other package.
  Doc().SetPathName(mine.c_str(), FALSE);
  EXPECT_EQ(std::vector<std::string>{"Landrith: Save changes to mine.zmp?"}, open(other, IDYES));
  EXPECT_STREQ("Amber Crossing", Map().Mission().name);
  EXPECT_EQ(other, Doc().GetPathName());
  EXPECT_FALSE(Doc().IsModified());

  // The saved changes are in mine.zmp; No drops the newer ones.
  edit("Dropped");
  // No discards "Dropped", and mine.zmp opens with the "Edited" mission saved earlier.
  EXPECT_EQ(std::vector<std::string>{"Landrith: Save changes to other.zmp?"}, open(mine, IDNO));
  EXPECT_STREQ("Edited", Map().Mission().name);
  EXPECT_FALSE(Doc().IsModified());
}

// Packages passed between users arrive damaged: each is refused with one message
// that names the file and what is wrong, and the map stays as it was.
TEST_F(DemoPackageTest, OpenNamesWhatIsWrongWithADamagedPackage) {
  StartWith("ambervale_crossing.zmp");
  const std::string crossing = DemoPath("ambervale_crossing.zmp");
  const std::vector<uint8_t> whole = testsupport::readBytes(crossing);
  const std::map<std::string, std::string> members = Members(crossing, "ambervale_crossing");
  // The demo package has a member for each of the five extensions Members looks for.
  ASSERT_EQ(5u, members.size());
  const auto write = [this](const std::string& file, const std::vector<uint8_t>& bytes) {
    testsupport::writeBytes(m_out / file, bytes);
    return m_out / file;
  };
  std::vector<uint8_t> header = whole;
  // Flipping every bit of the first eight bytes damages the package's header while keeping the
  // rest.
  for (size_t i = 0; i < 8; ++i) header[i] ^= 0xA5;
  std::vector<uint8_t> noise(whole.size());
  uint32_t seed = 7;
  // Noise the size of the real package comes from a fixed seed, taking the high byte of each step,
  // so every run sees the same bytes.
  for (uint8_t& byte : noise) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  std::map<std::string, std::string> garbledOta = members;
  // The ".ota" opens a section that is never closed, so the file cannot be parsed.
  garbledOta[".ota"] = "[GlobalHeader]\n{\nzorvane=ambervale;\n[Map Data\n";
  std::map<std::string, std::string> future = members;
  future[".tnt"][1] = 0x30;  // version 0x3000

  const std::string notAPackage = ": it is not a map package, or its archive is damaged.";
  struct Case {
    std::string path;
    std::string message;
  };
  const std::string cut =
      write("cut.zmp", {whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2)});
  const std::string random = write("random.zmp", noise);
  const std::string empty = write("empty.zmp", {});
  const std::string damagedHeader = write("header.zmp", header);
  const std::string ota = Pack("ota.zmp", "ambervale_crossing", garbledOta);
  const std::string version = Pack("future.zmp", "ambervale_crossing", future);
  // These demo packages arrive already damaged, lacking their ".ota", or made for another world.
  const std::string terrain = DemoPath("damaged_terrain.zmp");
  const std::string missing = DemoPath("no_information.zmp");
  const std::string lake = DemoPath("frostmere_lake.zmp");
  const std::vector<Case> cases{
      {cut, "Error: Cannot open " + cut + notAPackage},
      {random, "Error: Cannot open " + random + notAPackage},
      {empty, "Error: Cannot open " + empty + ": the file is empty."},
      {damagedHeader, "Error: Cannot open " + damagedHeader + notAPackage},
      {ota, "Error: Cannot open " + ota +
                ": its map information file zmap\\ambervale_crossing.ota is damaged."},
      {version, "Error: Cannot open " + version +
                    ": its terrain file zmap\\ambervale_crossing.tnt is of an unknown version "
                    "(0x00003000)."},
      {terrain, "Error: Cannot open " + terrain +
                    ": its terrain file zmap\\damaged_terrain.tnt is damaged."},
      {missing, "Error: Cannot open " + missing +
                    ": its map information file zmap\\no_information.ota is missing."},
      {lake,
       "World Mismatch: This map is made for the world type frostmere and is not "
       "compatible with the current world type of ambervale.  Reload Landrith if you "
       "wish to open this map."},
  };
  for (const Case& c : cases) {
    m_user->ChooseFile(c.path);
    const size_t before = m_user->m_messageBoxes.count();
    PressCtrl(Qt::Key_O);
    EXPECT_EQ(std::vector<std::string>{c.message}, MessagesSince(before));
    // After each refusal the started map and its path stay.
    EXPECT_STREQ("Amber Crossing", Map().Mission().name) << c.path;
    EXPECT_EQ(crossing, Doc().GetPathName());
  }
  // No refusal closes the main window.
  EXPECT_NE(nullptr, m_app->m_pMainWnd);
}

// The demo's crossing leaves the Drovane Lancer out of its use-only list: placed on
// the map, Check Map warns of it by the name the catalogue shows.
TEST_F(DemoPackageTest, CheckMapNamesARestrictedUnitAsTheCatalogueShowsIt) {
  StartWith("ambervale_crossing.zmp");
  const ItemCatalog& catalog = g_pItemView->Catalog();
  const CatalogUnit* lancer = nullptr;
  // The lancer is found by its model path, and its shown name comes from the catalogue.
  for (const CatalogUnit& unit : catalog.Units())
    if (unit.modelPath == "objects3d\\drolancer.3do") lancer = &unit;
  ASSERT_NE(nullptr, lancer);
  // Selecting the unit in the tree and then clicking the map area with the left button places one
  // unit.
  g_pItemView->Tree().SelectItem(g_pItemView->TreeItemOf(lancer->item));
  const size_t units = Map().Units().size();
  QWidget* area = g_pLandrithView->GetClientWidget();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const QPoint at(200, 150);
    QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(area, &event);
  }
  ASSERT_EQ(units + 1, Map().Units().size());
  const size_t before = m_user->m_messageBoxes.count();
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_MAP_CHECK));
  // The warning uses the catalogue's shown name rather than the object name.
  EXPECT_EQ(std::vector<std::string>{"Warning: There are " + lancer->name +
                                     "'s placed on this map, but they have been restricted.  "
                                     "They will not show up in the game."},
            MessagesSince(before));
}

// File > New, then Cancel in the Scenario dialog: the map keeps its name, its path
// and its changes.
TEST_F(DemoPackageTest, CancelInFileNewChangesNothing) {
  StartWith("ambervale_crossing.zmp");
  // No answers the save prompt, and Cancel then closes the Scenario dialog.
  Doc().SetModifiedFlag();
  m_user->m_messageBoxes.script(IDNO);
  m_user->ClickInDialog(IDD_SCENARIO, IDCANCEL);
  PressCtrl(Qt::Key_N);
  EXPECT_EQ(DemoPath("ambervale_crossing.zmp"), Doc().GetPathName());
  EXPECT_EQ("ambervale_crossing.zmp", Doc().GetTitle());
  EXPECT_EQ("ambervale_crossing.zmp - Landrith", m_frame->GetWindowText());
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_STREQ("Amber Crossing", Map().Mission().name);
}

// The map keeps 16383 characters of briefing: the Scenario Properties dialog takes
// no more, so nothing typed is lost unseen when the map is saved.
TEST_F(DemoPackageTest, TheBriefingTakesNoMoreThanTheMapStores) {
  StartWith("ambervale_crossing.zmp");
  const size_t room = 3;
  // The briefing is filled to three characters short of kBriefingSize - 1, so of the six typed
  // characters only "abc" fits.
  CopyField(Map().Mission().briefing, std::string(MissionTexts::kBriefingSize - 1 - room, 'x'));
  std::string shown;
  m_user->PlayInDialog(IDD_SCENARIO_PROPERTIES, [&shown](CDialog& dialog) {
    // From the name, where the dialog puts the keyboard, past the description to the
    // briefing's end.
    QWidget* window = dialog.GetWidget();
    testsupport::pressKeyInWindow(window, Qt::Key_Tab);
    testsupport::pressKeyInWindow(window, Qt::Key_Tab);
    testsupport::pressKeyInWindow(window, Qt::Key_End, Qt::ControlModifier);
    testsupport::typeIntoWindow(window, "abcdef");
    shown = dialog.GetDlgItemText(IDC_SCENARIO_BRIEFING);
  });
  m_user->ClickInDialog(IDD_SCENARIO_PROPERTIES, IDOK);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_SCENARIO_PROPERTIES));
  // The dialog holds exactly kBriefingSize - 1 characters, and that same text is stored in the map
  // on OK.
  EXPECT_EQ(MissionTexts::kBriefingSize - 1, shown.size());
  EXPECT_EQ("xxxabc", shown.substr(shown.size() - 6));
  EXPECT_EQ(shown, std::string(Map().Mission().briefing));
}

}  // namespace
