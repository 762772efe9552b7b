// Placing on the map view: a left press puts the item chosen in the catalogue where
// the mouse is, be it a new trigger's first corner, a player's start position, a map
// section, a unit or building, or a feature.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/mapviewplaces.h"
#include "editor/sectionpreview.h"
#include "mapmodel/tntimage.h"

#include <optional>

namespace {

constexpr const char* kOutsideMap = "outside the map";

// Where the player (1-8) starts; none when the map has no start position for it.
std::optional<CPoint> StartOf(const MapData& map, int32_t player) {
  for (const StartPosition& start : map.StartPositions()) {
    if (start.player == player) return CPoint(start.x, start.z);
  }
  return std::nullopt;
}

}  // namespace

CatalogItem CLandrithView::CaretCatalogItem() const {
  if (!g_pItemView) return kNoCatalogItem;
  return g_pItemView->CatalogItemOf(g_pItemView->Tree().GetCaretItem());
}

// The next press selects instead of placing.
void CLandrithView::MoveCaretToParent() {
  if (!g_pItemView) return;
  CItemTreeCtrl& tree = g_pItemView->Tree();
  if (HTREEITEM caret = tree.GetCaretItem()) tree.SelectItem(tree.GetParentItem(caret));
}

// Places what the catalogue's caret item stands for. False when that item places
// nothing, so the press selects instead.
bool CLandrithView::PlaceCatalogItem(CPoint point) {
  const CatalogItem item = CaretCatalogItem();
  if (item == kNoCatalogItem) return false;
  ItemCatalog& catalog = g_pItemView->Catalog();
  const CatalogKind kind = catalog.Node(item).kind;
  if (kind == CatalogKind::Trigger) {
    if (!m_edit.showTriggers) return false;
    const CPoint cell = ClampedCellUnder(point);
    SetMode(NewTriggerDrag{cell, cell});
    StartDragCapture(kTriggerScrollTimer);
    return true;
  }
  const CPoint cell = CellUnder(point);
  std::string refusal;
  if (kind == CatalogKind::StartPosition) {
    PlaceStartPosition(cell);
  } else if (const CatalogSection* section = catalog.SectionAt(item)) {
    refusal = PasteCatalogSection(*section, point);
  } else if (const CatalogUnit* unit = catalog.UnitAt(item)) {
    PlaceCatalogUnit(*unit, cell);
  } else if (const CatalogUnit* building = catalog.BuildingAt(item)) {
    PlaceCatalogUnit(*building, cell);
  } else if (const CatalogFeature* feature = catalog.FeatureAt(item)) {
    PlaceCatalogFeature(*feature, cell);
  } else {
    return false;
  }
  // Why this press placed nothing, or why the same press again would not.
  if (refusal.empty()) refusal = placementRefusal(point);
  ShowCellStatus(ClampedCellUnder(point), refusal);
  return true;
}

std::string CLandrithView::placementRefusal(CPoint point) {
  const CatalogItem item = CaretCatalogItem();
  if (item == kNoCatalogItem || !std::holds_alternative<NoEditMode>(m_edit.mode)) return {};
  ItemCatalog& catalog = g_pItemView->Catalog();
  const CPoint cell = CellUnder(point);
  if (catalog.Node(item).kind == CatalogKind::StartPosition)
    return IsOnMap(cell) ? std::string() : kOutsideMap;
  if (const CatalogSection* section = catalog.SectionAt(item))
    return section->preview ? section->preview->fault : std::string();
  if (const CatalogUnit* unit = catalog.UnitAt(item)) return unitPlacementRefusal(*unit, cell);
  if (const CatalogUnit* building = catalog.BuildingAt(item))
    return unitPlacementRefusal(*building, cell);
  if (catalog.FeatureAt(item)) {
    if (!IsOnMap(cell)) return kOutsideMap;
    if (m_map->GetCell(cell.x, cell.y).featureId == kNoPlacementFeatureId)
      return "this cell takes no features";
  }
  return {};
}

std::string CLandrithView::unitPlacementRefusal(const CatalogUnit& unit, CPoint cell) const {
  using Refusal = MapData::UnitPlacement::Refusal;
  const MapData::UnitPlacement placement = m_map->CheckUnitPlacement(
      cell.x, cell.y, unit.footprintX, unit.footprintZ, unit.bmcode, unit.maxSlope);
  switch (placement.refusal) {
    case Refusal::None: return {};
    case Refusal::OutsideMap: return kOutsideMap;
    case Refusal::TooSteep: return "too steep";
    case Refusal::Overlaps:
      return "overlaps " + g_pItemView->Catalog().UnitNameOf(
                               m_map->Units()[size_t(placement.overlappedUnit)].unitName);
  }
  return {};
}

// The map reports a missing player choice itself.
void CLandrithView::PlaceStartPosition(CPoint cell) {
  // A start position off the map would be saved where no player can start.
  if (!IsOnMap(cell)) return;
  const int32_t playerIndex = g_PlayerCombo.GetCurSel();
  const std::optional<CPoint> before = StartOf(*m_map, playerIndex + 1);
  m_map->SetStartPosition(cell.x, cell.y, playerIndex);
  if (StartOf(*m_map, playerIndex + 1) != before) MapChanged();
  Invalidate();
}

// The mouse marks the section's bottom-right block, as its preview shows it.
std::string CLandrithView::PasteCatalogSection(const CatalogSection& section, CPoint point) {
  // A file that cannot be pasted (empty, damaged, of an unknown version or without
  // terrain grids) is refused with its reason; the editor goes on.
  const LoadedTnt loaded = LoadTnt(section.path.c_str());
  if (std::string fault = SectionPasteFault(loaded); !fault.empty()) return fault;
  const TntImage& image = loaded.image;
  const CPoint block = BlockUnder(point);
  const int32_t blockCells = mapview::kBlockPixels / mapview::kCellPixels;
  const int32_t left = (block.x - (image.width / blockCells - 1)) * blockCells;
  const int32_t top = (block.y - (image.height / blockCells - 1)) * blockCells;
  // Features of the section may be models, drawn by the engine's one model renderer.
  bool pasted = false;
  {
    const os::TimedLock lock(m_modelMutex, kModelMutexWaitMs);
    if (lock.locked()) pasted = m_map->PasteSection(&image, left, top, 0);
  }
  if (!pasted) return {};
  m_map->BuildMinimap(m_map->WorldName(), true);
  MapChanged();
  return {};
}

void CLandrithView::PlaceCatalogUnit(const CatalogUnit& unit, CPoint cell) {
  // Without the model mutex nothing is placed: rendering the unit's sprite needs it.
  const os::TimedLock lock(m_modelMutex, kModelMutexWaitMs);
  if (!lock.locked()) return;
  const size_t before = m_map->Units().size();
  m_map->PlaceUnit(unit.modelPath.c_str(), unit.side.c_str(), cell.x, cell.y, unit.footprintX,
                   unit.footprintZ, g_PlayerCombo.GetCurSel(), unit.bmcode, unit.maxSlope);
  if (m_map->Units().size() != before) MapChanged();
  Invalidate();
}

void CLandrithView::PlaceCatalogFeature(const CatalogFeature& feature, CPoint cell) {
  const os::TimedLock lock(m_modelMutex, kModelMutexWaitMs);
  if (!lock.locked()) return;
  const uint16_t before = m_map->GetCell(cell.x, cell.y).featureId;
  const bool isModel = feature.gafPath.empty();
  m_map->PlaceFeature(cell.x, cell.y, isModel ? feature.modelPath.c_str() : feature.gafPath.c_str(),
                      feature.name.c_str(), isModel ? nullptr : feature.sequence.c_str(),
                      isModel ? nullptr : m_worldName.c_str(), feature.footprintX,
                      feature.footprintZ);
  if (IsOnMap(cell) && m_map->GetCell(cell.x, cell.y).featureId != before) MapChanged();
  Invalidate();
}
