#pragma once
// What the map model needs from the editor's game data. The map view holds the item
// catalogue and the palette tables and implements this for the one MapData it owns;
// the map model stays free of the editor's windows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A feature of the item catalogue, as a feature type's sprite is made from it.
struct CatalogFeatureSource {
  std::string gafPath;    // "anims\%s.gaf"; empty for a model feature
  std::string sequence;   // GAF sequence name
  std::string world;      // whose feature palette colours the sprite
  std::string modelPath;  // "objects3d\%s.3do"; empty for a sprite feature
  int32_t footprintX = 0;
  int32_t footprintZ = 0;
};

class MapGameData {
 public:
  virtual ~MapGameData() = default;
  // The last catalogue feature whose name equals the given one without regard to case.
  virtual std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view name) const = 0;
};
