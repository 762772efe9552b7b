/*
 * Builds each map package on a MapData in memory: terrain from its world's sections, scattered
 * features, start positions, mission text, use-only list and units, then writes it. A package
 * meant to load is saved with SavePackage and renamed; a damaged one has its members written one
 * by one into its work folder and packed. Each package first makes its work folder the current
 * folder, because the member writers take relative paths. Noise seeded from the package's seed,
 * and seed + 1 for features, makes every package come out the same on each run.
 */
#include "tools/demodata/mappackages.h"

#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/scenariofile.h"
#include "mapmodel/textfield.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "tools/demodata/demofiles.h"
#include "tools/demodata/terrain.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace demodata {

namespace {

namespace fs = std::filesystem;

// Upper bound on the size of a terrain file read back for cutting, 64 MiB.
constexpr uint64_t kLargestTnt = 64u << 20;

// An empty folder name passes the last test, since folder[0] then reads the string's terminating
// null.
bool isMapSection(const SectionRecipe& section, const std::string& world) {
  return section.world == world && section.version == 0x4000 && section.folder[0] != '.';
}

// Rows of sections 32 cells high, picked by the package's seed; a section twice as
// wide only where it fits. Every world has a section of 32 x 32 cells.
void layTerrain(MapData& map, const DemoSet& set, const MapPackageRecipe& recipe) {
  // `any` holds every usable section; `narrow` holds only the 32 x 32 ones, which always fit the
  // 32-cell rows.
  std::vector<const SectionRecipe*> any, narrow;
  for (const SectionRecipe& section : set.sections) {
    if (!isMapSection(section, recipe.terrainWorld)) continue;
    any.push_back(&section);
    if (section.widthCells == 32 && section.heightCells == 32) narrow.push_back(&section);
  }
  Noise noise(recipe.seed);
  for (int32_t top = 0; top < map.Height(); top += 32) {
    for (int32_t left = 0; left < map.Width();) {
      // A section of any size is drawn first and replaced by a 32 x 32 one when it would overrun
      // the right edge or is not 32 high. On a map 64 cells wide, a 64-wide section fits at left
      // 0, but at left 32 it would end at 96, so a narrow one is drawn instead.
      const SectionRecipe* section = any[noise.Below(uint32_t(any.size()))];
      if (left + section->widthCells > map.Width() || section->heightCells != 32)
        section = narrow[noise.Below(uint32_t(narrow.size()))];
      PasteSection(map, *section, left, top);
      left += section->widthCells;
    }
  }
}

// Features of the package's world and of every world on free cells.
void scatterFeatures(MapData& map, const DemoSet& set, const MapPackageRecipe& recipe) {
  // Matching is by folder, so features in "corpses" or in other worlds' folders are never
  // scattered.
  std::vector<const FeatureRecipe*> choices;
  for (const FeatureRecipe& feature : set.features) {
    if (feature.folder == recipe.terrainWorld || feature.folder == "all worlds")
      choices.push_back(&feature);
  }
  Noise noise(recipe.seed + 1);
  // Only placements count; a draw that lands on an occupied cell is retried. With no choices
  // nothing is placed.
  for (int32_t placed = 0; placed < recipe.scatteredFeatures && !choices.empty();) {
    const int32_t x = int32_t(noise.Below(uint32_t(map.Width())));
    const int32_t z = int32_t(noise.Below(uint32_t(map.Height())));
    MapCell cell = map.GetCell(x, z);
    if (cell.featureId != kNoFeature) continue;
    cell.featureId =
        map.FindOrLoadFeatureType(choices[noise.Below(uint32_t(choices.size()))]->name);
    map.SetCell(x, z, cell);
    ++placed;
  }
}

const UnitRecipe* findUnit(const DemoSet& set, const std::string& objectName) {
  for (const UnitRecipe& unit : set.units) {
    if (unit.objectName == objectName) return &unit;
  }
  return nullptr;
}

// Units go in as the scenario file stores them; the editor renders their sprites
// when it reads the file.
bool placeUnits(MapData& map, const DemoSet& set, const MapPackageRecipe& recipe) {
  for (const MapUnitRecipe& placed : recipe.units) {
    const UnitRecipe* unit = findUnit(set, placed.unit);
    if (!unit) return Failed("no unit of the set named", placed.unit);
    PlacedUnit record;
    CopyField(record.unitName, unit->objectName);
    record.x = placed.x;
    // The unit stands at the terrain height of its cell, so the terrain must already be laid when
    // this runs.
    record.y = map.GetCell(placed.x, placed.z).height;
    record.z = placed.z;
    record.player = placed.player;
    // Footprints come from the catalogue values the recipe expects, not from the unit file's own
    // keys.
    record.footprintX = unit->catalogFootprintX;
    record.footprintZ = unit->catalogFootprintZ;
    map.Units().push_back(record);
  }
  return true;
}

void setUseOnly(MapData& map, const DemoSet& set, const MapPackageRecipe& recipe) {
  if (recipe.excludedUnits.empty()) return;
  map.SetUseAllUnits(false);
  std::vector<UseOnlyEntry> entries;
  for (const UnitRecipe& unit : set.units) {
    // Only units the catalogue lists as units or buildings get entries; dropped and skipped unit
    // files are absent from the list.
    if (unit.listed != Listed::Unit && unit.listed != Listed::Building) continue;
    UseOnlyEntry entry;
    CopyField(entry.unitName, unit.objectName);
    entry.allowed = std::find(recipe.excludedUnits.begin(), recipe.excludedUnits.end(),
                              unit.objectName) == recipe.excludedUnits.end();
    entries.push_back(entry);
  }
  map.AddUseOnlyEntries(entries);
}

// Cuts the terrain file to its first half: its header still reads, its cells do not.
bool cutShort(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = os::readFile(path, kLargestTnt);
  if (!bytes) return Failed("cannot read", path);
  // Keeps the first half, rounding down: a 10001-byte file keeps 5000 bytes.
  bytes->resize(bytes->size() / 2);
  return WriteBytesFile(path, *bytes);
}

// As the editor saves a map, under the members' name, then moved to the package's
// file (renamed, for the package whose file name is not its map's).
bool saveLikeTheEditor(MapData& map, const MapPackageRecipe& recipe, const fs::path& work,
                       const fs::path& package) {
  if (!LoadTilePictures(map, "pictures.tnt")) return Failed("cannot write", "pictures.tnt");
  // Saving under the map's name gives the members that name; the rename then gives the package its
  // own file name.
  const fs::path saved = work / (recipe.mapName + ".zmp");
  if (!map.SavePackage(saved.c_str())) return Failed("cannot save", saved.string());
  std::error_code error;
  fs::rename(saved, package, error);
  return !error || Failed("cannot move into place", package.string());
}

// The packages the editor never writes: the members written one by one into "zmap\"
// below `work`, the current folder, with the map information file left out or the
// terrain file cut short, and packed.
bool writeDamaged(MapData& map, const MapPackageRecipe& recipe, const fs::path& work,
                  const fs::path& package) {
  const std::string base = "zmap\\" + recipe.mapName;
  if (!os::createFolders("zmap")) return Failed("cannot make", "zmap");
  if (!WriteTntWithImages(map, base + ".tnt")) return Failed("cannot write", base + ".tnt");
  // The cut comes after the full write, so the header is whole and only the cells are lost.
  if (recipe.outcome == PackageOutcome::FailsToLoad && !cutShort(base + ".tnt")) return false;
  // Only NoOta leaves out the .ota; a package that fails to load still has one.
  if (recipe.outcome != PackageOutcome::NoOta && !map.WriteOta((base + ".ota").c_str()))
    return Failed("cannot write", base + ".ota");
  if (!map.WriteUseOnly((base + ".tdf").c_str())) return Failed("cannot write", base + ".tdf");
  if (!ScenarioFile(&map, nullptr).Write((base + ".lrd").c_str()))
    return Failed("cannot write", base + ".lrd");
  if (!map.WriteBriefing((base + ".txt").c_str())) return Failed("cannot write", base + ".txt");
  // Pack type 2 is the zlib form the add-on archive is also packed with.
  if (QovaFileSystem::Pack(work.c_str(), package.c_str(), nullptr, 2, 0, nullptr) != 1)
    return Failed("cannot pack", package.string());
  return true;
}

bool writePackage(const DemoSet& set, const MapPackageRecipe& recipe, const fs::path& work,
                  const fs::path& package, const TerrainContext& context) {
  std::error_code error;
  fs::create_directories(work, error);
  if (error || QovaFileSystem::SetCurrentDirectory(work.c_str()) != 0)
    return Failed("cannot make", work.string());
  // The map takes the world name exactly as the recipe gives it, while its terrain comes from
  // terrainWorld.
  MapData map(&context.device, recipe.mapName.c_str(), recipe.world.c_str(), nullptr,
              &context.palettes);
  if (!map.New(recipe.widthUnits * MapData::kCellsPerUnit,
               recipe.heightUnits * MapData::kCellsPerUnit))
    return Failed("no map of that size for", recipe.file);
  layTerrain(map, set, recipe);
  scatterFeatures(map, set, recipe);
  // Pair i goes to slot i, counted from 0, so the first pair is player 1's start.
  for (size_t i = 0; i < recipe.startPositions.size(); ++i)
    map.SetStartPosition(recipe.startPositions[i].first, recipe.startPositions[i].second,
                         int32_t(i));
  CopyField(map.Mission().name, recipe.missionName);
  CopyField(map.Mission().description, recipe.missionDescription);
  CopyField(map.Mission().briefing, recipe.briefing);
  setUseOnly(map, set, recipe);
  if (!placeUnits(map, set, recipe)) return false;
  return recipe.outcome == PackageOutcome::Loads ? saveLikeTheEditor(map, recipe, work, package)
                                                 : writeDamaged(map, recipe, work, package);
}

}  // namespace

bool WriteMapPackages(const DemoSet& set, const fs::path& work, const fs::path& maps,
                      const TerrainContext& context) {
  std::error_code error;
  fs::create_directories(maps, error);
  if (error) return Failed("cannot make", maps.string());
  for (const MapPackageRecipe& recipe : set.packages) {
    // Each package gets a work folder named after its file's stem, so "ambervale_crossing.zmp" is
    // built in "<work>/ambervale_crossing". The first failing package stops the rest.
    if (!writePackage(set, recipe, work / fs::path(recipe.file).stem(), maps / recipe.file,
                      context))
      return false;
  }
  return true;
}

}  // namespace demodata
