#pragma once
// The game data the map model asks the editor for: the world and side palettes read
// once at start-up, the item catalogue's features and units, and the map view's
// placeholder sprite. The map view owns one and hands it to its map; the radar and
// the section view's thumbnails colour their pictures with its palettes.
#include "editor/palettetables.h"
#include "mapmodel/mapgamedata.h"

#include <optional>
#include <string_view>
#include <vector>

class EditorGameData final : public MapGameData {
 public:
  // The worlds of the mounted archives, then the sides.
  void LoadPalettes() { m_palettes.LoadWorlds(); }

  // The first record of its table whose name (for sides: name or name prefix) equals
  // the given one without regard to case; null when none does.
  const NamedPalette16* FindWorldFeaturePalette(std::string_view world) const override;
  const NamedPaletteRGBA* FindWorldFeaturePaletteRGBA(std::string_view world) const;
  const NamedPalette16* FindWorldPalette(std::string_view world) const;
  const NamedPaletteRGBA* FindWorldPaletteRGBA(std::string_view world) const override;
  const NamedPalette16* FindSidePalette(std::string_view side) const override;
  const NamedPaletteRGBA* FindSidePaletteRGBA(std::string_view side) const;

  // The catalogue pane's records; none while there is no catalogue pane.
  std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view name) const override;
  std::vector<CatalogUnitEntry> CatalogUnits() override;

  // The view makes the texture with its device and releases it; null until then.
  void SetDefaultFeatureTexture(ZephTexture texture) { m_defaultFeatureTexture = texture; }
  ZephTexture DefaultFeatureTexture() const override { return m_defaultFeatureTexture; }

 private:
  PaletteTables m_palettes;
  ZephTexture m_defaultFeatureTexture = nullptr;
};
