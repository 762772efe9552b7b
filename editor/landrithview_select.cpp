// Selections on the map view: which placed unit, feature, start position or trigger
// the mouse picked, and the commands of the map's popup menu that act on them.
// Selections are indices and ids, checked against the map's lists before each use.
#include "editor/landrithview.h"
#include "editor/mapviewplaces.h"
#include "editor/resource.h"
#include "editor/triggerpropertiesdlg.h"
#include "editor/unitpropertiesdlg.h"
#include "mapmodel/scenarioscript.h"

#include <algorithm>
#include <cstring>
#include <string>

void CLandrithView::MapEditCommands() {
  MapCommand(ID_DELETE_UNIT, [this] { OnDeleteUnit(); });
  MapCommand(ID_UNIT_PROPERTIES, [this] { OnUnitProperties(); });
  MapCommand(ID_DELETE_FEATURE, [this] { OnDeleteFeature(); });
  MapCommand(ID_DELETE_STARTPOS, [this] { OnDeleteStartPosition(); });
  MapCommand(ID_DELETE_TRIGGER, [this] { OnDeleteTrigger(); });
  MapCommand(ID_TRIGGER_PROPERTIES, [this] { OnTriggerProperties(); });
}

// --- What is selected ---

PlacedUnit* CLandrithView::SelectedUnit() {
  const int32_t index = m_edit.selection.unit;
  std::vector<PlacedUnit>& units = m_map->Units();
  if (index < 0 || size_t(index) >= units.size()) return nullptr;
  return &units[size_t(index)];
}

const FeatureType* CLandrithView::SelectedFeatureType() const {
  if (m_edit.selection.featureId == kNoFeature || !m_map) return nullptr;
  return m_map->FindFeatureType(m_edit.selection.featureId);
}

ScriptTrigger* CLandrithView::SelectedTrigger() {
  const int32_t index = m_edit.selection.trigger;
  std::vector<ScriptTrigger>& triggers = theScenarioScript.triggers;
  if (index < 0 || size_t(index) >= triggers.size()) return nullptr;
  return &triggers[size_t(index)];
}

void CLandrithView::ClearObjectSelections() {
  MapSelection& selection = m_edit.selection;
  selection.unit = -1;
  selection.featureId = kNoFeature;
  selection.startPosition = 0;
}

// The Edit menu's modes outlive the map; drags of what was on it do not.
void CLandrithView::ForgetSelections() {
  m_edit.selection = MapSelection{};
  if (!InLassoMode() && !std::holds_alternative<ClearAreaMode>(m_edit.mode)) SetMode(NoEditMode{});
}

// The first placed unit, feature or start position under the map pixel becomes the
// selection; which kind, or none.
std::optional<ObjectDrag::Kind> CLandrithView::SelectObjectAt(CPoint pixel) {
  ClearObjectSelections();
  const std::vector<PlacedUnit>& units = m_map->Units();
  for (size_t i = 0; i < units.size(); ++i) {
    const int32_t height = m_map->GetCell(units[i].x, units[i].z).height;
    if (mapview::UnitRect(units[i], height).PtInRect(pixel)) {
      m_edit.selection.unit = int32_t(i);
      return ObjectDrag::Kind::Unit;
    }
  }
  if (SelectFeatureAt(pixel)) return ObjectDrag::Kind::Feature;
  for (const StartPosition& start : m_map->StartPositions()) {
    if (mapview::StartPositionRect(start).PtInRect(pixel)) {
      m_edit.selection.startPosition = start.player;
      return ObjectDrag::Kind::StartPosition;
    }
  }
  return std::nullopt;
}

// Features by cell, row by row. A cell whose id names no feature type (left by a
// damaged file or a removed type) has nothing to select.
bool CLandrithView::SelectFeatureAt(CPoint pixel) {
  const std::span<const MapCell> cells = m_map->Cells();
  const int32_t width = m_map->Width();
  for (int32_t z = 0; z < m_map->Height(); ++z) {
    for (int32_t x = 0; x < width; ++x) {
      const MapCell& cell = cells[size_t(z) * size_t(width) + size_t(x)];
      if (cell.featureId >= kFirstReservedFeatureId) continue;
      const FeatureType* type = m_map->FindFeatureType(cell.featureId);
      if (!type) continue;
      const CPoint at = mapview::StandingPoint(x, z, cell.height);
      if (mapview::FeatureRect(*type, at).PtInRect(pixel)) {
        m_edit.selection.featureId = cell.featureId;
        m_edit.selection.featurePixel = at;
        m_edit.selection.featureCell = CPoint(x, z);
        return true;
      }
    }
  }
  return false;
}

bool CLandrithView::SelectTriggerAt(CPoint pixel) {
  const std::vector<ScriptTrigger>& triggers = theScenarioScript.triggers;
  for (size_t i = 0; i < triggers.size(); ++i) {
    if (mapview::TriggerRect(triggers[i]).PtInRect(pixel)) {
      m_edit.selection.trigger = int32_t(i);
      return true;
    }
  }
  return false;
}

// The unit selection follows the list: the removed unit is no longer selected and
// the ones after it moved down by one.
void CLandrithView::ForgetRemovedUnit(int32_t index) {
  int32_t& selected = m_edit.selection.unit;
  if (selected == index) {
    selected = -1;
    const auto* drag = std::get_if<ObjectDrag>(&m_edit.mode);
    if (drag && drag->kind == ObjectDrag::Kind::Unit) SetMode(NoEditMode{});
  } else if (selected > index) {
    --selected;
  }
}

// --- Context commands ---

void CLandrithView::OnDeleteUnit() {
  if (HasMapCells() && SelectedUnit()) {
    m_map->RemoveUnit(size_t(m_edit.selection.unit));
    MapChanged();
  }
  m_edit.selection.unit = -1;
  Invalidate();
}

// The dialog edits the unit in place and marks the document modified on each change.
void CLandrithView::OnUnitProperties() {
  if (PlacedUnit* unit = HasMapCells() ? SelectedUnit() : nullptr) {
    CUnitPropertiesDlg dialog(*unit, &m_gameData, GetDocument());
    dialog.DoModal();
  }
  Invalidate();
}

// The feature type goes with the last cell that uses it.
void CLandrithView::OnDeleteFeature() {
  const FeatureType* type = HasMapCells() ? SelectedFeatureType() : nullptr;
  const uint16_t id = m_edit.selection.featureId;
  m_edit.selection.featureId = kNoFeature;
  Invalidate();
  if (!type) return;
  const CPoint at = m_edit.selection.featureCell;
  if (IsOnMap(at) && m_map->GetCell(at.x, at.y).featureId == id) {
    MapCell cell = m_map->GetCell(at.x, at.y);
    cell.featureId = kNoFeature;
    m_map->SetCell(at.x, at.y, cell);
    MapChanged();
  }
  const std::span<const MapCell> cells = m_map->Cells();
  if (std::none_of(cells.begin(), cells.end(),
                   [id](const MapCell& cell) { return cell.featureId == id; })) {
    m_map->RemoveFeatureType(id);
    MapChanged();
  }
}

void CLandrithView::OnDeleteStartPosition() {
  if (HasMapCells() && m_edit.selection.startPosition != 0) {
    const size_t before = m_map->StartPositions().size();
    m_map->RemoveStartPosition(m_edit.selection.startPosition);
    if (m_map->StartPositions().size() != before) MapChanged();
  }
  Invalidate();
}

void CLandrithView::OnDeleteTrigger() {
  if (const ScriptTrigger* trigger = SelectedTrigger()) {
    const std::string name = trigger->name;
    theScenarioScript.RemoveTrigger(name);
    MapChanged();
  }
  // The index would now pick the trigger after the removed one.
  m_edit.selection.trigger = -1;
  Invalidate();
}

void CLandrithView::OnTriggerProperties() {
  if (const ScriptTrigger* trigger = SelectedTrigger()) {
    const std::string oldName = trigger->name;
    std::string name = oldName;
    if (AskTriggerName(name) && name != oldName) {
      theScenarioScript.UpdateTrigger(oldName, name, trigger->left, trigger->top, trigger->right,
                                      trigger->bottom);
      MapChanged();
    }
  }
  Invalidate();
}

bool CLandrithView::AskTriggerName(std::string& name) {
  CTriggerPropertiesDlg dialog(name.c_str(), GetDocument());
  if (dialog.DoModal() != IDOK) return false;
  char accepted[CTriggerPropertiesDlg::kNameSize];
  dialog.GetName(accepted);
  name.assign(accepted, strnlen(accepted, sizeof accepted));
  return true;
}
