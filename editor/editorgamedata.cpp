/*
 * Forwards each palette lookup to the palette tables, and each catalogue lookup to the catalogue
 * of the item view that g_pItemView points to.
 */
#include "editor/editorgamedata.h"

#include "editor/itemview.h"

const NamedPalette16* EditorGameData::FindWorldFeaturePalette(std::string_view world) const {
  return m_palettes.FindWorldFeaturePalette(world);
}

const NamedPaletteRGBA* EditorGameData::FindWorldFeaturePaletteRGBA(std::string_view world) const {
  return m_palettes.FindWorldFeaturePaletteRGBA(world);
}

const NamedPalette16* EditorGameData::FindWorldPalette(std::string_view world) const {
  return m_palettes.FindWorldPalette(world);
}

const NamedPaletteRGBA* EditorGameData::FindWorldPaletteRGBA(std::string_view world) const {
  return m_palettes.FindWorldPaletteRGBA(world);
}

const NamedPalette16* EditorGameData::FindSidePalette(std::string_view side) const {
  return m_palettes.FindSidePalette(side);
}

const NamedPaletteRGBA* EditorGameData::FindSidePaletteRGBA(std::string_view side) const {
  return m_palettes.FindSidePaletteRGBA(side);
}

std::optional<CatalogFeatureSource> EditorGameData::FindCatalogFeature(
    std::string_view name) const {
  // With no item view the feature lookup gives nullopt and the unit list is empty, so the map
  // model can ask while there is no catalogue pane.
  if (!g_pItemView) return std::nullopt;
  return g_pItemView->Catalog().FindCatalogFeature(name);
}

std::vector<CatalogUnitEntry> EditorGameData::CatalogUnits() {
  if (!g_pItemView) return {};
  return g_pItemView->Catalog().CatalogUnits();
}
