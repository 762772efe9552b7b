// The demo data generator as a user runs it: two runs give the same bytes, the
// archives and map packages hold what the set describes (read by the independent
// Python reader), ImageMagick reads its pictures, and the engine's own readers take
// every file.
#include "engine/gaffile.h"
#include "engine/gameapp.h"
#include "engine/jpegimage.h"
#include "engine/model.h"
#include "engine/modelinstance.h"
#include "engine/pcx.h"
#include "engine/surface.h"
#include "engine/texturebank.h"
#include "gamefs/heapblock.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/tntimage.h"
#include "platform/os/text.h"
#include "renderer/softwaredevice.h"
#include "support/heap.h"
#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/scratchapp.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace demodata;

// Runs a command line of the test's own making; its exit status, its output in
// `output`. Paths come from TempFolder and the build, so single quotes hold them.
int runCommand(const std::string& command, std::string* output = nullptr) {
  int exitCode = -1;
  // The output is always captured, and copied to the caller only when `output` is given, so
  // callers that only want the status pass nothing.
  const std::string text = testsupport::commandOutput(command, &exitCode);
  if (output) *output = text;
  return exitCode;
}

// Single quotes make the shell take the whole text as one word, blanks included: /tmp/a b becomes
// '/tmp/a b'.
std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

// Runs the generator built as DEMODATA_FILE with the folder as its only argument; the output is
// dropped and only the exit status comes back.
int generate(const fs::path& folder) {
  return runCommand(quoted(DEMODATA_FILE) + " " + quoted(folder.string()));
}

// Every file below the folder, by path relative to it, with its bytes.
std::map<std::string, std::vector<uint8_t>> filesBelow(const fs::path& folder) {
  // A std::map keeps the paths sorted, so two runs' results compare entry by entry whatever order
  // the directory walk visits files in.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files count; folders, empty ones included, are not compared.
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = testsupport::readBytes(entry.path());
  }
  return files;
}

std::string hex8(uint32_t id) {
  char text[16];
  // Eight lowercase hex digits, zero-padded: id 0x1F gives "0000001f". The 16-byte buffer holds
  // the eight digits and the terminator. These names locate the terrain pictures.
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// The archive paths the set's description calls for, by archive: the layout the
// editor reads its game data from.
std::map<Archive, std::set<std::string>> expectedPaths(const DemoSet& set) {
  // operator[] creates an archive's set on first use, so only archives the description mentions
  // appear. The archive test loops over this map, so an archive with no expected paths is never
  // listed.
  std::map<Archive, std::set<std::string>> paths;
  auto& core = paths[Archive::Core];
  // Three files that every set puts in the core archive, whatever its size.
  core.insert({"gamedata\\sidedata.tdf", "gamedata\\moveinfo.tdf", "textures\\demotex.gaf"});
  for (const SideRecipe& side : set.sides)
    core.insert("palettes\\" + side.paletteValue.substr(0, side.paletteValue.size() - 3) + "pcx");
  for (const WorldRecipe& world : set.worlds) {
    // World palettes are expected only where the flags ask for them; the engine test checks that
    // the missing ones fail to load.
    if (world.hasPalette) paths[world.archive].insert("palettes\\" + world.name + ".pcx");
    if (world.hasFeaturePalette)
      paths[world.archive].insert("palettes\\" + world.name + "_features.pcx");
  }
  for (const UnitRecipe& unit : set.units) paths[unit.archive].insert("units\\" + unit.file);
  for (const ModelRecipe& model : set.models)
    paths[model.archive].insert("objects3d\\" + model.objectName + ".3do");
  for (const SpriteRecipe& sprite : set.sprites)
    paths[sprite.archive].insert("anims\\" + sprite.gaf + ".gaf");
  for (const FeatureRecipe& feature : set.features) {
    paths[feature.archive].insert("features\\" + feature.folder + "\\" + feature.file);
    // A feature drawn from a model also brings a texture palette named by the model's first three
    // characters: object "ambtree" gives "palettes\amb_textures.pcx". The set absorbs repeats.
    if (!feature.object.empty())
      paths[feature.archive].insert("palettes\\" + feature.object.substr(0, 3) + "_textures.pcx");
  }
  for (const SectionRecipe& section : set.sections) {
    paths[section.archive].insert("sections\\" + section.world + "\\" + section.folder + "\\" +
                                  section.file);
    // Only sections of the current terrain version carry a picture, named by the hex of their
    // picture id.
    if (section.version == TntImage::kVersion)
      paths[section.archive].insert("terrain\\" + hex8(section.jpegId) + ".jpg");
  }
  // Stray files are expected under their path exactly as given.
  for (const StrayFileRecipe& stray : set.strayFiles) paths[stray.archive].insert(stray.path);
  return paths;
}

// The paths in an archive as the independent Python reader lists them.
std::set<std::string> listedByPython(const fs::path& archive) {
  // The reader ships with the sources, found through VENDRAK_SOURCE_DIR.
  const std::string reader = std::string(VENDRAK_SOURCE_DIR) + "/gamefs/tests/peers/qova_list.py";
  std::string listing;
  // EXPECT rather than ASSERT, so a failed run still returns whatever lines were printed; the
  // listing goes into the failure message.
  EXPECT_EQ(testsupport::runPython({reader, archive.string()}, &listing), 0) << listing;
  std::set<std::string> listed;
  // Lines are "path size sha256"; paths may hold blanks.
  for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = listing.substr(at, end - at);
    // The last blank precedes the hash and the one before it precedes the size, so the path is
    // everything in front of that: "units\a b.fbi 120 9f3c" gives "units\a b.fbi".
    listed.insert(line.substr(0, line.rfind(' ', line.rfind(' ') - 1)));
  }
  return listed;
}

// A saved map's members: the use-only list only when the map does not use all
// units; one package leaves out its information file.
std::set<std::string> expectedMembers(const MapPackageRecipe& package) {
  // Members live under "zmap\" and the map's name, whatever the package file is called; .tnt, .lrd
  // and .txt are always present.
  const std::string base = "zmap\\" + package.mapName;
  std::set<std::string> members = {base + ".tnt", base + ".lrd", base + ".txt"};
  // Only the NoOta outcome leaves out the information file.
  if (package.outcome != PackageOutcome::NoOta) members.insert(base + ".ota");
  // The use-only list exists exactly when some units are excluded.
  if (!package.excludedUnits.empty()) members.insert(base + ".tdf");
  return members;
}

TEST(DemoSetDescription, EveryNameAFileRefersToIsInTheSet) {
  // Both sizes must hold the same naming rules.
  for (const DemoSize size : {DemoSize::Small, DemoSize::Large}) {
    const DemoSet set = MakeDemoSet(size);
    std::set<std::string> models, sequences, worlds, files;
    // insert().second is false for a name already seen, so every duplicate fails its own
    // expectation.
    for (const ModelRecipe& model : set.models) EXPECT_TRUE(models.insert(model.objectName).second);
    for (const SpriteRecipe& sprite : set.sprites) {
      EXPECT_LE(sprite.sequence.size(), 32u);
      // Sequences are keyed by archive and name, so one sequence name may repeat across different
      // .gaf files.
      EXPECT_TRUE(sequences.insert(sprite.gaf + ":" + sprite.sequence).second) << sprite.sequence;
    }
    for (const WorldRecipe& world : set.worlds) worlds.insert(world.name);
    for (const UnitRecipe& unit : set.units) {
      EXPECT_TRUE(files.insert(unit.file).second) << unit.file;
      if (unit.hasUnitInfo) {
        // A unit with unit information must name a model of the set.
        EXPECT_TRUE(models.contains(unit.objectName)) << unit.file;
      }
    }
    std::set<std::string> features;
    for (const FeatureRecipe& feature : set.features) {
      // Feature names go into terrain files' 128-byte name fields.
      EXPECT_LT(feature.name.size(), 128u);
      EXPECT_TRUE(features.insert(feature.name).second) << feature.name;
      // A feature without an object is drawn from a sprite sequence, one with an object from a
      // model.
      if (feature.object.empty()) {
        EXPECT_TRUE(sequences.contains(feature.gaf + ":" + feature.sequence)) << feature.name;
      } else {
        EXPECT_TRUE(models.contains(feature.object)) << feature.name;
      }
    }
    std::set<uint32_t> pictures;
    for (const SectionRecipe& section : set.sections) {
      EXPECT_TRUE(worlds.contains(section.world)) << section.file;
      if (section.version == TntImage::kVersion) {
        // The picture's path comes from its id, so two current-version sections sharing an id
        // would share one picture file.
        EXPECT_TRUE(pictures.insert(section.jpegId).second) << section.file;
      }
      for (const SectionFeature& placed : section.features) {
        // An empty name is allowed; such a cell holds a reserved id instead, which the engine test
        // compares.
        EXPECT_TRUE(placed.name.empty() || features.contains(placed.name)) << placed.name;
        // Placements must fall inside the section's cells.
        EXPECT_LT(placed.x, section.widthCells);
        EXPECT_LT(placed.z, section.heightCells);
      }
    }
  }
  // The sizes the benchmarks ask of the large set.
  const DemoSet large = MakeDemoSet(DemoSize::Large);
  EXPECT_GE(large.units.size(), 300u);
  EXPECT_GE(large.features.size(), 200u);
  EXPECT_GE(large.sections.size(), 150u);
  // The last package is the big map: 16 by 16 units with at least 300 units and scattered
  // features.
  const MapPackageRecipe& map = large.packages.back();
  EXPECT_EQ(map.widthUnits, 16);
  EXPECT_EQ(map.heightUnits, 16);
  EXPECT_GE(map.units.size(), 300u);
  EXPECT_GE(map.scatteredFeatures, 300);
}

TEST(DemoSetDescription, MapPackagesCoverWhatTheEditorMustHandle) {
  // Only the large set is checked for coverage.
  const DemoSet set = MakeDemoSet(DemoSize::Large);
  std::set<std::string> catalogUnits, worlds;
  for (const UnitRecipe& unit : set.units) {
    // Map units refer to catalog units by object name, and only units listed as Unit or Building
    // count.
    if (unit.listed == Listed::Unit || unit.listed == Listed::Building)
      catalogUnits.insert(unit.objectName);
  }
  for (const WorldRecipe& world : set.worlds) worlds.insert(world.name);
  std::set<PackageOutcome> outcomes;
  std::set<std::string> files, mapWorlds;
  bool caseOnly = false, renamed = false;
  for (const MapPackageRecipe& package : set.packages) {
    EXPECT_TRUE(files.insert(package.file).second) << package.file;
    outcomes.insert(package.outcome);
    EXPECT_TRUE(worlds.contains(package.terrainWorld)) << package.file;
    // Set when a package names its world in a case that matches only after lowering, e.g.
    // "Ambervale" against "ambervale".
    caseOnly |= !worlds.contains(package.world) && worlds.contains(os::toLowerAscii(package.world));
    // Set when a package file is not named after its map.
    renamed |= package.file != package.mapName + ".zmp";
    if (package.outcome == PackageOutcome::Loads) mapWorlds.insert(package.world);
    // Map sizes are in units of 32: 16 units give 512, the upper bound for unit coordinates.
    const int32_t width = package.widthUnits * 32, height = package.heightUnits * 32;
    for (const MapUnitRecipe& unit : package.units) {
      EXPECT_TRUE(catalogUnits.contains(unit.unit)) << unit.unit;
      EXPECT_TRUE(unit.x >= 0 && unit.x < width && unit.z >= 0 && unit.z < height) << unit.unit;
      EXPECT_TRUE(unit.player >= 0 && unit.player < 8) << unit.unit;
    }
    for (const std::string& excluded : package.excludedUnits)
      EXPECT_TRUE(catalogUnits.contains(excluded)) << excluded;
    EXPECT_LE(package.startPositions.size(), 8u);
    // Start positions are only bounded above here.
    for (const auto& [x, z] : package.startPositions) EXPECT_TRUE(x < width && z < height);
  }
  // The packages must cover three distinct outcomes.
  EXPECT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(caseOnly);
  EXPECT_TRUE(renamed);
  // Only packages that load count towards the worlds.
  EXPECT_GE(mapWorlds.size(), 2u);  // the world the dialog selects, and another
}

TEST(DemoData, TwoRunsWriteTheSameBytesAndKeepOtherPackages) {
  testsupport::TempFolder first, second;
  // The first folder starts empty.
  ASSERT_EQ(generate(first.folder()), 0);
  // The second folder holds what an interrupted run and the user left there.
  fs::create_directories(second.folder() / ".demodata-staging" / "core");
  fs::create_directories(second.folder() / "Maps");
  // A file the generator does not make must survive a run untouched.
  testsupport::writeText(second.folder() / "Maps" / "mine.zmp", "the user's own map");
  ASSERT_EQ(generate(second.folder()), 0);

  std::map<std::string, std::vector<uint8_t>> a = filesBelow(first.folder());
  std::map<std::string, std::vector<uint8_t>> b = filesBelow(second.folder());
  EXPECT_EQ(b["Maps/mine.zmp"],
            std::vector<uint8_t>({'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'', 's', ' ', 'o', 'w',
                                  'n', ' ', 'm', 'a', 'p'}));
  // Removed so the rest of the second folder can be compared with the first one entry by entry.
  b.erase("Maps/mine.zmp");
  // The leftover staging folder must be gone after a successful run.
  EXPECT_FALSE(fs::exists(second.folder() / ".demodata-staging"));
  ASSERT_TRUE(a.contains(kCoreArchive));
  ASSERT_TRUE(a.contains(kAddonArchive));
  // Equal counts rule out files present in one run and missing in the other.
  ASSERT_EQ(a.size(), b.size());
  // A path missing from b becomes an empty entry there and fails the comparison.
  for (const auto& [name, bytes] : a) EXPECT_TRUE(b[name] == bytes) << name;
}

TEST(DemoData, OutsideToolsReadTheArchivesAndPictures) {
  testsupport::TempFolder scratch;
  const fs::path folder = scratch.folder();
  // The generated folder holds the small set, which is what these expectations describe.
  ASSERT_EQ(generate(folder), 0);
  const DemoSet set = MakeDemoSet(DemoSize::Small);
  for (const auto& [archive, paths] : expectedPaths(set))
    EXPECT_EQ(listedByPython(folder / ArchiveName(archive)), paths) << ArchiveName(archive);
  for (const MapPackageRecipe& package : set.packages)
    EXPECT_EQ(listedByPython(folder / kMapsFolder / package.file), expectedMembers(package))
        << package.file;

  // Pictures taken out of the archives through the engine, then read by ImageMagick.
  testsupport::StartedGameApp started;
  // Only the core archive is mounted; all pictures taken here come from it.
  ASSERT_NE(QovaFileSystem::Mount((folder / kCoreArchive).c_str(), false), nullptr);
  const auto extract = [&](const std::string& name, const std::string& file) {
    int32_t size = 0;
    // HeapBytes owns the loaded buffer; a failed load leaves it empty, which the next line
    // reports.
    const HeapBytes bytes(static_cast<uint8_t*>(QovaFileSystem::LoadFile(name.c_str(), &size)));
    EXPECT_TRUE(bytes) << name;
    testsupport::writeBytes(folder / file, std::vector<uint8_t>(bytes.get(), bytes.get() + size));
    return (folder / file).string();
  };
  // The first world is the one whose palette is drawn.
  const WorldRecipe& amber = set.worlds[0];
  const std::string pcx = extract("palettes\\" + amber.name + ".pcx", "palette.pcx");
  std::string described;
  ASSERT_EQ(runCommand("identify -format '%w %h %m' " + quoted(pcx), &described), 0);
  EXPECT_EQ(described, "128 128 PCX");
  // Swatch k of the picture (8 x 8 pixels, 16 to a row) shows palette entry k.
  const Palette palette = WorldPalette(amber.look);
  for (const int k : {0, 37, 255}) {
    char pixel[32], expected[64];
    // Swatch k sits at column k % 16 and row k / 16, and +3 samples inside the 8-pixel square: k =
    // 37 gives pixel (43, 19). The doubled % yields a literal one in the format.
    std::snprintf(pixel, sizeof pixel, "%%[pixel:p{%d,%d}]", k % 16 * 8 + 3, k / 16 * 8 + 3);
    std::snprintf(expected, sizeof expected, "srgb(%d,%d,%d)", palette[k].red, palette[k].green,
                  palette[k].blue);
    std::string seen;
    ASSERT_EQ(runCommand("convert " + quoted(pcx) + " -format '" + pixel + "' info:", &seen), 0);
    EXPECT_EQ(seen, expected) << "entry " << k;
  }
  const SectionRecipe& ridge = set.sections[3];
  // The picture is 16 pixels per cell, so a 64-cell-wide section gives 1024 pixels; 512 high means
  // 32 cells.
  ASSERT_EQ(ridge.widthCells, 64);
  const std::string jpeg = extract("terrain\\" + hex8(ridge.jpegId) + ".jpg", "tile.jpg");
  ASSERT_EQ(runCommand("identify -format '%w %h %m %[colorspace]' " + quoted(jpeg), &described), 0);
  EXPECT_EQ(described, "1024 512 JPEG sRGB");
}

// What the editor draws a model into for its sprites: something must show.
bool rendersInTheEditorsView(ModelNode* model) {
  // Fixed placement, rotation and view parameters; only whether anything is drawn is judged.
  const int32_t instance = ModelInstance::Create(model);
  ModelInstance::SetNodeParams(instance, ModelNodeParams{0, 1, 0, 0, 0, 255, 0});
  model->rotationX = -1.1645;
  model->params.rotationOrder = 1;
  // Every pixel starts at index 5, which is then declared transparent, so only drawn pixels
  // change.
  std::vector<uint8_t> pixels(512 * 512, 5);
  Surface surface;
  Surface::Attach(surface, 512, 512, 512, pixels.data());
  GameApp::SetTransparentIndex(5);
  ModelInstance::Transform(instance);
  ModelInstance::Draw(instance, surface, ModelView{0.127, 20.0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
  ModelInstance::Free(instance);
  // More than 100 of the 262144 pixels must have changed.
  return std::count(pixels.begin(), pixels.end(), uint8_t(5)) < 512 * 512 - 100;
}

// The colours of a terrain file's minimap, as the file system finds the file: one
// colour is a minimap made without pictures or palette.
size_t minimapColours(const std::string& path) {
  int32_t size = 0;
  const HeapBytes file(static_cast<uint8_t*>(QovaFileSystem::LoadFile(path.c_str(), &size)));
  TntImage image;
  // A missing file, a parse failure or no minimap all give zero colours.
  if (!file || image.Parse({file.get(), size_t(size)}) != TntStatus::Ok || !image.minimap) return 0;
  // The count is of distinct palette indices in the minimap.
  return std::set<uint8_t>(image.minimap->pixels.begin(), image.minimap->pixels.end()).size();
}

// Every package opened as the editor opens one, with the set's archives mounted.
void expectPackagesLoad(const DemoSet& set, const fs::path& folder) {
  // One device serves all packages.
  ZephSoftwareDevice device;
  for (const MapPackageRecipe& recipe : set.packages) {
    // Message boxes are captured per package, so counts start at zero each time.
    testsupport::ScopedMessageBoxes boxes;
    MapData map(&device, "", "", nullptr, nullptr);
    const bool loads = recipe.outcome == PackageOutcome::Loads;
    EXPECT_EQ(map.LoadPackage((folder / kMapsFolder / recipe.file).c_str()), loads) << recipe.file;
    // The scenario script is global; clearing it stops one package's state from reaching the next.
    theScenarioScript.Clear();
    if (!loads) {
      // A package that fails must show exactly one box, with text chosen by its outcome.
      ASSERT_EQ(boxes.count(), 1u) << recipe.file;
      EXPECT_EQ(boxes.shown()[0].text, recipe.outcome == PackageOutcome::NoOta
                                           ? "Load map info file failed!"
                                           : "Load map file failed!");
      continue;
    }
    EXPECT_EQ(boxes.count(), 0u) << recipe.file;
    EXPECT_STREQ(map.WorldName(), recipe.world.c_str()) << recipe.file;
    EXPECT_STREQ(map.Mission().name, recipe.missionName.c_str()) << recipe.file;
    EXPECT_STREQ(map.Mission().briefing, recipe.briefing.c_str()) << recipe.file;
    EXPECT_EQ(map.StartPositions().size(), recipe.startPositions.size()) << recipe.file;
    EXPECT_EQ(map.UseAllUnits(), recipe.excludedUnits.empty()) << recipe.file;
    // Map sizes are reported in units of 32, as in the description test.
    EXPECT_EQ(map.Width(), recipe.widthUnits * 32) << recipe.file;
    EXPECT_EQ(map.Height(), recipe.heightUnits * 32) << recipe.file;
    ASSERT_EQ(map.Units().size(), recipe.units.size()) << recipe.file;
    // Units must come back in the recipe's order.
    for (size_t i = 0; i < recipe.units.size(); ++i)
      EXPECT_STREQ(map.Units()[i].unitName, recipe.units[i].unit.c_str()) << recipe.file;
    // The sections' features and the scattered ones, and the sections' pictures.
    EXPECT_GE(map.FeatureTypes().size(), 2u) << recipe.file;
    EXPECT_GT(map.TileTextures().size(), 0u) << recipe.file;
    // The map's terrain is found through the file system under the same path the archive test
    // expects.
    EXPECT_GT(minimapColours("zmap\\" + recipe.mapName + ".tnt"), 8u) << recipe.file;
  }
}

TEST(DemoData, TheEngineReadsEveryFileAsTheSetDescribesIt) {
  testsupport::TempFolder scratch;
  const fs::path folder = scratch.folder();
  ASSERT_EQ(generate(folder), 0);
  // The small set is what the generator writes by default here.
  const DemoSet set = MakeDemoSet(DemoSize::Small);
  testsupport::StartedGameApp started;
  // The editor's order: ".ufo" archives, then ".qva".
  ASSERT_NE(QovaFileSystem::Mount((folder / kAddonArchive).c_str(), false), nullptr);
  ASSERT_NE(QovaFileSystem::Mount((folder / kCoreArchive).c_str(), false), nullptr);

  std::vector<std::string> worlds;
  QovaFindRecord record;
  // FindFirst returns null when nothing matches; FindNext returns 0 while records remain, and the
  // handle is closed after the last.
  if (QovaFindHandle* find = QovaFileSystem::FindFirst("sections\\*.*", record)) {
    do {
      if (record.attrib & QovaFindRecord::kAttributeFolder) worlds.push_back(record.name);
    } while (QovaFileSystem::FindNext(find, record) == 0);
    QovaFileSystem::FindClose(find);
  }
  // The comparison keeps order, so worlds must come back in this order, ".unused" first.
  EXPECT_EQ(worlds, (std::vector<std::string>{".unused", "ambervale", "cindermoor", "duskfen",
                                              "frostmere"}));

  TdfFile sides;
  ASSERT_TRUE(sides.Load("gamedata\\sidedata.tdf", true));
  // The sides file holds exactly one section per side.
  EXPECT_EQ(sides.GetRoot()->GetChildCount(), int32_t(set.sides.size()));
  for (const SideRecipe& side : set.sides) {
    const TdfNode* section = sides.GetRoot()->FindChild(side.section.c_str());
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->GetValue("nameprefix"), side.prefix.c_str());
  }
  for (const UnitRecipe& unit : set.units) {
    TdfFile file;
    ASSERT_TRUE(file.Load(("units\\" + unit.file).c_str(), true)) << unit.file;
    const TdfNode* info = file.GetRoot()->FindChild("UNITINFO");
    // Unit files without UNITINFO are part of the set; its presence must match the recipe.
    ASSERT_EQ(info != nullptr, unit.hasUnitInfo) << unit.file;
    if (!info) continue;
    // The default -1 makes a missing bmcode fail unless the recipe expects -1.
    EXPECT_EQ(info->GetInt("bmcode", -1), unit.bmcode) << unit.file;
    EXPECT_EQ(info->GetValue("tedname") != nullptr, !unit.tedName.empty()) << unit.file;
    EXPECT_EQ(info->GetValue("footprintz") != nullptr, unit.footprintZ.has_value()) << unit.file;
  }

  // The working folder is set before textures and models load.
  ASSERT_NE(QovaFileSystem::SetCurrentDirectory(folder.c_str()), -1);
  TextureBank::LoadFolder("textures\\");
  for (const ModelRecipe& recipe : set.models) {
    ModelNode* model = Model::Load(("objects3d\\" + recipe.objectName + ".3do").c_str(), 1);
    ASSERT_NE(model, nullptr) << recipe.objectName;
    EXPECT_TRUE(rendersInTheEditorsView(model)) << recipe.objectName;
    Model::Free(model);
  }
  // Textures are freed only after every model has been drawn.
  TextureBank::FreeAll();

  for (const SpriteRecipe& recipe : set.sprites) {
    // The deleter frees the .gaf on every pass, also when an ASSERT returns early.
    std::unique_ptr<GafFile, void (*)(GafFile*)> gaf(
        GafFile::Load(("anims\\" + recipe.gaf + ".gaf").c_str()),
        [](GafFile* f) { Vendrak_Free(f); });
    ASSERT_NE(gaf, nullptr) << recipe.gaf;
    const GafEntry* entry = GafFile::FindEntry(gaf.get(), recipe.sequence.c_str());
    ASSERT_NE(entry, nullptr) << recipe.sequence;
    EXPECT_EQ(entry->frameCount, recipe.frameCount) << recipe.sequence;
    const GafFrame* first = GafEntry::GetFrame(entry, 0);
    EXPECT_EQ(first->subFrameCount > 0, recipe.subFrames) << recipe.sequence;
    // Dot sprites, and only they, have frames one pixel wide.
    EXPECT_EQ(first->width == 1, recipe.kind == SpriteKind::Dot) << recipe.sequence;
  }

  for (const FeatureRecipe& feature : set.features) {
    TdfFile file;
    ASSERT_TRUE(file.Load(("features\\" + feature.folder + "\\" + feature.file).c_str(), true));
    const TdfNode* section = file.GetRoot()->FindChild(feature.name.c_str());
    ASSERT_NE(section, nullptr) << feature.name;
    EXPECT_EQ(section->GetValue("object") != nullptr, !feature.object.empty()) << feature.name;
  }

  for (const SectionRecipe& recipe : set.sections) {
    const std::string path =
        "sections\\" + recipe.world + "\\" + recipe.folder + "\\" + recipe.file;
    int32_t size = 0;
    const HeapBytes file(static_cast<uint8_t*>(QovaFileSystem::LoadFile(path.c_str(), &size)));
    ASSERT_TRUE(file) << path;
    TntImage image;
    ASSERT_EQ(image.Parse({file.get(), size_t(size)}), TntStatus::Ok) << path;
    EXPECT_EQ(image.version, recipe.version) << path;
    EXPECT_EQ(image.width, recipe.widthCells) << path;
    EXPECT_EQ(image.height, recipe.heightCells) << path;
    EXPECT_TRUE(image.minimap.has_value()) << path;
    std::set<std::string> named, placed;
    for (const TntFeatureName& name : image.featureNames) named.insert(name.name);
    for (const SectionFeature& feature : recipe.features) {
      if (!feature.name.empty()) placed.insert(feature.name);
      // Cells are stored row by row: x = 3, z = 2 in a 64-wide section is cell 131.
      const MapCell cell = image.cells[size_t(feature.z * recipe.widthCells + feature.x)];
      if (feature.name.empty()) {
        // Only unnamed placements are checked by id; named ones are checked through the name
        // table.
        EXPECT_EQ(cell.featureId, feature.reserved) << path;
      }
    }
    // The names in the file must be exactly the names placed, no more.
    EXPECT_EQ(named, placed) << path;
    // Older versions carry no tiles and no picture, so the picture checks are skipped.
    if (recipe.version != TntImage::kVersion) {
      EXPECT_TRUE(image.tiles.empty());
      continue;
    }
    ASSERT_FALSE(image.tiles.empty()) << path;
    // Without both of its world's palettes the editor, too, has no colours for it.
    const auto world = std::find_if(set.worlds.begin(), set.worlds.end(),
                                    [&](const WorldRecipe& w) { return w.name == recipe.world; });
    ASSERT_NE(world, set.worlds.end()) << path;
    // More than 8 minimap colours appear only when both of the world's palettes exist.
    EXPECT_EQ(minimapColours(path) > 8, world->hasPalette && world->hasFeaturePalette) << path;
    EXPECT_EQ(image.tiles[0].jpegId, recipe.jpegId) << path;
    int32_t pictureSize = 0;
    const HeapBytes picture(static_cast<uint8_t*>(QovaFileSystem::LoadFile(
        ("terrain\\" + hex8(recipe.jpegId) + ".jpg").c_str(), &pictureSize)));
    ASSERT_TRUE(picture) << path;
    JpegImage* decoded = JpegImage::Decode(picture.get(), size_t(pictureSize), nullptr);
    ASSERT_NE(decoded, nullptr) << path;
    // Pictures are 16 pixels per cell in both directions.
    EXPECT_EQ(decoded->width, recipe.widthCells * 16) << path;
    EXPECT_EQ(decoded->height, recipe.heightCells * 16) << path;
    JpegImage::Free(decoded);
  }

  // Palettes load where the set has them and fail where it leaves them out.
  uint8_t palette[1024];
  for (const WorldRecipe& world : set.worlds) {
    // LoadPalette reports success as 1; each result must match the world's flag.
    EXPECT_EQ(Pcx::LoadPalette(("palettes\\" + world.name + ".pcx").c_str(), palette) == 1,
              world.hasPalette)
        << world.name;
    EXPECT_EQ(Pcx::LoadPalette(("palettes\\" + world.name + "_features.pcx").c_str(), palette) == 1,
              world.hasFeaturePalette)
        << world.name;
  }

  // Packages are opened last, with both archives still mounted.
  expectPackagesLoad(set, folder);
}

TEST(DemoData, RefusesAnUnknownSwitch) {
  testsupport::TempFolder scratch;
  // No arguments exits with status 2; stderr is discarded so the usage text stays out of the test
  // log.
  EXPECT_EQ(runCommand(quoted(DEMODATA_FILE) + " 2>/dev/null"), 2);
  EXPECT_EQ(
      runCommand(quoted(DEMODATA_FILE) + " " + quoted(scratch / "set") + " --huge 2>/dev/null"), 2);
  // A refused switch must not create the target folder.
  EXPECT_FALSE(fs::exists(scratch / "set"));
}

}  // namespace
