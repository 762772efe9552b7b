// Editing on the map view: what the mouse buttons, mouse moves, keys and the
// auto-scroll timers do in each mode, and the commands of the map's popup menu.
//
// Every change to the map or to the scenario script marks the document modified, so
// closing the editor never drops work without the save prompt. Selections are indices
// and ids, checked against the map's lists before each use.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/mainframe.h"
#include "editor/mapviewplaces.h"
#include "editor/radarview.h"
#include "editor/resource.h"
#include "editor/triggerpropertiesdlg.h"
#include "editor/unitpropertiesdlg.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/tntimage.h"
#include "platform/afx/document.h"
#include "platform/afx/keys.h"
#include "platform/afx/menu.h"
#include "platform/os/messagebox.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT kDragScrollMs = 100;
// A press on a placed object moves it only once the mouse has gone further than this
// many map pixels, so a click that wobbles selects without moving.
constexpr int32_t kDragThreshold = 2;
// Popups of the map's context menu, by kind of selection.
constexpr int kUnitPopup = 0;
constexpr int kFeaturePopup = 1;
constexpr int kStartPositionPopup = 2;
constexpr int kTriggerPopup = 4;

bool IsOnMap(const MapData& map, CPoint cell) {
  return cell.x >= 0 && cell.y >= 0 && cell.x < map.Width() && cell.y < map.Height();
}

}  // namespace

void CLandrithView::MapEditCommands() {
  MapCommand(ID_DELETE_UNIT, [this] { OnDeleteUnit(); });
  MapCommand(ID_UNIT_PROPERTIES, [this] { OnUnitProperties(); });
  MapCommand(ID_DELETE_FEATURE, [this] { OnDeleteFeature(); });
  MapCommand(ID_DELETE_STARTPOS, [this] { OnDeleteStartPosition(); });
  MapCommand(ID_DELETE_TRIGGER, [this] { OnDeleteTrigger(); });
  MapCommand(ID_TRIGGER_PROPERTIES, [this] { OnTriggerProperties(); });
}

// --- Where the mouse is ---

bool CLandrithView::HasMapCells() const {
  return m_pMap && m_pMap->Width() > 0 && m_pMap->Height() > 0;
}

CPoint CLandrithView::CellUnder(CPoint point) const {
  const float zoom = m_pMap->Zoom();
  return {mapview::SnappedIndex(point.x, GetScrollPos(SB_HORZ), zoom, mapview::kCellPixels),
          mapview::SnappedIndex(point.y, GetScrollPos(SB_VERT), zoom, mapview::kCellPixels)};
}

// Up to the map's width and height themselves: the exclusive edges of a trigger.
CPoint CLandrithView::ClampedCellUnder(CPoint point) const {
  const CPoint cell = CellUnder(point);
  return {std::clamp(cell.x, 0, m_pMap->Width()), std::clamp(cell.y, 0, m_pMap->Height())};
}

CPoint CLandrithView::ClampedBlockUnder(CPoint point) const {
  const float zoom = m_pMap->Zoom();
  const int32_t lastX = m_pMap->Width() * mapview::kCellPixels / mapview::kBlockPixels - 1;
  const int32_t lastY = m_pMap->Height() * mapview::kCellPixels / mapview::kBlockPixels - 1;
  const int32_t x =
      mapview::SnappedIndex(point.x, GetScrollPos(SB_HORZ), zoom, mapview::kBlockPixels);
  const int32_t y =
      mapview::SnappedIndex(point.y, GetScrollPos(SB_VERT), zoom, mapview::kBlockPixels);
  return {std::clamp(x, 0, std::max(lastX, 0)), std::clamp(y, 0, std::max(lastY, 0))};
}

CPoint CLandrithView::MapPixelUnder(CPoint point) const {
  const float zoom = m_pMap->Zoom();
  return {mapview::MapPixel(point.x, GetScrollPos(SB_HORZ), zoom),
          mapview::MapPixel(point.y, GetScrollPos(SB_VERT), zoom)};
}

// Dragged objects stay on a cell of the map.
CPoint CLandrithView::CellOnMap(CPoint cell) const {
  return {std::clamp(cell.x, 0, m_pMap->Width() - 1), std::clamp(cell.y, 0, m_pMap->Height() - 1)};
}

// --- The catalogue's choice ---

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

// --- Selections ---

PlacedUnit* CLandrithView::SelectedUnit() {
  std::vector<PlacedUnit>& units = m_pMap->Units();
  if (m_nSelectedUnit < 0 || size_t(m_nSelectedUnit) >= units.size()) return nullptr;
  return &units[size_t(m_nSelectedUnit)];
}

const FeatureType* CLandrithView::SelectedFeatureType() const {
  if (m_selectedFeatureId == kNoFeature || !m_pMap) return nullptr;
  return m_pMap->FindFeatureType(m_selectedFeatureId);
}

ScriptTrigger* CLandrithView::SelectedTrigger() {
  std::vector<ScriptTrigger>& triggers = theScenarioScript.triggers;
  if (m_nSelectedTrigger < 0 || size_t(m_nSelectedTrigger) >= triggers.size()) return nullptr;
  return &triggers[size_t(m_nSelectedTrigger)];
}

void CLandrithView::ClearObjectSelections() {
  m_nSelectedUnit = -1;
  m_selectedFeatureId = kNoFeature;
  m_nSelectedStartPosition = 0;
}

void CLandrithView::ClearSelections() {
  ClearObjectSelections();
  m_nSelectedTrigger = -1;
  m_bDraggingUnit = m_bDraggingFeature = m_bDraggingStartPosition = m_bDragMoved = false;
  m_bNewTriggerDragging = false;
  EndTriggerEdgeDrags();
  Invalidate();
}

void CLandrithView::EndTriggerEdgeDrags() {
  m_bDragTriggerLeft = m_bDragTriggerRight = m_bDragTriggerTop = m_bDragTriggerBottom = false;
  m_bDragTriggerWhole = false;
}

// The first placed unit, feature or start position under the map pixel becomes the
// selection; which kind, or None.
CLandrithView::ObjectHit CLandrithView::SelectObjectAt(CPoint pixel) {
  ClearObjectSelections();
  const std::vector<PlacedUnit>& units = m_pMap->Units();
  for (size_t i = 0; i < units.size(); ++i) {
    const int32_t height = m_pMap->GetCell(units[i].x, units[i].z).height;
    if (mapview::UnitRect(units[i], height).PtInRect(pixel)) {
      m_nSelectedUnit = int32_t(i);
      return ObjectHit::Unit;
    }
  }
  if (SelectFeatureAt(pixel)) return ObjectHit::Feature;
  for (const StartPosition& start : m_pMap->StartPositions()) {
    if (mapview::StartPositionRect(start).PtInRect(pixel)) {
      m_nSelectedStartPosition = start.player;
      return ObjectHit::StartPosition;
    }
  }
  return ObjectHit::None;
}

// Features by cell, row by row. A cell whose id names no feature type (left by a
// damaged file or a removed type) has nothing to select.
bool CLandrithView::SelectFeatureAt(CPoint pixel) {
  const std::span<const MapCell> cells = m_pMap->Cells();
  const int32_t width = m_pMap->Width();
  for (int32_t z = 0; z < m_pMap->Height(); ++z) {
    for (int32_t x = 0; x < width; ++x) {
      const MapCell& cell = cells[size_t(z) * size_t(width) + size_t(x)];
      if (cell.featureId >= kFirstReservedFeatureId) continue;
      const FeatureType* type = m_pMap->FindFeatureType(cell.featureId);
      if (!type) continue;
      const CPoint at = mapview::StandingPoint(x, z, cell.height);
      if (mapview::FeatureRect(*type, at).PtInRect(pixel)) {
        m_selectedFeatureId = cell.featureId;
        m_selectedFeaturePixel = at;
        m_selectedFeatureCell = CPoint(x, z);
        return true;
      }
    }
  }
  return false;
}

// --- Small steps every handler uses ---

void CLandrithView::MarkModified() {
  if (CDocument* document = GetDocument()) document->SetModifiedFlag();
}

void CLandrithView::RepaintRadar() {
  if (g_pRadarView) g_pRadarView->Invalidate();
}

void CLandrithView::ScrollBy(int nBar, int32_t delta) {
  int low = 0;
  int high = 0;
  GetScrollRange(nBar, &low, &high);
  SetScrollPos(nBar, std::clamp(GetScrollPos(nBar) + delta, low, std::max(low, high)));
}

void CLandrithView::StartDragCapture(uintptr_t timer) {
  SetCapture();
  SetTimer(timer, kDragScrollMs);
}

void CLandrithView::EndDragCapture(uintptr_t timer) {
  if (GetCapture() == this) ReleaseCapture();
  KillTimer(timer);
}

// --- Left button ---

void CLandrithView::OnLButtonDown(UINT nFlags, CPoint point) {
  // A map of no cells has nothing to edit or select.
  if (!HasMapCells()) return CView::OnLButtonDown(nFlags, point);
  if (m_bLassoMode && m_bLassoCopyHeld) {
    const CPoint block = ClampedBlockUnder(point);
    m_pMap->PasteLasso(block.x - m_lassoPasteOffset.x, block.y - m_lassoPasteOffset.y);
    m_pMap->BuildMinimap(m_pMap->WorldName(), true);
    RepaintRadar();
  } else if (m_bLassoMode) {
    m_lassoStart = m_lassoEnd = ClampedBlockUnder(point);
    m_bLassoDragging = true;
    StartDragCapture(kDragScrollTimer);
  } else if (m_bClearAreaMode) {
    m_clearAreaStart = m_clearAreaEnd = CellUnder(point);
  } else if ((m_bShowTriggers && PressOnTrigger(ClampedCellUnder(point))) ||
             PlaceCatalogItem(point)) {
    return;
  } else if (SelectObjectAt(MapPixelUnder(point)) != ObjectHit::None) {
    m_bDraggingUnit = m_nSelectedUnit >= 0;
    m_bDraggingFeature = m_selectedFeatureId != kNoFeature;
    m_bDraggingStartPosition = m_nSelectedStartPosition != 0;
    m_bDragMoved = false;
    m_draggedOverFeatureId = kNoFeature;
    m_dragPressPoint = MapPixelUnder(point);
    StartDragCapture(kDragScrollTimer);
    Invalidate();
    return;
  }
  MarkModified();
  Invalidate();
  CView::OnLButtonDown(nFlags, point);
}

// A press on a trigger's edge starts dragging that edge, inside it moving the whole
// rectangle. True when a trigger was hit.
bool CLandrithView::PressOnTrigger(CPoint cell) {
  const std::vector<ScriptTrigger>& triggers = theScenarioScript.triggers;
  for (size_t i = 0; i < triggers.size(); ++i) {
    const ScriptTrigger& t = triggers[i];
    const bool inRows = cell.y >= t.top && cell.y < t.bottom;
    const bool inColumns = cell.x >= t.left && cell.x < t.right;
    if (inRows && cell.x == t.left) {
      m_bDragTriggerLeft = true;
    } else if (inRows && cell.x + 1 == t.right) {
      m_bDragTriggerRight = true;
    } else if (inColumns && cell.y == t.top) {
      m_bDragTriggerTop = true;
    } else if (inColumns && cell.y + 1 == t.bottom) {
      m_bDragTriggerBottom = true;
    } else if (inRows && inColumns) {
      m_bDragTriggerWhole = true;
      m_triggerDragLastCell = cell;
    } else {
      continue;
    }
    m_nSelectedTrigger = int32_t(i);
    return true;
  }
  return false;
}

// Places what the catalogue's caret item stands for. False when that item places
// nothing, so the press selects instead.
bool CLandrithView::PlaceCatalogItem(CPoint point) {
  const CatalogItem item = CaretCatalogItem();
  if (item == kNoCatalogItem) return false;
  ItemCatalog& catalog = g_pItemView->Catalog();
  const CatalogKind kind = catalog.Node(item).kind;
  if (kind == CatalogKind::Trigger) {
    if (!m_bShowTriggers) return false;
    m_bNewTriggerDragging = true;
    m_newTriggerStart = m_newTriggerEnd = ClampedCellUnder(point);
    StartDragCapture(kTriggerScrollTimer);
    return true;
  }
  const CPoint cell = CellUnder(point);
  if (kind == CatalogKind::StartPosition) {
    PlaceStartPosition(cell);
  } else if (const CatalogSection* section = catalog.SectionAt(item)) {
    PasteCatalogSection(*section, point);
  } else if (const CatalogUnit* unit = catalog.UnitAt(item)) {
    PlaceCatalogUnit(*unit, cell);
  } else if (const CatalogUnit* building = catalog.BuildingAt(item)) {
    PlaceCatalogUnit(*building, cell);
  } else if (const CatalogFeature* feature = catalog.FeatureAt(item)) {
    PlaceCatalogFeature(*feature, cell);
  } else {
    return false;
  }
  return true;
}

void CLandrithView::PlaceStartPosition(CPoint cell) {
  // A start position off the map would be saved where no player can start.
  if (!IsOnMap(*m_pMap, cell)) return;
  const std::vector<StartPosition> before = m_pMap->StartPositions();
  m_pMap->SetStartPosition(cell.x, cell.y, g_PlayerCombo.GetCurSel());
  const std::vector<StartPosition>& after = m_pMap->StartPositions();
  const auto same = [](const StartPosition& a, const StartPosition& b) {
    return a.x == b.x && a.z == b.z && a.player == b.player;
  };
  if (!std::equal(before.begin(), before.end(), after.begin(), after.end(), same)) MarkModified();
  Invalidate();
}

// The mouse marks the section's bottom-right block, as its preview shows it.
void CLandrithView::PasteCatalogSection(const CatalogSection& section, CPoint point) {
  // An empty or unreadable file pastes nothing.
  const std::optional<LoadedTnt> loaded = LoadTnt(section.path.c_str());
  if (!loaded) return;
  const TntImage& image = loaded->image;
  const float zoom = m_pMap->Zoom();
  const CPoint block(
      mapview::SnappedIndex(point.x, GetScrollPos(SB_HORZ), zoom, mapview::kBlockPixels),
      mapview::SnappedIndex(point.y, GetScrollPos(SB_VERT), zoom, mapview::kBlockPixels));
  const int32_t blockCells = mapview::kBlockPixels / mapview::kCellPixels;
  const int32_t left = (block.x - (image.width / blockCells - 1)) * blockCells;
  const int32_t top = (block.y - (image.height / blockCells - 1)) * blockCells;
  // Features of the section may be models, drawn by the engine's one model renderer.
  bool pasted = false;
  {
    const os::TimedLock lock(m_modelMutex, kModelMutexWaitMs);
    if (lock.locked()) pasted = m_pMap->PasteSection(&image, left, top, 0);
  }
  if (!pasted) return;
  m_pMap->BuildMinimap(m_pMap->WorldName(), true);
  MarkModified();
  RepaintRadar();
  Invalidate();
}

void CLandrithView::PlaceCatalogUnit(const CatalogUnit& unit, CPoint cell) {
  // Without the model mutex nothing is placed: rendering the unit's sprite needs it.
  const os::TimedLock lock(m_modelMutex, kModelMutexWaitMs);
  if (!lock.locked()) return;
  const size_t before = m_pMap->Units().size();
  m_pMap->PlaceUnit(unit.modelPath.c_str(), unit.side.c_str(), cell.x, cell.y, unit.footprintX,
                    unit.footprintZ, g_PlayerCombo.GetCurSel(), unit.bmcode, unit.maxSlope);
  if (m_pMap->Units().size() != before) MarkModified();
  Invalidate();
}

void CLandrithView::PlaceCatalogFeature(const CatalogFeature& feature, CPoint cell) {
  const os::TimedLock lock(m_modelMutex, kModelMutexWaitMs);
  if (!lock.locked()) return;
  const uint16_t before = m_pMap->GetCell(cell.x, cell.y).featureId;
  const bool isModel = feature.gafPath.empty();
  m_pMap->PlaceFeature(
      cell.x, cell.y, isModel ? feature.modelPath.c_str() : feature.gafPath.c_str(),
      feature.name.c_str(), isModel ? nullptr : feature.sequence.c_str(),
      isModel ? nullptr : m_worldName.c_str(), feature.footprintX, feature.footprintZ);
  if (IsOnMap(*m_pMap, cell) && m_pMap->GetCell(cell.x, cell.y).featureId != before) MarkModified();
  Invalidate();
}

void CLandrithView::OnLButtonUp(UINT nFlags, CPoint point) {
  if (HasMapCells()) {
    if (m_bLassoDragging) EndLassoDrag(point);
    if (m_bClearAreaMode) ClearAreaAsked();
    if (m_bNewTriggerDragging) EndNewTrigger(point);
  }
  if (m_bDraggingUnit || m_bDraggingFeature || m_bDraggingStartPosition) {
    m_bDraggingUnit = m_bDraggingFeature = m_bDraggingStartPosition = m_bDragMoved = false;
    EndDragCapture(kDragScrollTimer);
  }
  EndTriggerEdgeDrags();
  Invalidate();
  CView::OnLButtonUp(nFlags, point);
}

// The dragged blocks become the held copy; later presses paste it with the block
// under the mouse where the release was.
void CLandrithView::EndLassoDrag(CPoint point) {
  const CPoint block = ClampedBlockUnder(point);
  const CRect blocks = mapview::SquaresBetween(m_lassoStart, block);
  m_lassoStart = CPoint(blocks.left, blocks.top);
  m_lassoEnd = CPoint(blocks.right - 1, blocks.bottom - 1);
  m_pMap->CopyLasso(m_lassoStart.x, m_lassoStart.y, m_lassoEnd.x, m_lassoEnd.y);
  m_lassoPastePosition = block;
  m_lassoPasteOffset = CPoint(block.x - m_lassoStart.x, block.y - m_lassoStart.y);
  m_bLassoDragging = false;
  m_bLassoCopyHeld = true;
  EndDragCapture(kDragScrollTimer);
}

// The clear-area mode lasts one drag, unless the user agrees without a rectangle
// having been pressed in the view.
void CLandrithView::ClearAreaAsked() {
  const int answer = MessageBox("Are you sure you want to remove all units/features in this area?",
                                "Confirm Action", os::kButtonsYesNo);
  if (answer == os::kAnswerYes) {
    if (std::min({m_clearAreaStart.x, m_clearAreaStart.y, m_clearAreaEnd.x, m_clearAreaEnd.y}) < 0)
      return;
    ClearArea(mapview::SquaresBetween(m_clearAreaStart, m_clearAreaEnd));
  }
  m_bClearAreaMode = false;
}

// Removes the features and units on the cells of the rectangle (exclusive right and
// bottom), clipped to the map.
void CLandrithView::ClearArea(const CRect& cells) {
  const CRect clipped(std::max<int32_t>(cells.left, 0), std::max<int32_t>(cells.top, 0),
                      std::min<int32_t>(cells.right, m_pMap->Width()),
                      std::min<int32_t>(cells.bottom, m_pMap->Height()));
  for (int32_t z = clipped.top; z < clipped.bottom; ++z) {
    for (int32_t x = clipped.left; x < clipped.right; ++x) {
      MapCell cell = m_pMap->GetCell(x, z);
      cell.featureId = kNoFeature;
      m_pMap->SetCell(x, z, cell);
    }
  }
  if (cells.PtInRect(m_selectedFeatureCell)) m_selectedFeatureId = kNoFeature;
  std::vector<PlacedUnit>& units = m_pMap->Units();
  for (size_t i = units.size(); i-- > 0;) {
    if (!cells.PtInRect(CPoint(units[i].x, units[i].z))) continue;
    m_pMap->RemoveUnit(i);
    ForgetRemovedUnit(int32_t(i));
  }
  MarkModified();
}

// The unit selection follows the list: the removed unit is no longer selected and
// the ones after it moved down by one.
void CLandrithView::ForgetRemovedUnit(int32_t index) {
  if (m_nSelectedUnit == index) {
    m_nSelectedUnit = -1;
    m_bDraggingUnit = false;
  } else if (m_nSelectedUnit > index) {
    --m_nSelectedUnit;
  }
}

// The rectangle covers the press cell and the release cell; right and bottom are
// exclusive and stop at the map's edge.
void CLandrithView::EndNewTrigger(CPoint point) {
  const CRect rect =
      mapview::SquaresBetween(CellOnMap(m_newTriggerStart), CellOnMap(CellUnder(point)));
  m_bNewTriggerDragging = false;
  EndDragCapture(kTriggerScrollTimer);
  std::string name;
  if (!AskTriggerName(name)) return;
  const size_t before = theScenarioScript.triggers.size();
  theScenarioScript.AddTrigger(name, rect.left, rect.top, rect.right, rect.bottom);
  if (theScenarioScript.triggers.size() != before) MarkModified();
}

// --- Mouse moves ---

void CLandrithView::OnMouseMove(UINT nFlags, CPoint point) {
  if (!HasMapCells()) return CView::OnMouseMove(nFlags, point);
  const CPoint cell = ClampedCellUnder(point);
  ShowCellStatus(cell);
  const bool draggingObject = m_bDraggingUnit || m_bDraggingFeature || m_bDraggingStartPosition;
  if (draggingObject) {
    const CPoint pixel = MapPixelUnder(point);
    if (std::abs(pixel.x - m_dragPressPoint.x) > kDragThreshold ||
        std::abs(pixel.y - m_dragPressPoint.y) > kDragThreshold)
      m_bDragMoved = true;
  }
  if (m_bLassoMode) {
    const CPoint block = ClampedBlockUnder(point);
    if (m_bLassoCopyHeld) m_lassoPastePosition = block;
    if (m_bLassoDragging) m_lassoEnd = block;
  } else if (m_bClearAreaMode) {
    m_clearAreaEnd = cell;
  } else if (m_bNewTriggerDragging) {
    m_newTriggerEnd = cell;
  } else if (draggingObject && m_bDragMoved) {
    MoveDraggedObject(CellOnMap(cell));
  } else if (m_bShowTriggers) {
    if (!DragTriggerEdge(cell)) {
      ShowTriggerCursor(cell);
      Invalidate();
      return;
    }
  }
  Invalidate();
  CView::OnMouseMove(nFlags, point);
}

void CLandrithView::ShowCellStatus(CPoint cell) {
  auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame());
  if (!frame) return;
  char text[64];
  std::snprintf(text, sizeof text, "( %d, %d )   HEIGHT: %d", cell.x, cell.y,
                int(m_pMap->GetCell(cell.x, cell.y).height));
  frame->SetStatusText(text);
}

void CLandrithView::MoveDraggedObject(CPoint cell) {
  if (m_bDraggingUnit) {
    PlacedUnit* unit = SelectedUnit();
    if (unit && (unit->x != cell.x || unit->z != cell.y)) {
      unit->x = cell.x;
      unit->z = cell.y;
      MarkModified();
    }
  } else if (m_bDraggingFeature) {
    MoveDraggedFeature(cell);
  } else if (m_bDraggingStartPosition) {
    for (StartPosition& start : m_pMap->StartPositions()) {
      if (start.player != m_nSelectedStartPosition || (start.x == cell.x && start.z == cell.y))
        continue;
      start.x = cell.x;
      start.z = cell.y;
      MarkModified();
    }
  }
}

// The feature a dragged one passes over comes back once it moves on; dropping the
// dragged feature on it replaces it.
void CLandrithView::MoveDraggedFeature(CPoint to) {
  const CPoint from = m_selectedFeatureCell;
  if (from == to || !SelectedFeatureType()) return;
  MapCell left = m_pMap->GetCell(from.x, from.y);
  left.featureId = m_draggedOverFeatureId;
  m_pMap->SetCell(from.x, from.y, left);
  MapCell entered = m_pMap->GetCell(to.x, to.y);
  m_draggedOverFeatureId = entered.featureId;
  entered.featureId = m_selectedFeatureId;
  m_pMap->SetCell(to.x, to.y, entered);
  m_selectedFeatureCell = to;
  m_selectedFeaturePixel = mapview::StandingPoint(to.x, to.y, entered.height);
  MarkModified();
}

// Moves the dragged edge, or the whole selected trigger, to the cell. False when no
// trigger drag is on.
bool CLandrithView::DragTriggerEdge(CPoint cell) {
  if (!(m_bDragTriggerLeft || m_bDragTriggerRight || m_bDragTriggerTop || m_bDragTriggerBottom ||
        m_bDragTriggerWhole))
    return false;
  ScriptTrigger* trigger = SelectedTrigger();
  if (!trigger) return true;
  const CRect rect =
      DraggedTriggerRect(CRect(trigger->left, trigger->top, trigger->right, trigger->bottom), cell);
  if (rect == CRect(trigger->left, trigger->top, trigger->right, trigger->bottom)) return true;
  const std::string name = trigger->name;
  theScenarioScript.UpdateTrigger(name, name, rect.left, rect.top, rect.right, rect.bottom);
  MarkModified();
  return true;
}

// A trigger keeps at least one cell each way and stays on the map.
CRect CLandrithView::DraggedTriggerRect(CRect rect, CPoint cell) {
  const int32_t mapWidth = m_pMap->Width();
  const int32_t mapHeight = m_pMap->Height();
  if (m_bDragTriggerLeft) rect.left = std::min<int32_t>(cell.x, rect.right - 1);
  if (m_bDragTriggerRight)
    rect.right = std::max<int32_t>(rect.left + 1, std::min(cell.x + 1, mapWidth));
  if (m_bDragTriggerTop) rect.top = std::min<int32_t>(cell.y, rect.bottom - 1);
  if (m_bDragTriggerBottom)
    rect.bottom = std::max<int32_t>(rect.top + 1, std::min(cell.y + 1, mapHeight));
  if (m_bDragTriggerWhole) {
    const int32_t dx = cell.x - m_triggerDragLastCell.x;
    const int32_t dz = cell.y - m_triggerDragLastCell.y;
    m_triggerDragLastCell = cell;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    rect.left = std::min<int32_t>(mapWidth - width, std::max<int32_t>(0, rect.left + dx));
    rect.right = std::min<int32_t>(mapWidth, std::max<int32_t>(width, rect.right + dx));
    rect.top = std::min<int32_t>(mapHeight - height, std::max<int32_t>(0, rect.top + dz));
    rect.bottom = std::min<int32_t>(mapHeight, std::max<int32_t>(height, rect.bottom + dz));
  }
  return rect;
}

// Resize arrows over a trigger's edges, the move cursor inside it.
void CLandrithView::ShowTriggerCursor(CPoint cell) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  for (const ScriptTrigger& t : theScenarioScript.triggers) {
    const bool inRows = cell.y >= t.top && cell.y < t.bottom;
    const bool inColumns = cell.x >= t.left && cell.x < t.right;
    if (cell.x == t.left || cell.x == t.right - 1) {
      if (inRows) shape = Qt::SizeHorCursor;
    } else if (cell.y == t.top || cell.y == t.bottom - 1) {
      if (inColumns) shape = Qt::SizeVerCursor;
    } else if (inRows && inColumns) {
      shape = Qt::SizeAllCursor;
    }
  }
  if (QWidget* client = GetClientWidget()) client->setCursor(QCursor(shape));
}

// --- Right button ---

void CLandrithView::OnRButtonDown(UINT nFlags, CPoint point) {
  if (!HasMapCells()) return CView::OnRButtonDown(nFlags, point);
  if (m_bLassoMode) {
    EndLandLasso();
  } else {
    m_nSelectedTrigger = -1;
    const CPoint pixel = MapPixelUnder(point);
    if (m_bShowTriggers && SelectTriggerAt(pixel)) {
      Invalidate();
      return;
    }
    MoveCaretToParent();
    if (SelectObjectAt(pixel) != ObjectHit::None) {
      Invalidate();
      return;
    }
  }
  MarkModified();
  Invalidate();
  CView::OnRButtonDown(nFlags, point);
}

bool CLandrithView::SelectTriggerAt(CPoint pixel) {
  const std::vector<ScriptTrigger>& triggers = theScenarioScript.triggers;
  for (size_t i = 0; i < triggers.size(); ++i) {
    if (mapview::TriggerRect(triggers[i]).PtInRect(pixel)) {
      m_nSelectedTrigger = int32_t(i);
      return true;
    }
  }
  return false;
}

// Each selection's popup in turn: unit, feature, start position, trigger.
void CLandrithView::OnRButtonUp(UINT nFlags, CPoint point) {
  CMenu menu;
  if (HasMapCells() && menu.LoadMenu(IDR_MAP_POPUP)) {
    QPoint screen(point.x, point.y);
    if (QWidget* client = GetClientWidget()) screen = client->mapToGlobal(screen);
    const bool shown[] = {SelectedUnit() != nullptr, SelectedFeatureType() != nullptr,
                          m_nSelectedStartPosition != 0, SelectedTrigger() != nullptr};
    const int popups[] = {kUnitPopup, kFeaturePopup, kStartPositionPopup, kTriggerPopup};
    for (size_t i = 0; i < std::size(popups); ++i) {
      if (!shown[i]) continue;
      if (CMenu* popup = menu.GetSubMenu(popups[i]))
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x(), screen.y(), this);
    }
  }
  CView::OnRButtonUp(nFlags, point);
  menu.DestroyMenu();
}

// --- Keys and timers ---

void CLandrithView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  constexpr int32_t kKeyScroll = 64;
  switch (nChar) {
    case VK_LEFT: ScrollBy(SB_HORZ, -kKeyScroll); break;
    case VK_RIGHT: ScrollBy(SB_HORZ, kKeyScroll); break;
    case VK_UP: ScrollBy(SB_VERT, -kKeyScroll); break;
    case VK_DOWN: ScrollBy(SB_VERT, kKeyScroll); break;
    case VK_DELETE:
      if (!HasMapCells()) break;
      if (SelectedUnit()) {
        OnDeleteUnit();
      } else if (SelectedFeatureType()) {
        OnDeleteFeature();
      } else if (m_nSelectedStartPosition != 0) {
        OnDeleteStartPosition();
      }
      break;
    default: break;
  }
  Invalidate();
  RepaintRadar();
  CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// While a drag holds the mouse beyond the view's edge, the view scrolls towards it by
// the mouse's distance from the edge.
void CLandrithView::OnTimer(uintptr_t nIDEvent) {
  if (nIDEvent == kDragScrollTimer || (nIDEvent == kTriggerScrollTimer && m_bNewTriggerDragging)) {
    CRect client;
    GetClientRect(&client);
    QPoint mouse = QCursor::pos();
    if (QWidget* widget = GetClientWidget()) mouse = widget->mapFromGlobal(mouse);
    const auto beyond = [](int at, int low, int high) {
      return at < low ? at - low : at > high ? at - high : 0;
    };
    ScrollBy(SB_HORZ, beyond(mouse.x(), client.left, client.right));
    ScrollBy(SB_VERT, beyond(mouse.y(), client.top, client.bottom));
    Invalidate();
    RepaintRadar();
  }
  CView::OnTimer(nIDEvent);
}

// --- Edit commands ---

void CLandrithView::StartLandLasso() {
  m_bLassoMode = true;
  m_bLassoDragging = false;
  m_bClearAreaMode = false;
  MoveCaretToParent();
  ClearObjectSelections();
  Invalidate();
}

void CLandrithView::StartClearArea() {
  m_bLassoMode = false;
  m_bLassoDragging = false;
  m_bClearAreaMode = true;
  m_clearAreaStart = m_clearAreaEnd = CPoint(-1, -1);
  Invalidate();
}

void CLandrithView::EndLandLasso() {
  m_bLassoMode = m_bLassoDragging = m_bLassoCopyHeld = false;
  EndDragCapture(kDragScrollTimer);
  Invalidate();
}

// --- Context commands ---

void CLandrithView::OnDeleteUnit() {
  if (HasMapCells() && SelectedUnit()) {
    m_pMap->RemoveUnit(size_t(m_nSelectedUnit));
    MarkModified();
  }
  m_nSelectedUnit = -1;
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
  const uint16_t id = m_selectedFeatureId;
  m_selectedFeatureId = kNoFeature;
  Invalidate();
  if (!type) return;
  const CPoint at = m_selectedFeatureCell;
  if (IsOnMap(*m_pMap, at)) {
    MapCell cell = m_pMap->GetCell(at.x, at.y);
    if (cell.featureId == id) {
      cell.featureId = kNoFeature;
      m_pMap->SetCell(at.x, at.y, cell);
      MarkModified();
    }
  }
  const std::span<const MapCell> cells = m_pMap->Cells();
  if (std::none_of(cells.begin(), cells.end(),
                   [id](const MapCell& cell) { return cell.featureId == id; })) {
    m_pMap->RemoveFeatureType(id);
    MarkModified();
  }
}

void CLandrithView::OnDeleteStartPosition() {
  if (HasMapCells() && m_nSelectedStartPosition != 0) {
    const size_t before = m_pMap->StartPositions().size();
    m_pMap->RemoveStartPosition(m_nSelectedStartPosition);
    if (m_pMap->StartPositions().size() != before) MarkModified();
  }
  Invalidate();
}

void CLandrithView::OnDeleteTrigger() {
  if (const ScriptTrigger* trigger = SelectedTrigger()) {
    const std::string name = trigger->name;
    theScenarioScript.RemoveTrigger(name);
    MarkModified();
  }
  // The index would now pick the trigger after the removed one.
  m_nSelectedTrigger = -1;
  Invalidate();
}

void CLandrithView::OnTriggerProperties() {
  if (const ScriptTrigger* trigger = SelectedTrigger()) {
    const std::string oldName = trigger->name;
    std::string name = oldName;
    if (AskTriggerName(name) && name != oldName) {
      theScenarioScript.UpdateTrigger(oldName, name, trigger->left, trigger->top, trigger->right,
                                      trigger->bottom);
      MarkModified();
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
