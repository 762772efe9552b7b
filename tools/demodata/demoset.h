#pragma once
// What the demo game data set holds: every world, side, move class, unit, feature,
// sprite, section and map package, with the values its files carry and, for the
// small set, what the editor's catalogue must make of them. The generator writes
// the files from these records; the editor's tests compare what they read with
// them. All names and pictures are made up for the set.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace demodata {

enum class DemoSize { Small, Large };

// The two archives of the program folder, mounted ".ufo" first, then ".qva".
enum class Archive { Core, Addon };
inline constexpr char kCoreArchive[] = "demodata.qva";
inline constexpr char kAddonArchive[] = "demoaddon.ufo";
inline constexpr char kMapsFolder[] = "Maps";
const char* ArchiveName(Archive archive);

// Every file in the archives is dated this instant (2000-07-01 00:00:00 UTC), and
// the archives' trailers carry its year.
inline constexpr int64_t kPackTime = 962409600;

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
};

// The colours a world's terrain, palettes and sprites are made of.
struct WorldLook {
  Rgb low;     // ground at height 0
  Rgb high;    // ground at height 255
  Rgb accent;  // specks and stripes
  Rgb foliage;
};

struct WorldRecipe {
  std::string name;               // folder of "sections\" (listings give names in lower case)
  bool hasFeaturePalette = true;  // "palettes\%s_features.pcx"
  bool hasPalette = true;         // "palettes\%s.pcx"
  WorldLook look;
  Archive archive = Archive::Core;  // where its palettes, sections and tiles lie
};

// A section of "gamedata\sidedata.tdf".
struct SideRecipe {
  std::string section;       // "SIDE0"
  std::string name;          // "name"
  std::string prefix;        // "nameprefix"
  std::string paletteValue;  // "palette": "kessari.pal" loads "palettes\kessari.pcx"
  Rgb team;                  // the side's colour ramp in its palette
  bool read = true;          // false: the editor's side loop never reaches it
};

// A section of "gamedata\moveinfo.tdf".
struct MoveClassRecipe {
  std::string section;  // "CLASS0"
  std::string name;     // "Name"
  int32_t footprintX = 0;
  int32_t footprintZ = 0;
};

enum class Shape { Vehicle, Walker, Hover, Flyer, Building, Tower, Wreck, Monument };

// A model "objects3d\%s.3do".
struct ModelRecipe {
  std::string objectName;
  Shape shape = Shape::Vehicle;
  std::string logo;  // texture of the model's emblem ("kessarilogo"), or none
  uint32_t seed = 0;
  Archive archive = Archive::Core;
};

// What the item catalogue makes of a unit file.
enum class Listed { Unit, Building, Dropped, Skipped };

// A unit file "units\%s" with its [UNITINFO] values; an absent value is not
// written. `hasUnitInfo` false writes a file without that section.
struct UnitRecipe {
  std::string file;  // "kesrunner.fbi"
  bool hasUnitInfo = true;
  std::string objectName;
  std::string tedName;
  std::string name;
  std::string tedClass;
  std::string description;
  std::string side;
  int32_t bmcode = 1;
  std::optional<int32_t> footprintX;
  std::optional<int32_t> footprintZ;
  std::optional<int32_t> maxSlope;
  std::string movementClass;
  Archive archive = Archive::Core;
  // The catalogue record it must give.
  Listed listed = Listed::Unit;
  int32_t catalogFootprintX = 1;
  int32_t catalogFootprintZ = 1;
};

enum class SpriteKind { Tree, Pine, Bush, Rock, Pebbles, Scrap, Crystal, Dot };

// One sequence of an "anims\%s.gaf" file.
struct SpriteRecipe {
  std::string gaf;       // file base name
  std::string sequence;  // "seqname"
  SpriteKind kind = SpriteKind::Tree;
  uint8_t compression = 0;  // of every frame: raw, run-length form 1 or 2
  bool subFrames = false;   // frames made of a trunk and a translucent crown
  int32_t frameCount = 1;
  uint32_t seed = 0;
  Archive archive = Archive::Core;
};

// A section of a feature file "features\%s\%s" (folder, file).
struct FeatureRecipe {
  std::string folder;  // "all worlds", "corpses" or a world
  std::string file;    // "rocks.tdf"
  std::string name;    // the section's name
  std::string world;
  std::string tedName;
  std::string description;
  std::string category;
  int32_t footprintX = 1;
  int32_t footprintZ = 1;
  std::string object;  // "object": a model feature
  std::string gaf;     // "filename": a sprite feature
  std::string sequence;
  Archive archive = Archive::Core;
  // The catalogue's category: the folder's for "all worlds" and "corpses".
  std::string catalogCategory;
};

// A placed feature or reserved cell value in a section.
struct SectionFeature {
  int32_t x = 0, z = 0;
  std::string name;  // a feature's name; empty: `reserved` is stored as is
  uint16_t reserved = 0xFFFC;
};

enum class Relief { Hills, Ridge, Flat, Crater };

// A terrain file "sections\%s\%s\%s" (world, folder, file).
struct SectionRecipe {
  std::string world;
  std::string folder;
  std::string file;  // "hill1.tnt"
  int32_t widthCells = 32;
  int32_t heightCells = 32;
  int32_t version = 0x4000;  // 0x2010: the older form, minimap only
  Relief relief = Relief::Hills;
  uint32_t jpegId = 0;  // "terrain\%08x.jpg" its tiles come from
  uint32_t seed = 0;
  std::vector<SectionFeature> features;
  Archive archive = Archive::Core;
};

// A file that is not game data where the editor lists game data.
struct StrayFileRecipe {
  std::string path;
  std::string text;
  Archive archive = Archive::Core;
};

// What the editor makes of a map package it is asked to open.
enum class PackageOutcome {
  Loads,
  NoOta,        // no map information file: its world cannot be read
  FailsToLoad,  // its terrain file is cut short: the load fails
};

// A unit placed on a package's map.
struct MapUnitRecipe {
  std::string unit;  // object name of a unit of the set
  int32_t x = 0, z = 0;
  int32_t player = 0;  // 0-7
};

// A map package "Maps\%s" whose members are "zmap\<mapName>.tnt" and the others of
// a saved map. Its terrain is laid from the current-form sections of its world, with
// their features, more of the world's features scattered over it, units and start
// positions.
struct MapPackageRecipe {
  std::string file;          // "ambervale_crossing.zmp"
  std::string mapName;       // differs from the file's name for one package
  std::string world;         // as its information file names it, letter case and all
  std::string terrainWorld;  // the world whose sections make its terrain
  int32_t widthUnits = 2;    // of 32 cells
  int32_t heightUnits = 2;
  std::string missionName;
  std::string missionDescription;
  std::string briefing;
  std::vector<std::pair<int32_t, int32_t>> startPositions;  // cells; players 1, 2, ...
  std::vector<MapUnitRecipe> units;
  // Units of the set the use-only list leaves out; none: the map uses all units
  // and the package holds no use-only list.
  std::vector<std::string> excludedUnits;
  int32_t scatteredFeatures = 0;
  uint32_t seed = 0;
  PackageOutcome outcome = PackageOutcome::Loads;
};

struct DemoSet {
  DemoSize size = DemoSize::Small;
  std::vector<WorldRecipe> worlds;
  std::vector<SideRecipe> sides;
  std::vector<MoveClassRecipe> moveClasses;
  std::vector<UnitRecipe> units;
  std::vector<ModelRecipe> models;
  std::vector<SpriteRecipe> sprites;
  std::vector<FeatureRecipe> features;
  std::vector<SectionRecipe> sections;
  std::vector<StrayFileRecipe> strayFiles;
  std::vector<MapPackageRecipe> packages;
};

DemoSet MakeDemoSet(DemoSize size);
// The texture of a side's emblem ("kessarilogo"), which its units' models show.
std::string SideLogo(const SideRecipe& side);

}  // namespace demodata
