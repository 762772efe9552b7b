// The contents of the demo set. The small set is written out by hand, record by
// record, so that each reading rule of the editor's start-up and catalogue meets at
// least one file made for it (the comments name the rule); the large set adds
// hundreds of generated units, features and sections for the start-up benchmarks.
#include "tools/demodata/demoset.h"

#include "platform/os/text.h"
#include "tools/demodata/demofiles.h"

#include <cstdio>
#include <utility>

namespace demodata {

namespace {

constexpr Archive kCore = Archive::Core;
constexpr Archive kAddon = Archive::Addon;

std::vector<WorldRecipe> worlds() {
  return {
      // Starts with "a": the start-up dialog selects it. Sections of two sizes, an
      // older terrain file, a stray plain file and a folder whose name begins with '.'.
      {"ambervale",
       true,
       true,
       {{70, 96, 40}, {200, 164, 96}, {124, 72, 30}, {56, 124, 44}},
       kCore},
      // Every section flat; it comes with the add-on archive.
      {"frostmere",
       true,
       true,
       {{150, 172, 194}, {240, 246, 252}, {86, 118, 160}, {70, 112, 96}},
       kAddon},
      // No "_features" palette: listed as a world, but without palette records.
      {"cindermoor",
       false,
       true,
       {{40, 34, 34}, {124, 62, 40}, {204, 84, 30}, {84, 72, 52}},
       kCore},
      // No main palette: feature palette records only.
      {"duskfen", true, false, {{52, 70, 56}, {112, 122, 82}, {92, 62, 92}, {40, 92, 62}}, kCore},
  };
}

std::vector<SideRecipe> sides() {
  return {
      {"SIDE0", "Kessari", "KES", "kessari.pal", {40, 160, 172}, true},
      {"SIDE1", "Drovane", "DRO", "drovane.pal", {192, 40, 52}, true},
      // The file has three sections, so the side loop runs over SIDE0 to SIDE2 only
      // and never reaches this one, although its palette is there.
      {"SIDE3", "Ossuan", "OSS", "ossuan.pal", {204, 180, 40}, false},
  };
}

std::vector<MoveClassRecipe> moveClasses() {
  return {
      {"CLASS0", "WHEELS2", 2, 2},
      {"CLASS1", "TRACKS3", 3, 3},
      // footprintz 0 counts as 1.
      {"CLASS2", "HOVER2", 2, 0},
      // The same name in other letter case: the first match wins, so never this one.
      {"CLASS3", "Tracks3", 5, 5},
  };
}

UnitRecipe unitRecipe(std::string base, std::string tedName, std::string name, std::string tedClass,
                      std::string description, std::string side, int32_t bmcode) {
  UnitRecipe unit;
  unit.file = base + ".fbi";
  unit.objectName = std::move(base);
  unit.tedName = std::move(tedName);
  unit.name = std::move(name);
  unit.tedClass = std::move(tedClass);
  unit.description = std::move(description);
  unit.side = std::move(side);
  unit.bmcode = bmcode;
  unit.listed = bmcode == 1 ? Listed::Unit : bmcode == 0 ? Listed::Building : Listed::Dropped;
  return unit;
}

UnitRecipe withFootprint(UnitRecipe unit, std::optional<int32_t> x, std::optional<int32_t> z,
                         int32_t catalogX, int32_t catalogZ) {
  unit.footprintX = x;
  unit.footprintZ = z;
  unit.catalogFootprintX = catalogX;
  unit.catalogFootprintZ = catalogZ;
  return unit;
}

UnitRecipe withMovement(UnitRecipe unit, std::string movementClass, int32_t catalogX,
                        int32_t catalogZ) {
  unit.movementClass = std::move(movementClass);
  unit.catalogFootprintX = catalogX;
  unit.catalogFootprintZ = catalogZ;
  return unit;
}

std::vector<UnitRecipe> units() {
  std::vector<UnitRecipe> units;
  // A movement class and no footprint: the class's footprint.
  units.push_back(withMovement(unitRecipe("kesrunner", "Kessari Runner", "Runner", "Vehicles",
                                          "Fast wheeled scout", "Kessari", 1),
                               "WHEELS2", 2, 2));
  // Only footprintx: both values come from the class, found without regard to case.
  UnitRecipe tread = withMovement(unitRecipe("kestread", "Kessari Treadhauler", "Treadhauler",
                                             "Vehicles", "Tracked cargo hauler", "Kessari", 1),
                                  "tracks3", 3, 3);
  tread.footprintX = 2;
  units.push_back(tread);
  // Its own footprint wins over its movement class.
  units.push_back(
      withFootprint(withMovement(unitRecipe("kesstrider", "Kessari Strider", "Strider", "Walkers",
                                            "Two-legged sentry", "Kessari", 1),
                                 "WHEELS2", 0, 0),
                    3, 2, 3, 2));
  // A large building with a max slope.
  UnitRecipe warden =
      withFootprint(unitRecipe("keswarden", "Kessari Warden Hall", "Warden Hall", "Outpost",
                               "Command hall of an outpost", "Kessari", 0),
                    6, 5, 6, 5);
  warden.maxSlope = 10;
  units.push_back(warden);
  // A building with footprintx 0: it counts as 1.
  UnitRecipe spire = withFootprint(unitRecipe("kesspire", "Kessari Signal Spire", "Signal Spire",
                                              "Structures", "Relays orders", "Kessari", 0),
                                   0, 2, 1, 2);
  spire.maxSlope = 20;
  units.push_back(spire);
  // bmcode 2: dropped from the catalogue.
  units.push_back(unitRecipe("kesbeacon", "Kessari Beacon", "Beacon", "Structures",
                             "Marks a landing site", "Kessari", 2));
  // A movement class moveinfo.tdf does not know: 1 by 1.
  units.push_back(withMovement(unitRecipe("kesscout", "Kessari Pathfinder", "Pathfinder", "Outpost",
                                          "Light walker", "Kessari", 1),
                               "MARSHFOOT", 1, 1));
  // Its side by name prefix; a move class with footprintz 0.
  units.push_back(withMovement(unitRecipe("drohopper", "Drovane Skimmer", "Skimmer", "Vehicles",
                                          "Hovering raider", "DRO", 1),
                               "HOVER2", 2, 1));
  // No "tedname": the catalogue shows "name". No footprint, no movement class.
  units.push_back(
      unitRecipe("dromender", "", "Mender", "Outpost", "Field repair walker", "Drovane", 1));
  UnitRecipe bastion = withFootprint(unitRecipe("drobastion", "Drovane Bastion", "Bastion",
                                                "Structures", "Walled stronghold", "Drovane", 0),
                                     5, 5, 5, 5);
  bastion.maxSlope = 6;
  units.push_back(bastion);
  // A unit file without [UNITINFO] is skipped.
  UnitRecipe notes;
  notes.file = "notes.fbi";
  notes.hasUnitInfo = false;
  notes.listed = Listed::Skipped;
  units.push_back(notes);
  // From the add-on archive: a class of its own, and a class shared with the core.
  UnitRecipe glider = withFootprint(unitRecipe("kesglider", "Kessari Glider", "Glider", "Aircraft",
                                               "Unarmed glider", "Kessari", 1),
                                    2, 2, 2, 2);
  glider.archive = kAddon;
  units.push_back(glider);
  UnitRecipe lancer = withMovement(unitRecipe("drolancer", "Drovane Lancer", "Lancer", "Vehicles",
                                              "Tracked lance carrier", "Drovane", 1),
                                   "TRACKS3", 3, 3);
  lancer.archive = kAddon;
  units.push_back(lancer);
  return units;
}

Shape unitShape(const UnitRecipe& unit) {
  if (unit.tedClass == "Walkers" || unit.objectName == "kesscout" || unit.objectName == "dromender")
    return Shape::Walker;
  if (unit.tedClass == "Aircraft") return Shape::Flyer;
  if (unit.movementClass == "HOVER2") return Shape::Hover;
  if (unit.bmcode == 1) return Shape::Vehicle;
  return unit.catalogFootprintX <= 2 ? Shape::Tower : Shape::Building;
}

std::string logoOf(const std::vector<SideRecipe>& sides, const std::string& side) {
  for (const SideRecipe& s : sides) {
    if (s.name == side || s.prefix == side) return SideLogo(s);
  }
  return {};
}

std::vector<ModelRecipe> unitModels(const std::vector<UnitRecipe>& units,
                                    const std::vector<SideRecipe>& sides) {
  std::vector<ModelRecipe> models;
  uint32_t seed = 1;
  for (const UnitRecipe& unit : units) {
    if (unit.objectName.empty()) continue;
    models.push_back(
        {unit.objectName, unitShape(unit), logoOf(sides, unit.side), seed++, unit.archive});
  }
  return models;
}

std::vector<SpriteRecipe> sprites() {
  using enum SpriteKind;
  return {
      {"rocks", "boulder", Rock, 0, false, 1, 11},
      {"rocks", "pebbles", Pebbles, 2, false, 1, 12},
      {"wreckage", "scrap", Scrap, 1, false, 2, 13},
      {"ambtrees", "oak", Tree, 0, false, 3, 14},
      {"ambtrees", "pine", Pine, 1, false, 3, 15},
      // Frames made of sub-frames: the editor takes the first sub-frame.
      {"ambtrees", "bush", Bush, 1, true, 2, 16},
      // A first frame of 1 x 1 pixels: the editor shows its default sprite.
      {"ambtrees", "sapling", Dot, 0, false, 1, 17},
      {"ambrocks", "amberstone", Rock, 2, false, 1, 18},
      {"frostsprites", "icespire", Crystal, 2, false, 4, 19, kAddon},
      {"frostsprites", "frostpine", Pine, 0, false, 2, 20, kAddon},
      {"cindersprites", "ashtree", Tree, 1, false, 2, 21},
      {"cindersprites", "emberrock", Rock, 0, false, 1, 22},
      {"fensprites", "reeds", Bush, 0, false, 2, 23},
  };
}

FeatureRecipe spriteFeature(std::string folder, std::string file, std::string name,
                            std::string world, std::string description, std::string category,
                            std::string gaf, std::string sequence, int32_t footprint) {
  FeatureRecipe feature;
  feature.folder = std::move(folder);
  feature.file = std::move(file);
  feature.name = std::move(name);
  feature.world = std::move(world);
  feature.description = std::move(description);
  feature.category = std::move(category);
  feature.gaf = std::move(gaf);
  feature.sequence = std::move(sequence);
  feature.footprintX = feature.footprintZ = footprint;
  feature.catalogCategory = feature.folder == "all worlds" ? "All Worlds"
                            : feature.folder == "corpses"  ? "Corpses"
                                                           : feature.category;
  return feature;
}

FeatureRecipe modelFeature(std::string folder, std::string file, std::string name,
                           std::string description, std::string category, std::string object,
                           int32_t footprintX, int32_t footprintZ) {
  FeatureRecipe feature =
      spriteFeature(std::move(folder), std::move(file), std::move(name), "all worlds",
                    std::move(description), std::move(category), "", "", footprintX);
  feature.footprintZ = footprintZ;
  feature.object = std::move(object);
  return feature;
}

std::vector<FeatureRecipe> features() {
  std::vector<FeatureRecipe> features;
  // "features\all worlds\": listed under "All Worlds" whatever their category says.
  // A sprite takes the feature palette of its "world"; "all worlds" names none, so
  // the cairn's sprite has no palette.
  features.push_back(spriteFeature("all worlds", "rocks.tdf", "boulder", "ambervale", "Boulder",
                                   "rocks", "rocks", "boulder", 2));
  FeatureRecipe pebbles = spriteFeature("all worlds", "rocks.tdf", "pebbles", "frostmere",
                                        "Scattered pebbles", "rocks", "rocks", "pebbles", 1);
  pebbles.tedName = "Pebble Field";  // preferred to the description
  features.push_back(pebbles);
  features.push_back(
      modelFeature("all worlds", "rocks.tdf", "cairn", "Stone Cairn", "markers", "allcairn", 1, 1));
  // "features\corpses\": listed under "Corpses" whatever their category says.
  features.push_back(modelFeature("corpses", "wrecks.tdf", "kesrunner_dead", "Runner Wreck",
                                  "debris", "kesrunner_dead", 2, 2));
  features.push_back(modelFeature("corpses", "wrecks.tdf", "kestread_dead", "Treadhauler Wreck",
                                  "debris", "kestread_dead", 3, 3));
  features.push_back(modelFeature("corpses", "wrecks.tdf", "drohopper_dead", "Skimmer Wreck",
                                  "debris", "drohopper_dead", 2, 1));
  features.push_back(spriteFeature("corpses", "wrecks.tdf", "scrap", "ambervale", "Scrap Heap",
                                   "heaps", "wreckage", "scrap", 1));
  // A world's own features keep their categories; "Trees" and "trees" are one group.
  FeatureRecipe oak = spriteFeature("ambervale", "trees.tdf", "amberoak", "ambervale", "Old oak",
                                    "Trees", "ambtrees", "oak", 1);
  oak.tedName = "Amber Oak";
  features.push_back(oak);
  features.push_back(spriteFeature("ambervale", "trees.tdf", "amberpine", "ambervale", "Amber Pine",
                                   "trees", "ambtrees", "pine", 1));
  features.push_back(spriteFeature("ambervale", "trees.tdf", "amberbush", "ambervale", "Thornbush",
                                   "Shrubs", "ambtrees", "bush", 1));
  features.push_back(spriteFeature("ambervale", "trees.tdf", "sapling", "ambervale", "Sapling",
                                   "Trees", "ambtrees", "sapling", 1));
  FeatureRecipe obelisk = modelFeature("ambervale", "ruins.tdf", "amb_obelisk", "Fallen Obelisk",
                                       "Ruins", "amb_obelisk", 2, 2);
  obelisk.world = "ambervale";
  features.push_back(obelisk);
  features.push_back(spriteFeature("ambervale", "ruins.tdf", "amberstone", "ambervale",
                                   "Amber Stone", "Rocks", "ambrocks", "amberstone", 2));
  FeatureRecipe spire = spriteFeature("frostmere", "ice.tdf", "icespire", "frostmere", "Ice Spire",
                                      "Ice", "frostsprites", "icespire", 1);
  spire.archive = kAddon;
  features.push_back(spire);
  FeatureRecipe frostPine = spriteFeature("frostmere", "ice.tdf", "frostpine", "frostmere",
                                          "Frost Pine", "Trees", "frostsprites", "frostpine", 1);
  frostPine.archive = kAddon;
  features.push_back(frostPine);
  // Cindermoor has no feature palette: its sprites have no colours to be drawn in.
  features.push_back(spriteFeature("cindermoor", "ash.tdf", "ashtree", "cindermoor", "Ash Tree",
                                   "Trees", "cindersprites", "ashtree", 1));
  features.push_back(spriteFeature("cindermoor", "ash.tdf", "emberrock", "cindermoor", "Ember Rock",
                                   "Rocks", "cindersprites", "emberrock", 2));
  features.push_back(spriteFeature("duskfen", "fen.tdf", "reeds", "duskfen", "Reeds", "Reeds",
                                   "fensprites", "reeds", 1));
  return features;
}

std::vector<ModelRecipe> featureModelRecipes(const std::vector<FeatureRecipe>& features,
                                             uint32_t seed) {
  std::vector<ModelRecipe> models;
  for (const FeatureRecipe& feature : features) {
    if (feature.object.empty()) continue;
    const Shape shape = feature.folder == "corpses" ? Shape::Wreck : Shape::Monument;
    models.push_back({feature.object, shape, "", seed++, feature.archive});
  }
  return models;
}

SectionRecipe sectionRecipe(std::string world, std::string folder, std::string file, int32_t width,
                            int32_t height, Relief relief, uint32_t jpegId,
                            std::vector<SectionFeature> features = {}) {
  SectionRecipe section;
  section.world = std::move(world);
  section.folder = std::move(folder);
  section.file = std::move(file);
  section.widthCells = width;
  section.heightCells = height;
  section.relief = relief;
  section.jpegId = jpegId;
  section.seed = jpegId;
  section.features = std::move(features);
  return section;
}

std::vector<SectionRecipe> sections() {
  using enum Relief;
  std::vector<SectionRecipe> sections = {
      sectionRecipe("ambervale", "hills", "hill1.tnt", 32, 32, Hills, 0x00010001,
                    {{5, 6, "amberoak"},
                     {20, 9, "amberoak"},
                     {12, 20, "boulder"},
                     {25, 25, "amberpine"},
                     {16, 16, ""}}),
      sectionRecipe("ambervale", "hills", "hill2.tnt", 32, 32, Hills, 0x00010002,
                    {{8, 8, "amberbush"}, {9, 22, "sapling"}, {24, 14, "pebbles"}}),
      sectionRecipe("ambervale", "hills", "hill3.tnt", 32, 32, Crater, 0x00010003),
      // Twice as wide: the second size.
      sectionRecipe("ambervale", "ridges", "ridge1.tnt", 64, 32, Ridge, 0x00010004,
                    {{10, 12, "amberstone"}, {40, 8, "amb_obelisk"}, {52, 24, "cairn"}}),
      sectionRecipe("ambervale", "ridges", "ridge2.tnt", 64, 32, Ridge, 0x00010005,
                    {{30, 16, "kesrunner_dead"}, {44, 20, "scrap"}}),
      sectionRecipe("ambervale", "legacy", "hill4.tnt", 32, 32, Hills, 0x00010006),
      // A folder whose name begins with '.' is no section folder.
      sectionRecipe("ambervale", ".drafts", "draft1.tnt", 32, 32, Flat, 0x00010007),
      sectionRecipe("frostmere", "plains", "plain1.tnt", 32, 32, Flat, 0x00020001),
      sectionRecipe("frostmere", "plains", "plain2.tnt", 32, 32, Flat, 0x00020002,
                    {{6, 6, "icespire"}, {22, 12, "frostpine"}}),
      sectionRecipe("frostmere", "shelf", "shelf1.tnt", 64, 32, Flat, 0x00020003),
      sectionRecipe("cindermoor", "craters", "crater1.tnt", 32, 32, Crater, 0x00030001,
                    {{14, 14, "emberrock"}, {4, 26, "ashtree"}}),
      sectionRecipe("cindermoor", "craters", "crater2.tnt", 64, 32, Crater, 0x00030002),
      sectionRecipe("duskfen", "marsh", "marsh1.tnt", 32, 32, Hills, 0x00040001,
                    {{10, 10, "reeds"}}),
  };
  // The older terrain form: cells and a minimap, no tile grid.
  SectionRecipe old = sectionRecipe("ambervale", "legacy", "oldhill.tnt", 32, 32, Hills, 0,
                                    {{7, 7, "amberoak"}, {18, 11, "boulder"}});
  old.version = 0x2010;
  old.seed = 0x00010100;
  sections.push_back(old);
  for (SectionRecipe& section : sections) {
    if (section.world == "frostmere") section.archive = kAddon;
  }
  return sections;
}

std::vector<StrayFileRecipe> strayFiles() {
  return {
      // A plain file in a world's folder: an empty folder in the catalogue.
      {"sections\\ambervale\\readme.txt", "Sections drawn for the demo set.\r\n", kCore},
      // A plain file beside the worlds: no world.
      {"sections\\notes.txt", "Worlds of the demo set.\r\n", kCore},
  };
}

MapPackageRecipe packageRecipe(std::string file, std::string mapName, std::string world,
                               std::string terrainWorld, int32_t widthUnits, int32_t heightUnits,
                               std::string missionName, uint32_t seed) {
  MapPackageRecipe package;
  package.file = std::move(file);
  package.mapName = std::move(mapName);
  package.world = std::move(world);
  package.terrainWorld = std::move(terrainWorld);
  package.widthUnits = widthUnits;
  package.heightUnits = heightUnits;
  package.missionName = std::move(missionName);
  package.seed = seed;
  return package;
}

std::vector<MapPackageRecipe> packages() {
  // Its world is the one the start-up dialog selects; units of both sides and of
  // the add-on archive, and a use-only list.
  MapPackageRecipe crossing = packageRecipe("ambervale_crossing.zmp", "ambervale_crossing",
                                            "ambervale", "ambervale", 4, 3, "Amber Crossing", 101);
  crossing.missionDescription = "Two outposts hold the fords of the Amber river.";
  crossing.briefing = "Hold the northern ford.\r\nThe Drovane bastion guards the south bank.\r\n";
  crossing.startPositions = {{16, 16}, {110, 80}};
  crossing.units = {{"kesrunner", 10, 12, 0},  {"kestread", 20, 14, 0},   {"keswarden", 24, 26, 0},
                    {"kesglider", 34, 30, 0},  {"drohopper", 100, 70, 1}, {"dromender", 94, 74, 1},
                    {"drobastion", 104, 56, 1}};
  crossing.excludedUnits = {"kesspire", "drolancer"};
  crossing.scatteredFeatures = 40;
  // Another world; the members' name is not the package's (a package renamed
  // after it was saved); no briefing text.
  MapPackageRecipe lake = packageRecipe("frostmere_lake.zmp", "lake", "frostmere", "frostmere", 2,
                                        2, "Frozen Lake", 102);
  lake.missionDescription = "Skirmish on the ice.";
  lake.startPositions = {{12, 12}, {52, 52}};
  lake.scatteredFeatures = 12;
  // The world in other letter case than its folder's name.
  MapPackageRecipe capitals =
      packageRecipe("ambervale_capitals.zmp", "ambervale_capitals", "AmberVale", "ambervale", 2, 2,
                    "Amber in Capitals", 103);
  capitals.startPositions = {{32, 32}};
  capitals.units = {{"kesscout", 30, 36, 0}};
  MapPackageRecipe noInformation =
      packageRecipe("no_information.zmp", "no_information", "ambervale", "ambervale", 2, 2,
                    "No Information", 104);
  noInformation.outcome = PackageOutcome::NoOta;
  MapPackageRecipe damaged = packageRecipe("damaged_terrain.zmp", "damaged_terrain", "ambervale",
                                           "ambervale", 2, 2, "Damaged Terrain", 105);
  damaged.startPositions = {{20, 20}, {44, 44}};
  damaged.outcome = PackageOutcome::FailsToLoad;
  return {crossing, lake, capitals, noInformation, damaged};
}

// The large set's map: 16 x 16 units with eight start positions, hundreds of units
// of both sides on a loose grid and hundreds of features.
MapPackageRecipe largePackage(const std::vector<UnitRecipe>& units) {
  MapPackageRecipe large = packageRecipe("large_battlefield.zmp", "large_battlefield", "ambervale",
                                         "ambervale", 16, 16, "Large Battlefield", 201);
  large.missionDescription = "Eight players on a wide field.";
  large.briefing = "Every side starts in a corner or at the middle of an edge.\r\n";
  large.startPositions = {{24, 24},   {256, 24}, {488, 24},  {24, 256},
                          {488, 256}, {24, 488}, {256, 488}, {488, 488}};
  std::vector<const UnitRecipe*> placeable;
  for (const UnitRecipe& unit : units) {
    if (unit.listed == Listed::Unit || unit.listed == Listed::Building) placeable.push_back(&unit);
  }
  for (int32_t i = 0; i < 320; ++i) {
    const UnitRecipe& unit = *placeable[size_t(i) * 7 % placeable.size()];
    const uint32_t jitter = Noise::At(large.seed, i, 0);
    large.units.push_back({unit.objectName, 12 + i % 20 * 25 + int32_t(jitter % 6),
                           12 + i / 20 * 31 + int32_t(jitter / 8 % 6), i % 8});
  }
  large.excludedUnits = {"keswarden", "kesx007", "drox013"};
  large.scatteredFeatures = 900;
  return large;
}

// The large set's extra units: for each side, units and buildings spread over
// classes, with footprints, move classes and slopes that vary from one to the next;
// every tenth leaves a wreck among the corpses.
void addLargeUnits(DemoSet& set) {
  const char* const classes[] = {"Vehicles",  "Walkers",   "Outpost",  "Structures", "Aircraft",
                                 "Artillery", "Engineers", "Defences", "Scouts",     "Haulers"};
  const char* const moves[] = {"WHEELS2", "TRACKS3", "HOVER2", "", "MARSHFOOT"};
  for (const SideRecipe& side : set.sides) {
    if (!side.read) continue;
    const std::string prefix = os::toLowerAscii(side.prefix);
    for (int i = 0; i < 150; ++i) {
      char base[32];
      std::snprintf(base, sizeof base, "%sx%03d", prefix.c_str(), i);
      const int32_t bmcode = i % 4 == 3 ? 0 : 1;
      UnitRecipe unit =
          unitRecipe(base, side.name + " Model " + std::to_string(i), "Model " + std::to_string(i),
                     classes[i % 10], "Generated unit " + std::to_string(i), side.name, bmcode);
      if (bmcode == 0) {
        const int32_t fx = 2 + i % 5, fz = 2 + i % 3;
        unit = withFootprint(unit, fx, fz, fx, fz);
        unit.maxSlope = 4 + i % 17;
      } else if (i % 3 == 0) {
        unit = withFootprint(unit, 1 + i % 3, 1 + i % 2, 1 + i % 3, 1 + i % 2);
      } else {
        const char* move = moves[i % 5];
        const int32_t size = std::string(move) == "WHEELS2"   ? 2
                             : std::string(move) == "TRACKS3" ? 3
                                                              : 1;
        const int32_t fx = std::string(move) == "HOVER2" ? 2 : size;
        unit = withMovement(unit, move, fx, std::string(move) == "HOVER2" ? 1 : size);
      }
      set.units.push_back(unit);
      if (i % 10 == 1) {
        set.features.push_back(modelFeature(
            "corpses", "generated.tdf", unit.objectName + "_dead", unit.tedName + " Wreck",
            "debris", unit.objectName + "_dead", unit.catalogFootprintX, unit.catalogFootprintZ));
      }
    }
  }
}

// The large set's extra features: sixty sprites in every world.
void addLargeFeatures(DemoSet& set) {
  const SpriteKind kinds[] = {SpriteKind::Tree, SpriteKind::Pine,    SpriteKind::Bush,
                              SpriteKind::Rock, SpriteKind::Pebbles, SpriteKind::Crystal};
  const char* const categories[] = {"Trees", "Trees", "Shrubs", "Rocks", "Rocks", "Crystals"};
  uint32_t seed = 1000;
  for (const WorldRecipe& world : set.worlds) {
    const std::string gaf = world.name.substr(0, 4) + "many";
    for (int i = 0; i < 60; ++i) {
      const std::string sequence = "s" + std::to_string(i);
      set.sprites.push_back({gaf, sequence, kinds[i % 6], uint8_t(i % 3), i % 11 == 5, 1 + i % 3,
                             seed++, world.archive});
      FeatureRecipe feature = spriteFeature(world.name, "many" + std::to_string(i / 20) + ".tdf",
                                            world.name + "_f" + std::to_string(i), world.name,
                                            "Generated feature " + std::to_string(i),
                                            categories[i % 6], gaf, sequence, 1 + i % 2);
      feature.archive = world.archive;
      set.features.push_back(feature);
    }
  }
}

// The large set's extra sections: ten folders of ten in the first world, four of
// five in the others; each section its own terrain picture.
void addLargeSections(DemoSet& set) {
  const Relief reliefs[] = {Relief::Hills, Relief::Ridge, Relief::Crater, Relief::Hills};
  for (size_t w = 0; w < set.worlds.size(); ++w) {
    const WorldRecipe& world = set.worlds[w];
    const int folders = w == 0 ? 10 : 4;
    const int perFolder = w == 0 ? 10 : 5;
    for (int f = 0; f < folders; ++f) {
      for (int s = 0; s < perFolder; ++s) {
        const uint32_t id = uint32_t(w + 1) << 16 | uint32_t(0x100 + f * 16 + s);
        const bool wide = (f + s) % 4 == 1;
        const Relief relief = world.name == "frostmere" ? Relief::Flat : reliefs[(f + s) % 4];
        SectionRecipe section =
            sectionRecipe(world.name, "area" + std::to_string(f),
                          "part" + std::to_string(s) + ".tnt", wide ? 64 : 32, 32, relief, id);
        section.archive = world.archive;
        set.sections.push_back(section);
      }
    }
  }
}

}  // namespace

std::string SideLogo(const SideRecipe& side) {
  return os::toLowerAscii(side.name + "logo");
}

const char* ArchiveName(Archive archive) {
  return archive == Archive::Core ? kCoreArchive : kAddonArchive;
}

DemoSet MakeDemoSet(DemoSize size) {
  DemoSet set;
  set.size = size;
  set.worlds = worlds();
  set.sides = sides();
  set.moveClasses = moveClasses();
  set.units = units();
  set.sprites = sprites();
  set.features = features();
  set.sections = sections();
  set.strayFiles = strayFiles();
  if (size == DemoSize::Large) {
    addLargeUnits(set);
    addLargeFeatures(set);
    addLargeSections(set);
  }
  set.packages = packages();
  if (size == DemoSize::Large) set.packages.push_back(largePackage(set.units));
  set.models = unitModels(set.units, set.sides);
  const std::vector<ModelRecipe> featureModels = featureModelRecipes(set.features, 500);
  set.models.insert(set.models.end(), featureModels.begin(), featureModels.end());
  return set;
}

}  // namespace demodata
