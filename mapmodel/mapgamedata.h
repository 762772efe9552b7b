#pragma once
// What the map model needs from the editor's game data. The map view holds the item
// catalogue, the palette tables and the default sprite and implements this for the
// one MapData it owns; the map model stays free of the editor's windows.
#include "mapmodel/namedpalette.h"
#include "renderer/zephdevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A feature of the item catalogue, as a feature type's sprite is made from it.
struct CatalogFeatureSource {
  std::string gafPath;    // "anims\%s.gaf"; empty for a model feature
  std::string sequence;   // GAF sequence name
  std::string world;      // whose feature palette colours the sprite
  std::string modelPath;  // "objects3d\%s.3do"; empty for a sprite feature
  int32_t footprintX = 0;
  int32_t footprintZ = 0;
};

// The default properties a unit gets when placed, changed by the default-unit dialog
// and carried by the scenario data file.
struct UnitDefaults {
  int32_t health = 100;  // percent
  int32_t armor = 100;
  int32_t weapon = 100;
  int32_t veteran = 0;  // level 0-9

  bool operator==(const UnitDefaults&) const = default;
};

// A unit or building of the item catalogue, as scenario files name it. The views
// point into the catalogue's records and stay valid while the catalogue is unchanged.
struct CatalogUnitEntry {
  std::string_view modelPath;  // "objects3d\%s.3do": its file name is the object name
  std::string_view unitClass;  // "tedclass"
  std::string_view name;       // "tedname", or "name" without one
  UnitDefaults* defaults;      // null for a building, which has none

  // What the editor shows and scripts name the unit by: its class, a blank, its name.
  std::string DisplayName() const {
    std::string text(unitClass);
    text += ' ';
    text += name;
    return text;
  }
};

class MapGameData {
 public:
  virtual ~MapGameData() = default;
  // The last catalogue feature whose name equals the given one without regard to case.
  virtual std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view name) const = 0;
  // The catalogue's units, then its buildings, each in catalogue order: the order in
  // which unit names are looked up.
  virtual std::vector<CatalogUnitEntry> CatalogUnits() = 0;

  // Palettes by world name, and sides by name or name prefix, without regard to case.
  // Game data that holds no such palette answers null: sprites are then made without
  // texture and the minimap and radar use palette index 0 throughout.
  virtual const NamedPalette16* FindWorldFeaturePalette(std::string_view) const { return nullptr; }
  virtual const NamedPaletteRGBA* FindWorldPaletteRGBA(std::string_view) const { return nullptr; }
  virtual const NamedPalette16* FindSidePalette(std::string_view) const { return nullptr; }
  // The 64 x 64 placeholder that stands for sprites of a single pixel. It stays the
  // view's: feature types hold it without ever releasing it.
  virtual ZephTexture DefaultFeatureTexture() const { return nullptr; }
};
