#pragma once
// Game data for the map-image benchmarks: no catalogue, and one world palette of
// random colours (a fixed seed, so every run sees the same one) for every world.
#include "mapmodel/mapgamedata.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace bench {

class PaletteGameData : public MapGameData {
 public:
  explicit PaletteGameData(uint32_t seed) {
    std::mt19937 random(seed);
    for (uint8_t& byte : m_palette.colors) byte = uint8_t(random());
  }
  std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view) const override {
    return std::nullopt;
  }
  std::vector<CatalogUnitEntry> CatalogUnits() override { return {}; }
  const NamedPaletteRGBA* FindWorldPaletteRGBA(std::string_view) const override {
    return &m_palette;
  }

 private:
  NamedPaletteRGBA m_palette;
};

}  // namespace bench
