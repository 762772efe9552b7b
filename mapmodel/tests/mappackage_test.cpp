// Map packages: a whole map saved and loaded back, packages that shadow each other,
// saves that fail, and the saved package read by an independent archive reader.
#include "gamefs/qovafile.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/textfield.h"
#include "platform/os/confinedfolder.h"
#include "testsupport/files.h"
#include "testsupport/gamefsfiles.h"
#include "testsupport/mapfixture.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/tntfiles.h"
#include "testsupport/tracedchild.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gamefstest::peerScript;
using gamefstest::runPython;

// Catalogue features: two of the map's three feature types are in it.
const char* const kCatalogFeatures[] = {"tree1", "rock"};

struct PackageFixture : maptest::MapFixture {
  testsupport::ScopedMessageBoxes boxes;

  PackageFixture() {
    for (const char* name : kCatalogFeatures) {
      CatalogFeatureSource source;
      source.gafPath = "anims\\trees.gaf";
      source.sequence = name;
      source.world = "Greenworld";
      source.footprintX = 2;
      source.footprintZ = 1;
      gameData.features.emplace_back(name, source);
    }
    gameData.units = {{"objects3d\\armtank.3do", "Tanks", "Arm Tank", {}},
                      {"objects3d\\corak.3do", "Kbots", "Cor AK", {}}};
    gameData.buildings = {{"objects3d\\armlab.3do", "Labs", "Arm Lab", {}}};
    fs::create_directories(app.folder / "Maps");
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const os::MessageBoxRequest& box : boxes.shown()) texts.push_back(box.text);
    return texts;
  }
  std::string Listing(const std::string& package) const {
    std::string listing;
    EXPECT_EQ(runPython({peerScript("qova_list.py"), (app.folder / package).string()}, &listing), 0)
        << listing;
    return listing;
  }
  // Every entry's content, by the independent reader.
  std::string Entry(const std::string& package, const std::string& entry) const {
    std::string content;
    EXPECT_EQ(
        runPython({peerScript("qova_list.py"), (app.folder / package).string(), entry}, &content),
        0);
    return content;
  }
};

// Fills the map with something of every kind a package carries.
void Furnish(PackageFixture& f) {
  MapData& map = *f.map;
  // The grids come from a terrain file: patterned heights, JPEG tile ids, three
  // feature types (one the catalogue lacks) and reserved ids.
  maptest::TntRecipe terrain = maptest::PatternedRecipe(64, 32);
  terrain.names = {{0, "tree1"}, {1, "ROCK"}, {2, "ruin"}};
  const uint16_t features[] = {0, 1, 2, kNoFeature, kNoPlacementFeatureId, 65500};
  for (size_t i = 0; i < terrain.features.size(); ++i) terrain.features[i] = features[i % 6];
  f.app.writeBytes("seed.tnt", maptest::EncodeTnt(terrain));
  ASSERT_TRUE(map.ReadTnt("seed.tnt"));
  ASSERT_EQ(map.FeatureTypes().size(), 3u);
  CopyField(map.Mission().name, "Duel at Dawn");
  CopyField(map.Mission().description, "Two players, one bridge");
  // Every byte value but 0, with CR LF line ends: a briefing that hardly packs.
  std::string briefing;
  uint32_t seed = 12345;
  while (briefing.size() < MissionTexts::kBriefingSize - 1) {
    seed = seed * 1103515245u + 12345u;
    const size_t column = briefing.size() % 80;
    briefing += column == 78 ? '\r' : column == 79 ? '\n' : char(1 + (seed >> 16) % 255);
  }
  CopyField(map.Mission().briefing, briefing);
  map.SetStartPosition(10, 20, 1);
  map.SetStartPosition(50, 25, 4);
  const UseOnlyEntry entries[] = {{"armtank", 1}, {"corak", 1}, {"armlab", 1}};
  map.AddUseOnlyEntries(entries);
  map.SetUseAllUnits(false);
  map.SetUseOnlyAllowed("corak", false);
  f.gameData.units[0].defaults = {90, 80, 70, 3};

  PlacedUnit tank;
  CopyField(tank.unitName, "armtank");
  CopyField(tank.uniqueName, "Leader");
  tank.x = 12;
  tank.y = 40;
  tank.z = 7;
  tank.player = 2;
  tank.health = 55;
  tank.armor = 66;
  tank.weapon = 77;
  tank.angle = 270;
  tank.veteran = 5;
  tank.footprintX = 2;
  tank.footprintZ = 2;
  map.Units().push_back(tank);
  PlacedUnit lab = tank;
  CopyField(lab.unitName, "armlab");
  lab.uniqueName[0] = '\0';
  lab.x = 40;
  lab.player = 0;
  map.Units().push_back(lab);

  ScenarioScript& script = theScenarioScript;
  script.AddRule(0);
  script.AddCondition(0, 0, 15);  // value, unit type, location
  CopyField(script.rules[0][0].conditions[0].keys[0], "3");
  CopyField(script.rules[0][0].conditions[0].keys[1], "Tanks Arm Tank");
  CopyField(script.rules[0][0].conditions[0].keys[2], "Bridge");
  script.AddAction(0, 0, 18);  // player, text string, flag, text string
  CopyField(script.rules[0][0].actions[0].keys[0], "Player 3");
  CopyField(script.rules[0][0].actions[0].keys[1], "Hold the bridge");
  CopyField(script.rules[0][0].actions[0].keys[2], "q");
  CopyField(script.rules[0][0].actions[0].keys[3], "Well done");
  script.AddRule(4);
  script.AddCondition(4, 0, 0);
  script.AddAction(4, 0, 7);
  script.AddRule(8);
  script.AddCondition(8, 0, 13);
  CopyField(script.rules[8][0].conditions[0].keys[0], "Labs Arm Lab");
  CopyField(script.rules[8][0].conditions[0].keys[1], "Anywhere");
  script.AddAction(8, 0, 11);
  CopyField(script.rules[8][0].actions[0].keys[0], "Any Unit");
  script.AddTrigger("Bridge", 10, 10, 20, 14);
  script.AddTrigger("Camp", 40, 2, 48, 9);
}

}  // namespace

namespace {

// Everything a package carries, as one comparable text. Feature ids are compared
// by name: a reload may number the types differently.
std::string Snapshot(const PackageFixture& f) {
  const MapData& map = *f.map;
  std::ostringstream out;
  out << "size " << map.Width() << " " << map.Height() << " water " << map.WaterHeight()
      << " world " << map.WorldName() << "\n";
  for (const MapCell& cell : map.Cells()) {
    const FeatureType* type = map.FindFeatureType(cell.featureId);
    out << int(cell.height) << ":" << (type ? type->name : std::to_string(cell.featureId)) << " ";
  }
  out << "\ntiles ";
  for (const MapTile& tile : map.Tiles())
    out << tile.jpegId << "/" << int(tile.column) << "/" << int(tile.row) << " ";
  out << "\ntypes ";
  for (const FeatureType& type : map.FeatureTypes())
    out << type.name << " " << type.footprintX << "x" << type.footprintZ << ", ";
  out << "\nunits ";
  for (const PlacedUnit& u : map.Units())
    out << u.unitName << "|" << u.uniqueName << "|" << u.x << "," << u.y << "," << u.z << ","
        << u.player << "," << u.health << "," << u.armor << "," << u.weapon << "," << u.angle << ","
        << u.veteran << "," << u.footprintX << "," << u.footprintZ << "; ";
  out << "\nstarts ";
  for (const StartPosition& s : map.StartPositions())
    out << s.player << "@" << s.x << "," << s.z << " ";
  out << "\nmission " << map.Mission().name << "|" << map.Mission().description << "|"
      << map.Mission().briefing << "\nuse all " << map.UseAllUnits() << ": ";
  for (const UseOnlyEntry& e : map.UseOnly()) out << e.unitName << "=" << int(e.allowed) << " ";
  out << "\ndefaults ";
  for (const maptest::FakeCatalogUnit& u : f.gameData.units)
    out << u.defaults.health << "," << u.defaults.armor << "," << u.defaults.weapon << ","
        << u.defaults.veteran << " ";
  out << "\nrules ";
  for (size_t p = 0; p < theScenarioScript.rules.size(); ++p) {
    for (const ScriptRule& rule : theScenarioScript.rules[p]) {
      out << "[" << p;
      for (const auto* list : {&rule.conditions, &rule.actions}) {
        for (const ScriptClause& c : *list) {
          out << " " << c.type << "'" << c.text << "'";
          for (const auto& key : c.keys) out << "<" << key << ">";
        }
        out << " |";
      }
      out << "]";
    }
  }
  out << "\ntriggers ";
  for (const ScriptTrigger& t : theScenarioScript.triggers)
    out << t.name << " " << t.left << "," << t.top << "," << t.right << "," << t.bottom << "; ";
  return out.str();
}

// The state a fresh editor run has before it opens a package.
void Forget(PackageFixture& f) {
  f.FreshMap();
  theScenarioScript.Clear();
  for (maptest::FakeCatalogUnit& unit : f.gameData.units) unit.defaults = {};
  const UseOnlyEntry entries[] = {{"armtank", 1}, {"corak", 1}, {"armlab", 1}};
  f.map->AddUseOnlyEntries(entries);
}

TEST(MapPackage, AWholeMapComesBackFieldByFieldAndSavesAgainByteForByte) {
  PackageFixture f;
  Furnish(f);
  const std::string saved = Snapshot(f);
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp")) << testing::PrintToString(f.Messages());
  EXPECT_FALSE(fs::exists(f.app.folder / "Maps" / "tmp_lndr"));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.app.folder / "Maps"), fs::directory_iterator()),
            1);

  Forget(f);
  ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp")) << testing::PrintToString(f.Messages());
  EXPECT_EQ(Snapshot(f), saved);
  EXPECT_TRUE(f.Messages().empty());

  fs::create_directories(f.app.folder / "Again");
  ASSERT_TRUE(f.map->SavePackage("Again\\duel.zmp"));
  EXPECT_EQ(f.Listing("Again/duel.zmp"), f.Listing("Maps/duel.zmp"));

  // A package renamed since finds its map by the terrain entry it holds.
  fs::rename(f.app.folder / "Again" / "duel.zmp", f.app.folder / "Again" / "moved.zmp");
  Forget(f);
  ASSERT_TRUE(f.map->LoadPackage("Again\\moved.zmp")) << testing::PrintToString(f.Messages());
  EXPECT_EQ(Snapshot(f), saved);
}

// Packages go to other users and other programs: the same map saves to the same
// bytes, release after release (at a fixed packing time, which every entry carries).
TEST(MapPackage, TheSameMapSavesToTheSameBytes) {
  PackageFixture f;
  Furnish(f);
  QovaFileSystem::SetPackTime(1700000000);
  const bool saved = f.map->SavePackage("Maps\\duel.zmp");
  QovaFileSystem::SetPackTime(0);
  ASSERT_TRUE(saved);
  const std::vector<uint8_t> bytes = f.app.readBytes("Maps/duel.zmp");
  uint64_t digest = 0xcbf29ce484222325u;  // 64-bit FNV-1a
  for (const uint8_t byte : bytes) digest = (digest ^ byte) * 0x100000001b3u;
  EXPECT_EQ(bytes.size(), 18036u);
  EXPECT_EQ(digest, 1030485054459891992u);
}

TEST(MapPackage, AnIndependentReaderFindsTheFiveMembers) {
  PackageFixture f;
  Furnish(f);
  // The package is the file named, its extension as given (never a package of the
  // same name with ".zmp"); its entries take the name.
  ASSERT_TRUE(f.map->SavePackage("Maps\\Duel.ZMPX"));
  EXPECT_FALSE(fs::exists(f.app.folder / "Maps" / "Duel.zmp"));
  const std::string listing = f.Listing("Maps/Duel.ZMPX");
  for (const char* member : {"zmap\\Duel.tnt ", "zmap\\Duel.ota ", "zmap\\Duel.tdf ",
                             "zmap\\Duel.lrd ", "zmap\\Duel.txt 16383 "})
    EXPECT_NE(listing.find(member), std::string::npos) << member << " in\n" << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 5) << listing;

  // The map information file, read by the TDF reader from the other program's copy.
  const std::string ota = f.Entry("Maps/Duel.ZMPX", "zmap\\duel.ota");
  TdfFile file;
  std::string error;
  ASSERT_TRUE(file.TryParse(ota.data(), int64_t(ota.size()), "duel.ota", &error)) << error;
  const TdfNode* header = file.GetRoot()->FindChild("GlobalHeader");
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(header->GetValue("missionname"), "Duel at Dawn");
  EXPECT_STREQ(header->GetValue("useonlyunits"), "Duel.tdf");
  EXPECT_STREQ(header->GetValue("size"), "2 x 1");
  EXPECT_EQ(header->GetInt("numplayers", 0), 2);
  EXPECT_EQ(f.Entry("Maps/Duel.ZMPX", "zmap\\duel.tdf"), "[armtank]\t{}\r\n[armlab]\t{}\r\n");
  EXPECT_EQ(f.Entry("Maps/Duel.ZMPX", "zmap\\duel.txt"), f.map->Mission().briefing);
}

TEST(MapPackage, RefusedSavesAndWhatEverySaveLeaves) {
  PackageFixture f;
  Furnish(f);
  f.map->SetUseAllUnits(true);
  ASSERT_TRUE(f.map->SavePackage("Maps\\all.zmp"));
  const std::string listing = f.Listing("Maps/all.zmp");
  EXPECT_EQ(listing.find(".tdf"), std::string::npos) << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4) << listing;

  const std::pair<const char*, const char*> refused[] = {
      {"Maps\\duel.map", "Cannot save file with non ZMP extension!"},
      {"Maps\\duel", "Cannot save file with non ZMP extension!"},
      {"Maps\\.zmp", "Cannot save file with this name!"},
      {"Maps\\..zmp", "Cannot save file with this name!"},
      {"Maps\\a\tb.zmp", "Cannot save file with this name!"},
  };
  for (const auto& [path, message] : refused) {
    const size_t before = f.boxes.count();
    EXPECT_FALSE(f.map->SavePackage(path)) << path;
    ASSERT_EQ(f.boxes.count(), before + 1) << path;
    EXPECT_EQ(f.boxes.shown().back().text, message + std::string("  ") + path + ".") << path;
    EXPECT_EQ(f.boxes.shown().back().caption, "Error") << path;
  }
  // Only the first package stands in the folder; nothing temporary is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.app.folder / "Maps"), fs::directory_iterator()),
            1);
}

// The names in a folder below the scratch folder, sorted.
std::vector<std::string> Listing(const PackageFixture& f, const std::string& folder) {
  return testsupport::folderNames(f.app.folder / folder);
}

// Everything below the working folders of saves in Maps, by working folder.
std::map<std::string, std::vector<std::string>> WorkingFiles(const PackageFixture& f) {
  std::map<std::string, std::vector<std::string>> files;
  for (const std::string& name : Listing(f, "Maps"))
    if (name.starts_with("tmp_lndr"))
      files[name] = testsupport::treeNames(f.app.folder / "Maps" / name);
  return files;
}

// A save over whatever stands in the package's place, as a user asked about a package
// that changed since would have it.
bool SaveOver(MapData& map, const char* path, SaveFailure& failure) {
  if (map.SavePackage(path, failure)) return true;
  if (!failure.changedPackage) return false;
  const std::optional<PackageStamp> standing = failure.changedPackage;
  failure = {};
  return map.SavePackage(path, failure, standing);
}

TEST(MapPackage, AFailedMemberWriteStopsTheSaveAndKeepsTheOldPackage) {
  PackageFixture f;
  Furnish(f);
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  const std::vector<uint8_t> old = f.app.readBytes("Maps/duel.zmp");
  const std::pair<const char*, const char*> failures[] = {
      {"duel.tnt", "Could not save map file!"},
      {"duel.ota", "Could not save map information file!"},
      {"duel.tdf", "Could not save use only list!"},
      {"duel.lrd", "Could not save scenario data file!"},
      {"duel.txt", "Could not save briefing file!"},
      {"package.zmp.packing", "File bundle failure.  Make sure you have enough disk space."},
  };
  for (const auto& [file, message] : failures) {
    // The first write to the member's file fails, as on a full disk; the save in a
    // child process writes what it says into a file.
    const fs::path said = f.app.folder / "said.txt";
    testsupport::TracedChild save([] {},
                                  [&] {
                                    SaveFailure failure;
                                    f.map->SavePackage("Maps\\duel.zmp", failure);
                                    testsupport::writeText(said,
                                                           failure.Describe("Maps\\duel.zmp"));
                                    _exit(0);
                                  });
    if (!save.runUntilWritingTo(file)) {
      if (save.traceRefused()) GTEST_SKIP() << save.why();
      FAIL() << save.why();
    }
    ASSERT_TRUE(save.failHeldWrite(ENOSPC));
    ASSERT_EQ(save.finish(), 0) << save.why();
    EXPECT_EQ(testsupport::readText(said),
              message + std::string("  Maps\\duel.zmp: there is no space left on the disk."));
    EXPECT_EQ(f.app.readBytes("Maps/duel.zmp"), old) << file;
    // The files the save wrote are gone again, with its working folder.
    EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"}) << file;
  }
}

// A save killed before each of its file operations in turn, one run per operation
// until a run saves through, over a package that exists: the package is then the old
// one byte for byte or the new one. The next save removes what the killed one left,
// and nothing of another save that stays alive all along, caught while it packs.
TEST(MapPackage, ASaveKilledBeforeAnyOfItsFileOperationsCostsNothing) {
  PackageFixture f;
  Furnish(f);
  QovaFileSystem::SetPackTime(1700000000);
  fs::create_directories(f.app.folder / "New");
  ASSERT_TRUE(f.map->SavePackage("New\\duel.zmp"));
  const std::vector<uint8_t> saved = f.app.readBytes("New/duel.zmp");
  CopyField(f.map->Mission().name, "Old");
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  const std::vector<uint8_t> old = f.app.readBytes("Maps/duel.zmp");
  // A mode of the owner's own, which the new package takes on before it is renamed.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(f.app.folder / "Maps/duel.zmp", mode);
  CopyField(f.map->Mission().name, "Duel at Dawn");
  const auto saveOver = [&] {
    SaveFailure failure;
    if (!SaveOver(*f.map, "Maps\\duel.zmp", failure)) _exit(1);
  };
  testsupport::TracedChild live([] {}, saveOver);
  if (!live.runUntilWritingTo("package.zmp.packing")) {
    if (live.traceRefused()) GTEST_SKIP() << live.why();
    FAIL() << live.why();
  }
  const std::map<std::string, std::vector<std::string>> liveFiles = WorkingFiles(f);
  ASSERT_EQ(liveFiles.size(), 1u);

  std::vector<std::string> calls;
  for (;;) {
    SCOPED_TRACE(calls.size());
    f.app.writeBytes("Maps/duel.zmp", old);
    testsupport::TracedChild killed([] {}, saveOver);
    std::optional<std::string> call;
    for (size_t i = 0; i <= calls.size(); ++i) {
      call = killed.runToNextFileChange();
      if (!call) break;
    }
    if (!call) {
      ASSERT_TRUE(killed.workEnded()) << killed.why();
      break;  // saved through
    }
    calls.push_back(*call);
    ASSERT_TRUE(killed.kill());
    const std::vector<uint8_t> left = f.app.readBytes("Maps/duel.zmp");
    EXPECT_TRUE(left == old || left == saved) << "killed before " << *call;
    SaveFailure failure;
    EXPECT_TRUE(SaveOver(*f.map, "Maps\\duel.zmp", failure)) << failure.Describe("duel.zmp");
    EXPECT_EQ(f.app.readBytes("Maps/duel.zmp"), saved) << "killed before " << *call;
    EXPECT_EQ(WorkingFiles(f), liveFiles) << "killed before " << *call;
  }
  QovaFileSystem::SetPackTime(0);
  // The runs were stopped at every step, up to and including the one that puts the
  // package in its place and those after it.
  const auto rename = std::find(calls.begin(), calls.end(), "renameat package.zmp duel.zmp");
  EXPECT_NE(rename, calls.end()) << ::testing::PrintToString(calls);
  EXPECT_NE(std::find(rename, calls.end(), "unlinkat pack"), calls.end());
  for (const char* call : {"fchown package.zmp", "fchmod package.zmp"})
    EXPECT_NE(std::find(calls.begin(), rename, call), rename) << call;
  EXPECT_EQ(fs::status(f.app.folder / "Maps/duel.zmp").permissions(), mode);
  // Killed too, the live save leaves its files to the save after.
  ASSERT_TRUE(live.kill());
  SaveFailure failure;
  EXPECT_TRUE(SaveOver(*f.map, "Maps\\duel.zmp", failure));
  EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"});
}

// What stands in Maps when a save starts: working folders of saves that ended without
// removing them go, with only the files a save puts there; a live save's folder, a
// link named like one and the folder an older editor used stay, and none of it is
// packed.
TEST(MapPackage, ASaveRemovesOnlyTheWorkingFilesOfSavesThatEnded) {
  PackageFixture f;
  Furnish(f);
  const auto plant = [&](const std::string& path) {
    f.app.writeBytes(path, gamefstest::bytesOf("stray"));
  };
  for (const char* folder : {"Maps/tmp_lndr.dead00/", "Maps/tmp_lndr.kept00/"}) {
    for (const char* file :
         {"pack/zmap/aaa.tnt", "pack/zmap/aaa.ota", "package.zmp", "package.zmp.packing.1.0"})
      plant(folder + std::string(file));
  }
  plant("Maps/tmp_lndr.kept00/notes.txt");  // nothing a save makes: it stays, and its folder
  plant("Maps/tmp_lndr.live00/pack/zmap/duel.tnt");
  plant("Maps/tmp_lndr/zmap/duel.tnt");
  plant("elsewhere/pack/zmap/duel.tnt");
  fs::create_directory_symlink(f.app.folder / "elsewhere", f.app.folder / "Maps/tmp_lndr.link00");
  os::ConfinedFolder live;
  ASSERT_TRUE(live.open("Maps\\tmp_lndr.live00"));
  ASSERT_TRUE(live.lock(0));

  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp")) << testing::PrintToString(f.Messages());
  EXPECT_EQ(Listing(f, "Maps"), (std::vector<std::string>{"duel.zmp", "tmp_lndr", "tmp_lndr.kept00",
                                                          "tmp_lndr.link00", "tmp_lndr.live00"}));
  EXPECT_EQ(WorkingFiles(f)["tmp_lndr.kept00"], std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(WorkingFiles(f)["tmp_lndr.live00"],
            (std::vector<std::string>{"pack", "pack/zmap", "pack/zmap/duel.tnt"}));
  EXPECT_TRUE(fs::exists(f.app.folder / "Maps/tmp_lndr/zmap/duel.tnt"));
  EXPECT_TRUE(fs::exists(f.app.folder / "elsewhere/pack/zmap/duel.tnt"));
  const std::string listing = f.Listing("Maps/duel.zmp");
  EXPECT_EQ(listing.find("aaa"), std::string::npos) << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 5) << listing;
}

// Bytes written over the start of a file in place, its size and inode kept.
void WriteInPlace(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct stat StatOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st;
}

// Returns once the clock that stamps files has moved past the file's change time, so
// that a change made now gives the file another change time: the kernel's clock for
// them ticks only every few milliseconds.
void WaitPastChangeTime(const fs::path& file, const fs::path& probe) {
  const timespec since = StatOf(file).st_ctim;
  for (int tries = 0; tries < 10000; ++tries) {
    testsupport::writeText(probe, "tick");
    const timespec now = StatOf(probe).st_ctim;
    if (now.tv_sec > since.tv_sec || (now.tv_sec == since.tv_sec && now.tv_nsec > since.tv_nsec))
      break;
    usleep(1000);
  }
  fs::remove(probe);
}

// A package replaces the file the map was read from or last written to, and nothing
// else: a file someone else put there since is left as it is, and the save says so;
// told to, it replaces that file. That file with the same bytes, only touched or its
// mode changed, is the same package. A package that is gone, or another package
// (which the save dialog asked about), is simply written.
TEST(MapPackage, ASaveReplacesOnlyThePackageItKnows) {
  PackageFixture f;
  Furnish(f);
  fs::create_directories(f.app.folder / "Other");
  ASSERT_TRUE(f.map->SavePackage("Other\\theirs.zmp"));
  const std::vector<uint8_t> theirs = f.app.readBytes("Other/theirs.zmp");
  const fs::path package = f.app.folder / "Maps" / "duel.zmp";
  struct Since {
    const char* what;
    std::function<void()> change;
    bool asks;
  };
  const Since cases[] = {
      {"nothing", [] {}, false},
      {"another package renamed into its place",
       [&] {
         fs::copy_file(f.app.folder / "Other/theirs.zmp", f.app.folder / "Maps/new.zmp");
         fs::rename(f.app.folder / "Maps/new.zmp", package);
       },
       true},
      {"its bytes written again in place",
       [&] { std::ofstream(package, std::ios::binary | std::ios::app) << "x"; }, true},
      {"other bytes of the same size written in place",
       [&] {
         std::vector<uint8_t> bytes = testsupport::readBytes(package);
         bytes[bytes.size() / 2] ^= 0xFF;
         WriteInPlace(package, bytes);
       },
       true},
      {"its own bytes written again in place",
       [&] { WriteInPlace(package, testsupport::readBytes(package)); }, false},
      {"touched and given another mode",
       [&] {
         fs::last_write_time(package, fs::file_time_type::clock::now() - std::chrono::hours(1));
         fs::permissions(package, fs::perms::owner_read | fs::perms::owner_write);
       },
       false},
      {"its folder renamed, and another Maps made holding another package",
       [&] {
         fs::remove_all(f.app.folder / "Maps.old");
         fs::rename(f.app.folder / "Maps", f.app.folder / "Maps.old");
         fs::create_directory(f.app.folder / "Maps");
         fs::copy_file(f.app.folder / "Other/theirs.zmp", package);
       },
       true},
      {"removed", [&] { fs::remove(package); }, false},
  };
  for (const Since& since : cases) {
    SCOPED_TRACE(since.what);
    CopyField(f.map->Mission().name, "Read");
    ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
    ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
    WaitPastChangeTime(package, f.app.folder / "probe");
    since.change();
    const std::vector<uint8_t> standing = testsupport::readBytes(package);
    CopyField(f.map->Mission().name, "Mine");
    SaveFailure failure;
    EXPECT_EQ(f.map->SavePackage("Maps\\duel.zmp", failure), !since.asks);
    EXPECT_EQ(failure.changedPackage.has_value(), since.asks);
    if (since.asks) {
      EXPECT_EQ(testsupport::readBytes(package), standing);
      EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"});
      const std::optional<PackageStamp> agreed = failure.changedPackage;
      ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp", failure, agreed));
    }
    EXPECT_EQ(MapData::CheckPackage("Maps\\duel.zmp").Loads(), true);
    ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
    EXPECT_STREQ(f.map->Mission().name, "Mine");
  }
  // Saved over another package, after a load of this one: written.
  ASSERT_TRUE(f.map->SavePackage("Other\\theirs.zmp"));
  EXPECT_NE(f.app.readBytes("Other/theirs.zmp"), theirs);
}

// The package removed and another of the same size made in its place, under the number
// of the file the save may replace (a file system hands a freed number out again): the
// change time tells it apart, and it is asked about unless it holds that file's very
// bytes. Which number the file system hands out is its own choice, so the test gives
// the new file's number to the stamp the save compares with.
TEST(MapPackage, AFileUnderTheNumberOfTheOneToReplaceIsToldByItsChangeTime) {
  PackageFixture f;
  Furnish(f);
  const fs::path package = f.app.folder / "Maps" / "duel.zmp";
  const fs::path probe = f.app.folder / "probe";
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
  // Other bytes of the same size written in place are asked about: the file the user
  // may agree to replace, with the digest of its bytes.
  std::vector<uint8_t> agreedBytes = testsupport::readBytes(package);
  agreedBytes[agreedBytes.size() / 2] ^= 0xFF;
  WaitPastChangeTime(package, probe);
  WriteInPlace(package, agreedBytes);
  SaveFailure failure;
  ASSERT_FALSE(f.map->SavePackage("Maps\\duel.zmp", failure));
  ASSERT_TRUE(failure.changedPackage && failure.changedPackage->digest);
  const PackageStamp agreed = *failure.changedPackage;

  struct Case {
    const char* made;
    bool asks;
  };
  for (const Case c : {Case{"with other bytes", true}, Case{"with the same bytes", false}}) {
    SCOPED_TRACE(c.made);
    std::vector<uint8_t> bytes = agreedBytes;
    if (c.asks) bytes[bytes.size() / 3] ^= 0xFF;
    WaitPastChangeTime(package, probe);
    fs::remove(package);
    testsupport::writeBytes(f.app.folder / "made", bytes);
    fs::rename(f.app.folder / "made", package);
    PackageStamp sameNumber = agreed;
    sameNumber.device = StatOf(package).st_dev;
    sameNumber.inode = StatOf(package).st_ino;
    CopyField(f.map->Mission().name, c.made);
    failure = {};
    EXPECT_EQ(f.map->SavePackage("Maps\\duel.zmp", failure, sameNumber), !c.asks);
    EXPECT_EQ(failure.changedPackage.has_value(), c.asks);
    EXPECT_EQ(testsupport::readBytes(package) == bytes, c.asks);
    EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"});
  }
  ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
  EXPECT_STREQ(f.map->Mission().name, "with the same bytes");
}

// A package without any write bit is not replaced, whoever runs the editor: the save
// says it is write-protected, before any question about the change of its mode, and
// leaves it as it was. A writable package comes back with the permission bits, the
// owner and the group it had; given back to another owner, without its set-user and
// set-group bits, as the system's own change of owner leaves a file.
TEST(MapPackage, ASaveKeepsThePackagesProtectionModeAndGroup) {
  PackageFixture f;
  Furnish(f);
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  const fs::path package = f.app.folder / "Maps/duel.zmp";
  // Root may give any owner and group, and so keeps another user's package theirs;
  // anyone else keeps their own.
  const bool root = getuid() == 0;
  const uid_t owner = root ? 4343 : getuid();
  const gid_t group = root ? 4242 : getgid();
  struct Case {
    mode_t mode;
    bool saves;
    mode_t after;
  };
  const Case cases[] = {{0444, false, 0444},
                        {0400, false, 0400},
                        {0640, true, 0640},
                        {0604, true, 0604},
                        {06775, true, mode_t(root ? 0775 : 06775)}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
    // The owner first: a change of owner clears set-id bits.
    ASSERT_EQ(::chown(package.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(package.c_str(), c.mode), 0);
    const std::vector<uint8_t> before = testsupport::readBytes(package);
    CopyField(f.map->Mission().name, "Changed");
    SaveFailure failure;
    EXPECT_EQ(f.map->SavePackage("Maps\\duel.zmp", failure), c.saves);
    EXPECT_EQ(StatOf(package).st_mode & 07777, c.after);
    EXPECT_EQ(StatOf(package).st_uid, owner);
    EXPECT_EQ(StatOf(package).st_gid, group);
    EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"});
    if (c.saves) continue;
    EXPECT_EQ(failure.Describe("Maps\\duel.zmp"),
              "Could not save map file!  Maps\\duel.zmp: the folder or the file is "
              "write-protected.");
    EXPECT_FALSE(failure.changedPackage.has_value());
    EXPECT_EQ(testsupport::readBytes(package), before);
    ASSERT_EQ(::chmod(package.c_str(), 0644), 0);
  }
}

// A package whose path is a symbolic link, or a chain of them, is saved into the file
// at their end, with its working folder beside that file; the links stay as they
// were. Read through the links, that file is the one whose changes the save asks
// about. A link to nothing, into a folder that is not there, or round in a circle
// fails the save, which says where it leads.
TEST(MapPackage, ASaveThroughALinkWritesTheFileItLeadsTo) {
  PackageFixture f;
  Furnish(f);
  const fs::path maps = f.app.folder / "Maps";
  fs::create_directories(f.app.folder / "Elsewhere");
  ASSERT_TRUE(f.map->SavePackage("Elsewhere\\real.zmp"));
  fs::create_symlink("../Elsewhere/real.zmp", maps / "middle.zmp");
  fs::create_symlink("middle.zmp", maps / "link.zmp");
  ASSERT_TRUE(f.map->LoadPackage("Maps\\link.zmp"));
  CopyField(f.map->Mission().name, "Through the links");
  SaveFailure failure;
  ASSERT_TRUE(f.map->SavePackage("Maps\\link.zmp", failure)) << failure.Describe("link.zmp");
  EXPECT_EQ(fs::read_symlink(maps / "link.zmp"), "middle.zmp");
  EXPECT_EQ(fs::read_symlink(maps / "middle.zmp"), "../Elsewhere/real.zmp");
  EXPECT_EQ(Listing(f, "Maps"), (std::vector<std::string>{"link.zmp", "middle.zmp"}));
  EXPECT_EQ(Listing(f, "Elsewhere"), std::vector<std::string>{"real.zmp"});
  EXPECT_NE(f.Listing("Elsewhere/real.zmp").find("zmap\\real.tnt"), std::string::npos);
  ASSERT_TRUE(f.map->LoadPackage("Elsewhere\\real.zmp"));
  EXPECT_STREQ(f.map->Mission().name, "Through the links");

  // Another package put where the links lead is not replaced unasked.
  ASSERT_TRUE(f.map->LoadPackage("Maps\\link.zmp"));
  fs::copy_file(f.app.folder / "Elsewhere/real.zmp", f.app.folder / "Elsewhere/new.zmp");
  fs::rename(f.app.folder / "Elsewhere/new.zmp", f.app.folder / "Elsewhere/real.zmp");
  EXPECT_FALSE(f.map->SavePackage("Maps\\link.zmp", failure));
  EXPECT_TRUE(failure.changedPackage.has_value());

  const std::string elsewhere = (f.app.folder / "Elsewhere").string();
  const std::string gone = (maps / "../Gone").string();
  struct Case {
    const char* name;
    const char* leadsTo;
    std::string said;
  };
  const Case cases[] = {
      {"dangling.zmp", "../Elsewhere/lost.zmp",
       " (a link to " + elsewhere + "/lost.zmp): the folder " + elsewhere +
           " has no file lost.zmp (the link leads to nothing)."},
      {"nofolder.zmp", "../Gone/real.zmp",
       " (a link to " + gone + "/real.zmp): the folder " + gone +
           " cannot be reached: no such file or folder."},
      {"circle.zmp", "circle.zmp",
       " (a link to " + (maps / "circle.zmp").string() +
           "): its links lead through more than 40 links (they may go round in a circle)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(c.leadsTo, maps / c.name);
    const std::string path = std::string("Maps\\") + c.name;
    failure = {};
    EXPECT_FALSE(f.map->SavePackage(path.c_str(), failure));
    EXPECT_EQ(failure.Describe(path), "Could not save map file!  " + path + c.said);
    EXPECT_EQ(fs::read_symlink(maps / c.name), c.leadsTo);
  }
  EXPECT_EQ(Listing(f, "Elsewhere"), std::vector<std::string>{"real.zmp"});
}

// The bytes of every file below the scratch folder, by path; links and pipes are not
// read.
std::map<fs::path, std::vector<uint8_t>> FileBytes(const PackageFixture& f) {
  std::map<fs::path, std::vector<uint8_t>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(f.app.folder))
    if (!entry.is_symlink() && entry.is_regular_file())
      files[entry.path()] = testsupport::readBytes(entry.path());
  return files;
}

// A save through a link replaces nothing but a map package at the link's end: a file
// that is there under the very name the link's text gives, read as the system reads it
// (only '/' separates), named "*.zmp". A link to the user's text file, to a pipe, to a
// name that differs only in case from a package there, with backslashes in its text,
// into a folder with a backslash in its name, or to a package with one in its name
// after ".zmp" (another folder, with a file or a link in it, being where '\' would
// part either) fails the save, which names the file at the link's end; so does a pipe
// at the package's path itself. Every file stays as it was, and so do the links.
TEST(MapPackage, ASaveThroughALinkReplacesOnlyAMapPackageAtItsEnd) {
  PackageFixture f;
  Furnish(f);
  const fs::path maps = f.app.folder / "Maps";
  for (const char* folder :
       {"Elsewhere", "We\\ird", "We/ird", "Tail/real.zmp", "Bare", "Linked/real.zmp"})
    fs::create_directories(f.app.folder / folder);
  ASSERT_TRUE(f.map->SavePackage("Elsewhere\\real.zmp"));
  for (const char* copy : {"We\\ird/real.zmp", "We/ird/real.zmp", "Tail/real.zmp\\sub",
                           "Tail/real.zmp/sub", "Bare/real.zmp\\sub", "Linked/real.zmp\\sub"})
    fs::copy_file(f.app.folder / "Elsewhere/real.zmp", f.app.folder / copy);
  fs::create_symlink("../../Elsewhere/real.zmp", f.app.folder / "Linked/real.zmp/sub");
  testsupport::writeText(f.app.folder / "notes.txt", "Bring the maps on Friday.");
  for (const fs::path& pipe : {f.app.folder / "pipe.zmp", maps / "pipe.zmp"})
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::map<fs::path, std::vector<uint8_t>> before = FileBytes(f);

  const std::string at = f.app.folder.string();
  struct Case {
    const char* name;
    const char* leadsTo;  // null: the name itself is a pipe
    std::string said;
  };
  const Case cases[] = {
      {"notes.zmp", "../notes.txt",
       "Cannot save file with non ZMP extension!  Maps\\notes.zmp (a link to " + at +
           "/notes.txt)."},
      {"topipe.zmp", "../pipe.zmp",
       "Could not save map file!  Maps\\topipe.zmp (a link to " + at +
           "/pipe.zmp): a pipe, a device or a socket is in the way."},
      {"pipe.zmp", nullptr,
       "Could not save map file!  Maps\\pipe.zmp: a pipe, a device or a socket is in the way."},
      {"cased.zmp", "../Elsewhere/Real.zmp",
       "Could not save map file!  Maps\\cased.zmp (a link to " + at +
           "/Elsewhere/Real.zmp): the folder " + at +
           "/Elsewhere has no file Real.zmp (the link leads to nothing)."},
      {"backslashed.zmp", "..\\Elsewhere\\real.zmp",
       "Could not save map file!  Maps\\backslashed.zmp (a link to " + at +
           "/Maps/..\\Elsewhere\\real.zmp): the folder " + at +
           "/Maps has no file ..\\Elsewhere\\real.zmp (the link leads to nothing)."},
      {"weird.zmp", "../We\\ird/real.zmp",
       "Cannot save file with this name!  Maps\\weird.zmp (a link to " + at +
           "/We\\ird/real.zmp): a folder on its path has a backslash in its name."},
      {"tail.zmp", "../Tail/real.zmp\\sub",
       "Cannot save file with this name!  Maps\\tail.zmp (a link to " + at +
           "/Tail/real.zmp\\sub)."},
      {"bare.zmp", "../Bare/real.zmp\\sub",
       "Cannot save file with this name!  Maps\\bare.zmp (a link to " + at +
           "/Bare/real.zmp\\sub)."},
      {"tolink.zmp", "../Linked/real.zmp\\sub",
       "Cannot save file with this name!  Maps\\tolink.zmp (a link to " + at +
           "/Linked/real.zmp\\sub)."},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.leadsTo) fs::create_symlink(c.leadsTo, maps / c.name);
    const std::string path = std::string("Maps\\") + c.name;
    SaveFailure failure;
    EXPECT_FALSE(f.map->SavePackage(path.c_str(), failure));
    EXPECT_EQ(failure.Describe(path), c.said);
    EXPECT_FALSE(failure.changedPackage.has_value());
    if (c.leadsTo) {
      EXPECT_EQ(fs::read_symlink(maps / c.name), c.leadsTo);
    }
    names.push_back(c.name);
  }
  EXPECT_EQ(FileBytes(f), before);
  EXPECT_TRUE(fs::is_fifo(f.app.folder / "pipe.zmp"));
  EXPECT_TRUE(fs::is_fifo(maps / "pipe.zmp"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Listing(f, "Maps"), names);
  for (const char* folder : {"Elsewhere", "We\\ird", "We/ird"})
    EXPECT_EQ(Listing(f, folder), std::vector<std::string>{"real.zmp"}) << folder;
  for (const char* folder : {"Tail", "Linked"})
    EXPECT_EQ(Listing(f, folder), (std::vector<std::string>{"real.zmp", "real.zmp\\sub"}))
        << folder;
  EXPECT_EQ(Listing(f, "Bare"), std::vector<std::string>{"real.zmp\\sub"});
  EXPECT_EQ(fs::read_symlink(f.app.folder / "Linked/real.zmp/sub"), "../../Elsewhere/real.zmp");
}

// The package is looked at again when the save is about to put its own in place: a
// package another program saved while this save packed is not replaced either. And a
// save that finds another one holding the folder at that moment gives up after its
// wait, saying so.
TEST(MapPackage, ASaveLooksAgainBeforeItPutsItsPackageInPlace) {
  PackageFixture f;
  Furnish(f);
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  fs::create_directories(f.app.folder / "Other");
  CopyField(f.map->Mission().name, "Theirs");
  ASSERT_TRUE(f.map->SavePackage("Other\\duel.zmp"));
  ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
  CopyField(f.map->Mission().name, "Mine");
  const fs::path said = f.app.folder / "said.txt";
  const auto save = [&] {
    SaveFailure failure;
    const bool saved = f.map->SavePackage("Maps\\duel.zmp", failure);
    testsupport::writeText(said, saved ? "saved" : failure.changedPackage ? "changed" : "failed");
    _exit(0);
  };

  testsupport::TracedChild packing([] {}, save);
  if (!packing.runUntilWritingTo("package.zmp.packing")) {
    if (packing.traceRefused()) GTEST_SKIP() << packing.why();
    FAIL() << packing.why();
  }
  fs::copy_file(f.app.folder / "Other/duel.zmp", f.app.folder / "Maps/new.zmp");
  fs::rename(f.app.folder / "Maps/new.zmp", f.app.folder / "Maps/duel.zmp");
  const std::vector<uint8_t> theirs = f.app.readBytes("Maps/duel.zmp");
  ASSERT_EQ(packing.finish(), 0) << packing.why();
  EXPECT_EQ(testsupport::readText(said), "changed");
  EXPECT_EQ(f.app.readBytes("Maps/duel.zmp"), theirs);
  EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"});

  // Held just before it renames its package into place, the other save holds the
  // folder.
  ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
  testsupport::TracedChild renaming([] {}, save);
  std::optional<std::string> call;
  while ((call = renaming.runToNextFileChange()) && !call->ends_with(" duel.zmp")) {}
  ASSERT_TRUE(call) << renaming.why();
  f.map->m_folderWaitMs = 50;
  SaveFailure failure;
  EXPECT_FALSE(f.map->SavePackage("Maps\\duel.zmp", failure));
  EXPECT_EQ(failure.Describe("Maps\\duel.zmp"),
            "Another save is writing into the map's folder!  Maps\\duel.zmp: try again in a "
            "moment.");
  ASSERT_EQ(renaming.finish(), 0) << renaming.why();
  EXPECT_EQ(testsupport::readText(said), "saved");
  EXPECT_TRUE(SaveOver(*f.map, "Maps\\duel.zmp", failure)) << failure.Describe("");
  EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"});
}

// A name as long as an archive can hold (250 bytes: its members are named
// "zmap\<name>.tnt", at most 259 bytes) saves and loads back, and so does a short name
// in a folder whose path leaves the working files longer than an archive path may be.
// A longer name, or a package path longer than an archive can be opened by (259 bytes),
// is refused as too long, and a load of such a path says why it fails.
TEST(MapPackage, LongNamesSaveUpToWhatAnArchiveHoldsAndAreRefusedBeyond) {
  PackageFixture f;
  Furnish(f);
  const std::string longest(250, 'n');
  const std::string deep(239, 'd');
  fs::create_directories(f.app.folder / deep);
  for (const std::string& path : {"Maps\\" + longest + ".zmp", deep + "\\a.zmp"}) {
    SCOPED_TRACE(path.size());
    ASSERT_EQ(path.starts_with("Maps") ? 259u : 245u, path.size());
    ASSERT_TRUE(f.map->SavePackage(path.c_str())) << testing::PrintToString(f.Messages());
    CopyField(f.map->Mission().name, "Changed");
    ASSERT_TRUE(f.map->LoadPackage(path.c_str())) << testing::PrintToString(f.Messages());
    EXPECT_STREQ(f.map->Mission().name, "Duel at Dawn");
  }
  EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{longest + ".zmp"});

  const std::pair<std::string, std::string> refused[] = {
      {"Maps\\" + longest + "n.zmp",
       "its name is too long (a map's name can have at most 250 bytes, this one has 251)"},
      {deep + "\\" + std::string(16, 'a') + ".zmp",
       "its path is too long (a map package's path can have at most 259 bytes, this one has "
       "260)"},
  };
  for (const auto& [path, reason] : refused) {
    SaveFailure failure;
    EXPECT_FALSE(f.map->SavePackage(path.c_str(), failure));
    EXPECT_EQ(failure.Describe(path),
              "Cannot save file with this name!  " + path + ": " + reason + ".");
  }
  EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{longest + ".zmp"});
  EXPECT_EQ(Listing(f, deep), std::vector<std::string>{"a.zmp"});
  const std::string farAway = f.app.folder / "Maps" / (longest + ".zmp");
  EXPECT_EQ(MapData::CheckPackage(farAway.c_str()).fault,
            "its path is too long (a map package's path can have at most 259 bytes, this one "
            "has " +
                std::to_string(farAway.size()) + ")");
}

// Two packages whose maps share a name, the loose copy of a member on disk, and a
// save over the package mounted right now: each load reads its own package.
TEST(MapPackage, MembersComeOnlyFromThePackageBeingLoaded) {
  PackageFixture f;
  Furnish(f);
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  fs::create_directories(f.app.folder / "Other");
  CopyField(f.map->Mission().name, "The other duel");
  CopyField(f.map->Mission().briefing, "Other briefing");
  f.map->Units().pop_back();
  ASSERT_TRUE(f.map->SavePackage("Other\\duel.zmp"));
  // A loose file of the same internal name, in the folder the search looks at first.
  fs::create_directories(f.app.folder / "zmap");
  f.app.writeBytes("zmap/duel.ota", gamefstest::bytesOf("[GlobalHeader]{missionname=Loose;}"));
  f.app.writeBytes("zmap/duel.txt", gamefstest::bytesOf("Loose briefing"));

  for (const char* package : {"Maps\\duel.zmp", "Other\\duel.zmp", "Maps\\duel.zmp"}) {
    ASSERT_TRUE(f.map->LoadPackage(package)) << package;
    const bool other = std::string(package).starts_with("Other");
    EXPECT_STREQ(f.map->Mission().name, other ? "The other duel" : "Duel at Dawn") << package;
    EXPECT_EQ(f.map->Units().size(), other ? 1u : 2u) << package;
    EXPECT_NE(std::string(f.map->Mission().briefing), "Loose briefing");
  }

  // Saving over the package that is mounted now: a member already open keeps reading
  // the package it came from, whole.
  const std::string oldBriefing = f.map->Mission().briefing;
  fs::remove_all(f.app.folder / "zmap");
  QovaFileSystem::UnmountPath("Other\\duel.zmp");
  QovaFile* open = QovaFileSystem::OpenRead("zmap\\duel.txt");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(QovaFileSystem::IsInBundle(open));
  CopyField(f.map->Mission().briefing, "Saved over");
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  std::string before(size_t(QovaFileSystem::GetLength(open)), '\0');
  EXPECT_EQ(QovaFileSystem::Read(open, before.data(), int32_t(before.size())),
            int32_t(before.size()));
  QovaFileSystem::Close(open);
  EXPECT_EQ(before, oldBriefing);
  ASSERT_TRUE(f.map->LoadPackage("Maps\\duel.zmp"));
  EXPECT_STREQ(f.map->Mission().briefing, "Saved over");
}

TEST(MapPackage, ARefusedLoadLeavesTheMapUntouched) {
  PackageFixture f;
  Furnish(f);
  const std::string current = Snapshot(f);
  // No map inside, a map name that is not a plain name, not an archive, not there, a
  // pipe.
  for (const std::vector<std::string>& members :
       {std::vector<std::string>{"zmap/readme.txt"}, {"zmap/a:b.tnt", "zmap/a:b.ota"}}) {
    fs::remove_all(f.app.folder / "tree");
    for (const std::string& member : members) {
      fs::create_directories((f.app.folder / "tree" / member).parent_path());
      f.app.writeBytes("tree/" + member, gamefstest::bytesOf("[GlobalHeader]{}"));
    }
    fs::remove(f.app.folder / "Maps" / "bad.zmp");
    ASSERT_EQ(QovaFileSystem::Pack("tree", "Maps\\bad.zmp", nullptr, 2, 0, nullptr), 1);
    EXPECT_FALSE(f.map->LoadPackage("Maps\\bad.zmp"));
    EXPECT_EQ(f.boxes.shown().back().text, "Load map info file failed!");
  }
  f.app.writeBytes("Maps/junk.zmp", gamefstest::bytesOf("not an archive"));
  ASSERT_EQ(::mkfifo((f.app.folder / "Maps/pipe.zmp").c_str(), 0644), 0);
  // A pipe with no one writing to it is refused, never waited on.
  for (const char* path : {"Maps\\junk.zmp", "Maps\\missing.zmp", "Maps\\pipe.zmp"}) {
    EXPECT_FALSE(f.map->LoadPackage(path)) << path;
    EXPECT_EQ(f.boxes.shown().back().text, "Load map info file failed!") << path;
  }
  EXPECT_FALSE(f.map->LoadPackage("Maps\\duel.map"));
  EXPECT_EQ(f.boxes.shown().back().text, "Unknown file extension!");
  EXPECT_EQ(f.boxes.shown().back().caption, "Error");
  EXPECT_EQ(Snapshot(f), current);
  // A refused package does not stay in the search.
  EXPECT_EQ(QovaFileSystem::OpenRead("zmap\\readme.txt"), nullptr);
}

// Packages passed around between users arrive damaged: a member cut short, missing or
// garbled, or the archive itself cut. What the map cannot do without fails the load
// with its message; the scenario data and the briefing are not essential.
TEST(MapPackage, DamagedPackagesFailOnlyForTheMembersTheMapNeeds) {
  PackageFixture f;
  Furnish(f);
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  std::map<std::string, std::string> good;
  for (const char* extension : {".tnt", ".ota", ".tdf", ".lrd", ".txt"})
    good[extension] = f.Entry("Maps/duel.zmp", std::string("zmap\\duel") + extension);
  const std::string tnt = good[".tnt"];
  std::string future = tnt;
  future[1] = 0x30;  // version 0x3000
  // Sound, but not laid out as this editor writes it: the radar image before the minimap.
  std::string reordered = tnt;
  std::swap_ranges(reordered.begin() + 44, reordered.begin() + 48, reordered.begin() + 48);
  struct Damage {
    const char* extension;
    std::optional<std::string> content;  // nullopt: the member is left out
    const char* message;                 // null: the load succeeds
    const char* fault;                   // what the check tells the user
  };
  const Damage cases[] = {
      {".tnt", tnt.substr(0, tnt.size() / 2), "Load map file failed!",
       "its terrain file zmap\\duel.tnt is damaged"},
      {".tnt", tnt.substr(0, 20), "Load map file failed!",
       "its terrain file zmap\\duel.tnt is damaged"},
      {".tnt", future, "Load map file failed!",
       "its terrain file zmap\\duel.tnt is of an unknown version (0x00003000)"},
      {".tnt", reordered, nullptr, ""},
      {".tdf", std::nullopt, "Load use only file failed!",
       "its use-only list zmap\\duel.tdf is missing"},
      {".ota", std::nullopt, "Load map info file failed!",
       "its map information file zmap\\duel.ota is missing"},
      {".ota", std::string("[GlobalHeader]{missionname=x;"), "Load map info file failed!",
       "its map information file zmap\\duel.ota is damaged"},
      {".lrd", std::string("\xff\xff\xff\x7f garbage"), nullptr, ""},
      {".lrd", std::nullopt, nullptr, ""},
      {".txt", std::nullopt, nullptr, ""},
  };
  for (const Damage& damage : cases) {
    fs::remove_all(f.app.folder / "tree");
    for (const auto& [extension, content] : good) {
      const std::string member = "tree/zmap/duel" + extension;
      if (extension != damage.extension)
        f.app.writeBytes(member, std::vector<uint8_t>(content.begin(), content.end()));
      else if (damage.content)
        f.app.writeBytes(member,
                         std::vector<uint8_t>(damage.content->begin(), damage.content->end()));
    }
    ASSERT_EQ(QovaFileSystem::Pack("tree", "Maps\\bad.zmp", nullptr, 2, 0, nullptr), 1);
    const size_t before = f.boxes.count();
    const std::string what =
        std::string(damage.extension) + (damage.content ? " damaged" : " missing");
    // The check that lets a caller keep its map agrees with the load.
    const PackageCheck check = MapData::CheckPackage("Maps\\bad.zmp");
    EXPECT_EQ(check.fault, damage.fault) << what;
    if (!damage.message) {
      EXPECT_EQ(check.world, "Greenworld") << what;
    }
    EXPECT_EQ(f.boxes.count(), before) << what;
    EXPECT_EQ(f.map->LoadPackage("Maps\\bad.zmp"), !damage.message) << what;
    if (damage.message) {
      ASSERT_EQ(f.boxes.count(), before + 1) << what;
      EXPECT_EQ(f.boxes.shown().back().text, damage.message) << what;
    } else {
      EXPECT_EQ(f.map->Width(), 64) << what;
    }
  }

  // The archive cut short at any of a few points, or with its packed data garbled.
  const std::vector<uint8_t> whole = f.app.readBytes("Maps/duel.zmp");
  std::vector<std::vector<uint8_t>> broken;
  for (const size_t keep : {size_t(0), size_t(30), whole.size() / 3, whole.size() - 40})
    broken.emplace_back(whole.begin(), whole.begin() + ptrdiff_t(keep));
  broken.push_back(whole);
  for (size_t i = 64; i < whole.size() / 2; i += 97) broken.back()[i] ^= 0x5a;
  const char* faults[] = {"the file is empty", "it is not a map package, or its archive is damaged",
                          "it is not a map package, or its archive is damaged",
                          "it is not a map package, or its archive is damaged",
                          "its map information file zmap\\duel.ota is damaged"};
  for (size_t i = 0; i < broken.size(); ++i) {
    f.app.writeBytes("Maps/cut.zmp", broken[i]);
    EXPECT_EQ(MapData::CheckPackage("Maps\\cut.zmp").fault, faults[i]) << broken[i].size();
    EXPECT_FALSE(f.map->LoadPackage("Maps\\cut.zmp")) << broken[i].size();
  }
}

// What the check says of files that are no package of a map at all.
TEST(MapPackage, TheCheckNamesWhatIsWrongWithAFileThatIsNoMapPackage) {
  PackageFixture f;
  Furnish(f);
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  EXPECT_TRUE(MapData::CheckPackage("Maps\\duel.zmp").Loads());
  fs::create_directories(f.app.folder / "tree" / "zmap");
  f.app.writeBytes("tree/zmap/readme.txt", gamefstest::bytesOf("not a map"));
  ASSERT_EQ(QovaFileSystem::Pack("tree", "Maps\\nomap.zmp", nullptr, 2, 0, nullptr), 1);
  f.app.writeBytes("Maps/junk.zmp", gamefstest::bytesOf("random bytes, not an archive"));
  fs::copy_file(f.app.folder / "Maps" / "duel.zmp", f.app.folder / "Maps" / "duel.map");
  ASSERT_EQ(::mkfifo((f.app.folder / "Maps/pipe.zmp").c_str(), 0644), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"Maps\\nomap.zmp", "it holds no map (no terrain file in its zmap folder)"},
      {"Maps\\junk.zmp", "it is not a map package, or its archive is damaged"},
      {"Maps\\duel.map", "it is not a map package (its name does not end in .zmp)"},
      {"Maps\\missing.zmp", "the file cannot be read"},
      {"Maps\\pipe.zmp", "a pipe, a device or a socket is in the way"},
  };
  for (const auto& [path, fault] : cases) {
    const PackageCheck check = MapData::CheckPackage(path);
    EXPECT_EQ(check.fault, fault) << path;
    EXPECT_EQ(check.Message(path), std::string("Cannot open ") + path + ": " + fault + ".");
  }
  EXPECT_EQ(f.boxes.count(), 0u);
}

TEST(MapPackage, AFullDiskNeverCostsTheOldPackage) {
  PackageFixture f;
  Furnish(f);
  // Units whose names hardly pack, so the archive outgrows every member: the terrain
  // file, with its radar image of about 100 KB that packs to almost nothing, too.
  uint32_t seed = 99;
  for (int i = 0; i < 230; ++i) {
    PlacedUnit unit = f.map->Units()[0];
    for (char* name : {unit.unitName, unit.uniqueName}) {
      for (size_t c = 0; c + 1 < PlacedUnit::kNameSize; ++c) {
        seed = seed * 1103515245u + 12345u;
        name[c] = char(1 + (seed >> 16) % 255);
      }
    }
    f.map->Units().push_back(unit);
  }
  ASSERT_TRUE(f.map->SavePackage("Maps\\duel.zmp"));
  const std::vector<uint8_t> old = f.app.readBytes("Maps/duel.zmp");
  size_t largestMember = 0;
  for (const char* extension : {".tnt", ".ota", ".tdf", ".lrd", ".txt"})
    largestMember = std::max(
        largestMember, f.Entry("Maps/duel.zmp", std::string("zmap\\duel") + extension).size());
  ASSERT_GT(old.size(), largestMember);
  CopyField(f.map->Mission().name, "Changed");
  // Too small for the terrain file; then enough for every member but not the archive.
  // The message says which step failed, and why: a file too large for its process is
  // no full disk.
  const std::string why = "  Maps\\duel.zmp: the file would be larger than allowed.";
  const std::pair<uint64_t, std::string> limits[] = {{4096, "Could not save map file!" + why},
                                                     {largestMember, "File bundle failure." + why}};
  for (const auto& [limit, message] : limits) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
      const rlimit size{limit, limit};
      setrlimit(RLIMIT_FSIZE, &size);
      const bool saved = f.map->SavePackage("Maps\\duel.zmp");
      const std::vector<os::MessageBoxRequest> shown = f.boxes.shown();
      _exit(saved ? 0 : !shown.empty() && shown.back().text == message ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << limit;
    EXPECT_EQ(WEXITSTATUS(status), 3) << limit;
    EXPECT_EQ(f.app.readBytes("Maps/duel.zmp"), old) << limit;
    EXPECT_EQ(
        std::distance(fs::directory_iterator(f.app.folder / "Maps"), fs::directory_iterator()), 1)
        << limit;
  }
}

// A folder standing in the package's place is named as what is in the way, without the
// hint about disk space, and stays.
TEST(MapPackage, AFolderInThePackagesPlaceIsWhatTheSaveSaysIsInTheWay) {
  PackageFixture f;
  Furnish(f);
  fs::create_directories(f.app.folder / "Maps/duel.zmp/inside");
  SaveFailure failure;
  EXPECT_FALSE(f.map->SavePackage("Maps\\duel.zmp", failure));
  EXPECT_EQ(failure.Describe("Maps\\duel.zmp"),
            "File bundle failure.  Maps\\duel.zmp: a folder is in the way.");
  EXPECT_EQ(Listing(f, "Maps"), std::vector<std::string>{"duel.zmp"});
  EXPECT_EQ(Listing(f, "Maps/duel.zmp"), std::vector<std::string>{"inside"});
}

}  // namespace
