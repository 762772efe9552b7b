#pragma once
// The set's world palettes served to the map model as the editor's map view serves
// them: the minimap and radar image of every terrain file the generator writes take
// their colours from them, as those of a map the editor saves do.
#include "mapmodel/mapgamedata.h"
#include "mapmodel/namedpalette.h"
#include "tools/demodata/demoset.h"

#include <optional>
#include <string_view>
#include <vector>

namespace demodata {

class WorldPalettes : public MapGameData {
 public:
  explicit WorldPalettes(const DemoSet& set);

  // No catalogue: terrain files name their features only.
  std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view) const override {
    return std::nullopt;
  }
  std::vector<CatalogUnitEntry> CatalogUnits() override { return {}; }
  const NamedPaletteRGBA* FindWorldPaletteRGBA(std::string_view world) const override;

 private:
  std::vector<NamedPaletteRGBA> m_palettes;
};

}  // namespace demodata
