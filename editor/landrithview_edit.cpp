// Editing on the map view: what the mouse buttons, mouse moves, keys and the
// auto-scroll timers do in each mode, and the Edit menu's modes.
//
// Every change to the map or to the scenario script goes through MapChanged, which
// marks the document modified, so closing the editor never drops work without the
// save prompt. A mode that captures the mouse gives it back, with its auto-scroll
// timer, whenever another mode takes its place.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/mainframe.h"
#include "editor/mapviewplaces.h"
#include "editor/resource.h"
#include "mapmodel/scenarioscript.h"
#include "platform/afx/keys.h"
#include "platform/afx/menu.h"
#include "platform/afx/resources.h"
#include "platform/os/messagebox.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr UINT kDragScrollMs = 100;
// A press on a placed object moves it only once the mouse has gone further than this
// many map pixels, so a click that wobbles selects without moving.
constexpr int32_t kDragThreshold = 2;
constexpr int32_t kKeyScroll = 64;
// Popups of the map's context menu, by kind of selection.
constexpr int kUnitPopup = 0;
constexpr int kFeaturePopup = 1;
constexpr int kStartPositionPopup = 2;
constexpr int kTriggerPopup = 4;

// The auto-scroll timer of a mode that holds the mouse captured; 0 for one that does not.
uintptr_t CaptureTimerOf(const EditMode& mode) {
  if (const auto* lasso = std::get_if<LassoMode>(&mode))
    return lasso->phase == LassoMode::Phase::Dragging ? CLandrithView::kDragScrollTimer : 0;
  if (std::holds_alternative<ObjectDrag>(mode)) return CLandrithView::kDragScrollTimer;
  if (std::holds_alternative<NewTriggerDrag>(mode)) return CLandrithView::kTriggerScrollTimer;
  return 0;
}

// The dragged edge, or the whole rectangle, moved to the cell. A trigger keeps at
// least one cell each way and stays on the map.
CRect DraggedTriggerRect(TriggerDrag& drag, CRect rect, CPoint cell, int32_t mapWidth,
                         int32_t mapHeight) {
  switch (drag.edge) {
    case TriggerDrag::Edge::Left: rect.left = std::min<int32_t>(cell.x, rect.right - 1); break;
    case TriggerDrag::Edge::Right:
      rect.right = std::max<int32_t>(rect.left + 1, std::min(cell.x + 1, mapWidth));
      break;
    case TriggerDrag::Edge::Top: rect.top = std::min<int32_t>(cell.y, rect.bottom - 1); break;
    case TriggerDrag::Edge::Bottom:
      rect.bottom = std::max<int32_t>(rect.top + 1, std::min(cell.y + 1, mapHeight));
      break;
    case TriggerDrag::Edge::Whole: {
      const int32_t dx = cell.x - drag.lastCell.x;
      const int32_t dz = cell.y - drag.lastCell.y;
      drag.lastCell = cell;
      const int32_t width = rect.Width();
      const int32_t height = rect.Height();
      rect.left = std::min<int32_t>(mapWidth - width, std::max<int32_t>(0, rect.left + dx));
      rect.right = std::min<int32_t>(mapWidth, std::max<int32_t>(width, rect.right + dx));
      rect.top = std::min<int32_t>(mapHeight - height, std::max<int32_t>(0, rect.top + dz));
      rect.bottom = std::min<int32_t>(mapHeight, std::max<int32_t>(height, rect.bottom + dz));
      break;
    }
  }
  return rect;
}

}  // namespace

// --- Where the mouse is ---

CPoint CLandrithView::CellUnder(CPoint point) const {
  const float zoom = m_map->Zoom();
  return {mapview::SnappedIndex(point.x, GetScrollPos(SB_HORZ), zoom, mapview::kCellPixels),
          mapview::SnappedIndex(point.y, GetScrollPos(SB_VERT), zoom, mapview::kCellPixels)};
}

// Up to the map's width and height themselves: the exclusive edges of a trigger.
CPoint CLandrithView::ClampedCellUnder(CPoint point) const {
  const CPoint cell = CellUnder(point);
  return {std::clamp(cell.x, 0, m_map->Width()), std::clamp(cell.y, 0, m_map->Height())};
}

CPoint CLandrithView::BlockUnder(CPoint point) const {
  const float zoom = m_map->Zoom();
  return {mapview::SnappedIndex(point.x, GetScrollPos(SB_HORZ), zoom, mapview::kBlockPixels),
          mapview::SnappedIndex(point.y, GetScrollPos(SB_VERT), zoom, mapview::kBlockPixels)};
}

CPoint CLandrithView::ClampedBlockUnder(CPoint point) const {
  const int32_t lastX = m_map->Width() * mapview::kCellPixels / mapview::kBlockPixels - 1;
  const int32_t lastY = m_map->Height() * mapview::kCellPixels / mapview::kBlockPixels - 1;
  const CPoint block = BlockUnder(point);
  return {std::clamp(block.x, 0, std::max(lastX, 0)), std::clamp(block.y, 0, std::max(lastY, 0))};
}

CPoint CLandrithView::MapPixelUnder(CPoint point) const {
  const float zoom = m_map->Zoom();
  return {mapview::MapPixel(point.x, GetScrollPos(SB_HORZ), zoom),
          mapview::MapPixel(point.y, GetScrollPos(SB_VERT), zoom)};
}

bool CLandrithView::IsOnMap(CPoint cell) const {
  return cell.x >= 0 && cell.y >= 0 && cell.x < m_map->Width() && cell.y < m_map->Height();
}

// Dragged objects stay on a cell of the map.
CPoint CLandrithView::CellOnMap(CPoint cell) const {
  return {std::clamp(cell.x, 0, m_map->Width() - 1), std::clamp(cell.y, 0, m_map->Height() - 1)};
}

// --- Modes ---

void CLandrithView::SetMode(EditMode mode) {
  if (const uintptr_t timer = CaptureTimerOf(m_edit.mode)) EndDragCapture(timer);
  m_edit.mode = std::move(mode);
}

void CLandrithView::StartDragCapture(uintptr_t timer) {
  SetCapture();
  SetTimer(timer, kDragScrollMs);
}

void CLandrithView::EndDragCapture(uintptr_t timer) {
  if (GetCapture() == this) ReleaseCapture();
  KillTimer(timer);
}

// Land Lasso again while a copy is held keeps holding it.
void CLandrithView::StartLandLasso() {
  LassoMode lasso;
  if (const auto* now = std::get_if<LassoMode>(&m_edit.mode);
      now && now->phase == LassoMode::Phase::HoldingCopy)
    lasso = *now;
  SetMode(lasso);
  MoveCaretToParent();
  ClearObjectSelections();
  Invalidate();
}

void CLandrithView::StartClearArea() {
  SetMode(ClearAreaMode{});
  Invalidate();
}

void CLandrithView::EndLandLasso() {
  if (InLassoMode()) SetMode(NoEditMode{});
  Invalidate();
}

// --- Left button ---

void CLandrithView::OnLButtonDown(UINT nFlags, CPoint point) {
  m_mouse = point;
  // A map of no cells has nothing to edit or select.
  if (!HasMapCells()) return CView::OnLButtonDown(nFlags, point);
  auto* lasso = std::get_if<LassoMode>(&m_edit.mode);
  if (lasso && lasso->phase == LassoMode::Phase::HoldingCopy) {
    const CPoint block = ClampedBlockUnder(point);
    m_map->PasteLasso(block.x - lasso->pasteOffset.x, block.y - lasso->pasteOffset.y);
    m_map->BuildMinimap(m_map->WorldName(), true);
  } else if (lasso) {
    lasso->start = lasso->end = ClampedBlockUnder(point);
    lasso->phase = LassoMode::Phase::Dragging;
    StartDragCapture(kDragScrollTimer);
  } else if (auto* area = std::get_if<ClearAreaMode>(&m_edit.mode)) {
    area->start = area->end = CellUnder(point);
  } else if ((m_edit.showTriggers && PressOnTrigger(ClampedCellUnder(point))) ||
             PlaceCatalogItem(point)) {
    return;
  } else if (const std::optional<ObjectDrag::Kind> hit = SelectObjectAt(MapPixelUnder(point))) {
    SetMode(ObjectDrag{*hit, false, MapPixelUnder(point), kNoFeature});
    StartDragCapture(kDragScrollTimer);
    Invalidate();
    return;
  }
  // Only the paste changes the map. Starting a lasso or clear-area drag, or a press
  // that hits nothing, marks the document modified all the same, as these presses
  // always have.
  MapChanged();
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
    TriggerDrag drag;
    if (inRows && cell.x == t.left) {
      drag.edge = TriggerDrag::Edge::Left;
    } else if (inRows && cell.x + 1 == t.right) {
      drag.edge = TriggerDrag::Edge::Right;
    } else if (inColumns && cell.y == t.top) {
      drag.edge = TriggerDrag::Edge::Top;
    } else if (inColumns && cell.y + 1 == t.bottom) {
      drag.edge = TriggerDrag::Edge::Bottom;
    } else if (inRows && inColumns) {
      drag.edge = TriggerDrag::Edge::Whole;
      drag.lastCell = cell;
    } else {
      continue;
    }
    SetMode(drag);
    m_edit.selection.trigger = int32_t(i);
    return true;
  }
  return false;
}

// --- Mouse moves ---

void CLandrithView::OnMouseMove(UINT nFlags, CPoint point) {
  m_mouse = point;
  if (!HasMapCells()) return CView::OnMouseMove(nFlags, point);
  const CPoint cell = ClampedCellUnder(point);
  m_mouseGone = false;
  ShowCellStatus(cell, placementRefusal(point));
  auto* objectDrag = std::get_if<ObjectDrag>(&m_edit.mode);
  if (objectDrag) {
    const CPoint pixel = MapPixelUnder(point);
    if (std::abs(pixel.x - objectDrag->pressPoint.x) > kDragThreshold ||
        std::abs(pixel.y - objectDrag->pressPoint.y) > kDragThreshold)
      objectDrag->moved = true;
  }
  if (auto* lasso = std::get_if<LassoMode>(&m_edit.mode)) {
    const CPoint block = ClampedBlockUnder(point);
    if (lasso->phase == LassoMode::Phase::HoldingCopy) lasso->pastePosition = block;
    if (lasso->phase == LassoMode::Phase::Dragging) lasso->end = block;
  } else if (auto* area = std::get_if<ClearAreaMode>(&m_edit.mode)) {
    area->end = cell;
  } else if (auto* newTrigger = std::get_if<NewTriggerDrag>(&m_edit.mode)) {
    newTrigger->end = cell;
  } else if (objectDrag && objectDrag->moved) {
    MoveDraggedObject(*objectDrag, CellOnMap(cell));
  } else if (m_edit.showTriggers) {
    if (auto* triggerDrag = std::get_if<TriggerDrag>(&m_edit.mode)) {
      DragTrigger(*triggerDrag, cell);
    } else {
      ShowTriggerCursor(cell);
      Invalidate();
      return;
    }
  }
  Invalidate();
  CView::OnMouseMove(nFlags, point);
}

void CLandrithView::ShowCellStatus(CPoint cell, const std::string& refusal) {
  auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame());
  if (!frame) return;
  char text[64];
  std::snprintf(text, sizeof text, "( %d, %d )   HEIGHT: %d", cell.x, cell.y,
                int(m_map->GetCell(cell.x, cell.y).height));
  frame->SetStatusText(
      refusal.empty() ? text : (text + std::string("   Cannot place: ") + refusal).c_str());
}

// What followed the mouse goes with it, and so does the status of the cell it left.
void CLandrithView::OnMouseLeave() {
  m_mouseGone = true;
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
    frame->SetStatusText(afx::LoadString(AFX_IDS_IDLEMESSAGE).c_str());
  Invalidate();
}

void CLandrithView::MoveDraggedObject(ObjectDrag& drag, CPoint cell) {
  switch (drag.kind) {
    case ObjectDrag::Kind::Unit: {
      PlacedUnit* unit = SelectedUnit();
      if (!unit || (unit->x == cell.x && unit->z == cell.y)) return;
      unit->x = cell.x;
      unit->z = cell.y;
      MapChanged();
      return;
    }
    case ObjectDrag::Kind::Feature: MoveDraggedFeature(drag, cell); return;
    case ObjectDrag::Kind::StartPosition:
      for (StartPosition& start : m_map->StartPositions()) {
        if (start.player != m_edit.selection.startPosition ||
            (start.x == cell.x && start.z == cell.y))
          continue;
        start.x = cell.x;
        start.z = cell.y;
        MapChanged();
      }
      return;
  }
}

// The feature a dragged one passes over comes back once it moves on; dropping the
// dragged feature on it replaces it.
void CLandrithView::MoveDraggedFeature(ObjectDrag& drag, CPoint to) {
  MapSelection& selection = m_edit.selection;
  const CPoint from = selection.featureCell;
  if (from == to || !SelectedFeatureType()) return;
  MapCell left = m_map->GetCell(from.x, from.y);
  left.featureId = drag.draggedOverFeatureId;
  m_map->SetCell(from.x, from.y, left);
  MapCell entered = m_map->GetCell(to.x, to.y);
  drag.draggedOverFeatureId = entered.featureId;
  entered.featureId = selection.featureId;
  m_map->SetCell(to.x, to.y, entered);
  selection.featureCell = to;
  selection.featurePixel = mapview::StandingPoint(to.x, to.y, entered.height);
  MapChanged();
}

// Moves the dragged edge, or the whole selected trigger, to the cell.
void CLandrithView::DragTrigger(TriggerDrag& drag, CPoint cell) {
  ScriptTrigger* trigger = SelectedTrigger();
  if (!trigger) return;
  const CRect before(trigger->left, trigger->top, trigger->right, trigger->bottom);
  const CRect rect = DraggedTriggerRect(drag, before, cell, m_map->Width(), m_map->Height());
  if (rect == before) return;
  const std::string name = trigger->name;
  theScenarioScript.UpdateTrigger(name, name, rect.left, rect.top, rect.right, rect.bottom);
  MapChanged();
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

// --- Left button up ---

void CLandrithView::OnLButtonUp(UINT nFlags, CPoint point) {
  if (HasMapCells()) {
    if (auto* lasso = std::get_if<LassoMode>(&m_edit.mode);
        lasso && lasso->phase == LassoMode::Phase::Dragging) {
      EndLassoDrag(*lasso, point);
    } else if (const auto* area = std::get_if<ClearAreaMode>(&m_edit.mode)) {
      ClearAreaAsked(*area);
    } else if (const auto* newTrigger = std::get_if<NewTriggerDrag>(&m_edit.mode)) {
      EndNewTrigger(*newTrigger, point);
    }
  }
  // Object and trigger drags last as long as the button is down.
  if (std::holds_alternative<ObjectDrag>(m_edit.mode) ||
      std::holds_alternative<TriggerDrag>(m_edit.mode))
    SetMode(NoEditMode{});
  Invalidate();
  CView::OnLButtonUp(nFlags, point);
}

// The dragged blocks become the held copy; later presses paste it with the block
// under the mouse where the release was.
void CLandrithView::EndLassoDrag(LassoMode& lasso, CPoint point) {
  const CPoint block = ClampedBlockUnder(point);
  const CRect blocks = mapview::SquaresBetween(lasso.start, block);
  m_map->CopyLasso(blocks.left, blocks.top, blocks.right - 1, blocks.bottom - 1);
  EndDragCapture(kDragScrollTimer);
  lasso.phase = LassoMode::Phase::HoldingCopy;
  lasso.start = CPoint(blocks.left, blocks.top);
  lasso.end = CPoint(blocks.right - 1, blocks.bottom - 1);
  lasso.pastePosition = block;
  lasso.pasteOffset = CPoint(block.x - lasso.start.x, block.y - lasso.start.y);
}

// The clear-area mode lasts one drag, unless the user agrees without a rectangle
// having been pressed in the view. The question runs a nested event loop, so the
// rectangle is the caller's copy.
void CLandrithView::ClearAreaAsked(ClearAreaMode area) {
  const int answer = MessageBox("Are you sure you want to remove all units/features in this area?",
                                "Confirm Action", os::kButtonsYesNo);
  if (answer == os::kAnswerYes) {
    if (std::min({area.start.x, area.start.y, area.end.x, area.end.y}) < 0) return;
    ClearArea(mapview::SquaresBetween(area.start, area.end));
  }
  SetMode(NoEditMode{});
}

// Removes the features and units on the cells of the rectangle (exclusive right and
// bottom), clipped to the map.
void CLandrithView::ClearArea(const CRect& cells) {
  const CRect clipped(std::max<int32_t>(cells.left, 0), std::max<int32_t>(cells.top, 0),
                      std::min<int32_t>(cells.right, m_map->Width()),
                      std::min<int32_t>(cells.bottom, m_map->Height()));
  for (int32_t z = clipped.top; z < clipped.bottom; ++z) {
    for (int32_t x = clipped.left; x < clipped.right; ++x) {
      MapCell cell = m_map->GetCell(x, z);
      cell.featureId = kNoFeature;
      m_map->SetCell(x, z, cell);
    }
  }
  if (cells.PtInRect(m_edit.selection.featureCell)) m_edit.selection.featureId = kNoFeature;
  std::vector<PlacedUnit>& units = m_map->Units();
  for (size_t i = units.size(); i-- > 0;) {
    if (!cells.PtInRect(CPoint(units[i].x, units[i].z))) continue;
    m_map->RemoveUnit(i);
    ForgetRemovedUnit(int32_t(i));
  }
  MapChanged();
}

// The rectangle covers the press cell and the release cell; right and bottom are
// exclusive and stop at the map's edge.
void CLandrithView::EndNewTrigger(NewTriggerDrag drag, CPoint point) {
  const CRect rect = mapview::SquaresBetween(CellOnMap(drag.start), CellOnMap(CellUnder(point)));
  SetMode(NoEditMode{});
  std::string name;
  if (!AskTriggerName(name)) return;
  const size_t before = theScenarioScript.triggers.size();
  theScenarioScript.AddTrigger(name, rect.left, rect.top, rect.right, rect.bottom);
  if (theScenarioScript.triggers.size() != before) MapChanged();
}

// --- Right button ---

void CLandrithView::OnRButtonDown(UINT nFlags, CPoint point) {
  if (!HasMapCells()) return CView::OnRButtonDown(nFlags, point);
  if (InLassoMode()) {
    EndLandLasso();
  } else {
    m_edit.selection.trigger = -1;
    const CPoint pixel = MapPixelUnder(point);
    if (m_edit.showTriggers && SelectTriggerAt(pixel)) {
      Invalidate();
      return;
    }
    MoveCaretToParent();
    if (SelectObjectAt(pixel)) {
      Invalidate();
      return;
    }
  }
  // Ending the lasso or a press on nothing changes no map, and marks the document
  // modified as the left button's presses do.
  MapChanged();
  CView::OnRButtonDown(nFlags, point);
}

// Each selection's popup in turn: unit, feature, start position, trigger.
void CLandrithView::OnRButtonUp(UINT nFlags, CPoint point) {
  CMenu menu;
  if (HasMapCells() && menu.LoadMenu(IDR_MAP_POPUP)) {
    QPoint screen(point.x, point.y);
    if (QWidget* client = GetClientWidget()) screen = client->mapToGlobal(screen);
    const bool shown[] = {SelectedUnit() != nullptr, SelectedFeatureType() != nullptr,
                          m_edit.selection.startPosition != 0, SelectedTrigger() != nullptr};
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
      } else if (m_edit.selection.startPosition != 0) {
        OnDeleteStartPosition();
      }
      break;
    default: break;
  }
  RepaintMap();
  CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// While a drag holds the mouse beyond the view's edge, the view scrolls towards it by
// the mouse's distance from the edge.
void CLandrithView::OnTimer(uintptr_t nIDEvent) {
  if (nIDEvent == kDragScrollTimer ||
      (nIDEvent == kTriggerScrollTimer && std::holds_alternative<NewTriggerDrag>(m_edit.mode))) {
    CRect client;
    GetClientRect(&client);
    const auto beyond = [](int at, int low, int high) {
      return at < low ? at - low : at > high ? at - high : 0;
    };
    ScrollBy(SB_HORZ, beyond(m_mouse.x, client.left, client.right));
    ScrollBy(SB_VERT, beyond(m_mouse.y, client.top, client.bottom));
    RepaintMap();
  }
  CView::OnTimer(nIDEvent);
}
