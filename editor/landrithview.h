#pragma once
// The map pane of the main window and the owner of what the editor shows and edits:
// the rendering device and its fixed textures, the game's archives and palettes, the
// named mutex that serialises model drawing, and the one MapData. Its sources are
// named after it: landrithview.cpp (start-up and game data), landrithview_draw.cpp
// (the frame, scrolling and size), landrithview_preview.cpp (what follows the mouse),
// landrithview_edit.cpp (mouse, keys and timers), landrithview_place.cpp (placing the
// catalogue's items) and landrithview_select.cpp (selections and their commands).
#include "editor/editorgamedata.h"
#include "editor/itemcatalog.h"
#include "editor/mapeditstate.h"
#include "mapmodel/mapdata.h"
#include "platform/afx/view.h"
#include "platform/os/sync.h"
#include "renderer/zephdevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class GameApp;
class ViewPresentTarget;
struct CatalogFeature;
struct CatalogSection;
struct CatalogUnit;
struct ScriptTrigger;

class CLandrithView : public CView {
  DECLARE_DYNCREATE(CLandrithView)
 public:
  // Timers of the editing drags: auto-scroll while dragging on the map, and while
  // dragging a new trigger.
  static constexpr uintptr_t kDragScrollTimer = 20;
  static constexpr uintptr_t kTriggerScrollTimer = 21;
  // How long the user-interface thread waits for "ZP3D_MUTEX" before giving up
  // the work that needs it.
  static constexpr uint32_t kModelMutexWaitMs = 10000;

  CLandrithView();
  ~CLandrithView() override;
  BOOL Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
              const CRect& rect, CWnd* pParentWnd, UINT nID,
              CCreateContext* pContext = nullptr) override;

  // --- Start-up and game data (landrithview.cpp) ---
  void OnInitialUpdate() override;
  // The start-up of a program started with a map package: the world comes from the
  // package instead of the Scenario dialog. A package that cannot be opened is
  // refused with its reason and the Scenario dialog follows.
  void StartUpWithPackage(const char* path);
  void MountDataArchives();
  void LoadWorlds();
  void InitRenderer();
  // Takes a device made by the caller (it becomes the view's), makes the view's fixed
  // textures and a new map of that world and size in units, with zoom 0.5. Start-up
  // goes on from here; tests start a view this way without archives or dialogs.
  void StartWithDevice(IZephDevice* device, const char* world, int32_t widthUnits,
                       int32_t heightUnits);
  const char* GetDataRoot() const { return ""; }

  // The palettes, the catalogue's records and the placeholder sprite, as the map, the
  // radar and the thumbnails look them up.
  EditorGameData& GameData() { return m_gameData; }
  const EditorGameData& GameData() const { return m_gameData; }
  IZephDevice* GetDevice() const { return m_device; }
  MapData* GetMap() const { return m_map.get(); }
  const char* GetWorldName() const { return m_worldName.c_str(); }
  os::NamedMutex& ModelMutex() { return m_modelMutex; }
  // The 64 x 64 placeholder bitmap of the section view's thumbnails: 24-bit pixels,
  // rows top-down, blue, green, red.
  const std::vector<uint8_t>& DefaultBitmap() const { return m_defaultBitmap; }
  ZephTexture GetMarkerTexture(int32_t player) const;  // player 0-7
  // The map's size in units of 512 pixels (32 cells), 0 without a map.
  int32_t WidthUnits() const;
  int32_t HeightUnits() const;

  // --- What the view shows ---
  // The one path for a change of the map or the scenario script: the document is
  // marked modified, the map view and the radar repaint.
  void MapChanged();
  // The map view and the radar repaint: they show the same map and the same area of
  // it, so a scroll or a zoom moves both.
  void RepaintMap();
  // New, Open and Resize put another map in place: scroll ranges from its size, both
  // positions 0, the selections and drags of the old map forgotten, both panes
  // repainted.
  void MapReplaced(BOOL bRedraw);
  // The map's zoom changed: the scroll bars take what the view now shows of the map,
  // the positions stay where they can, both panes repaint.
  void ZoomChanged();
  bool TriggersShown() const { return m_edit.showTriggers; }
  bool GridShown() const { return m_edit.showGrid; }
  void ShowTriggers(bool show);
  void ShowGrid(bool show);

  // --- The Edit menu's modes (landrithview_edit.cpp) ---
  void StartLandLasso();
  void StartClearArea();
  // Ends the land lasso and drops its copy (right button, a new catalogue selection).
  void EndLandLasso();
  bool InLassoMode() const { return std::holds_alternative<LassoMode>(m_edit.mode); }

  // --- Context commands of the map's popup menu (landrithview_select.cpp) ---
  void OnDeleteUnit();
  void OnUnitProperties();
  void OnDeleteFeature();
  void OnDeleteStartPosition();
  void OnDeleteTrigger();
  void OnTriggerProperties();

 protected:
  void OnDraw(CDC* pDC) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;

  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnTimer(uintptr_t nIDEvent) override;

 private:
  // Tests set the editing state, draw single layers and call the window handlers.
  friend struct MapViewTestAccess;

  // The device's fixed textures: solid colours the frame's shapes are drawn with, the
  // players' start-position markers and the placeholder sprite.
  struct FixedTextures {
    ZephTexture background = nullptr;  // 0xFB51
    ZephTexture red = nullptr;         // 0xFC00
    ZephTexture green = nullptr;       // 0x83E0
    ZephTexture blue = nullptr;        // 0x801F
    ZephTexture markers[MapData::kPlayerCount] = {};
    ZephTexture defaultSprite = nullptr;  // 64 x 64
  };

  // --- Start-up steps shared by OnInitialUpdate, StartUpWithPackage and StartWithDevice ---
  void MakeFixedTextures();
  void ReleaseFixedTextures();
  // The map on the view's device, its use-only list one entry per catalogue unit.
  void CreateMap();
  // A new map of that size in units; a size the map refuses gives the default size.
  void NewMap(int32_t widthUnits, int32_t heightUnits);
  void FillCatalogue();
  // The first map from a package; one that fails to load leaves a new map of the
  // default size instead. False then.
  bool OpenStartPackage(const std::string& path);
  // The Scenario dialog's world and map, or its package, then the rest of start-up.
  // The path of the package opened, empty for a new map.
  std::string StartFromScenarioDialog();

  // --- The frame's layers, in drawing order (landrithview_draw.cpp) ---
  bool HasMapCells() const;
  void DrawBackground();
  void DrawGameAreaBands();
  void DrawSelection();
  void DrawRegionRectangle();
  void DrawTriggers();
  void DrawGrid();
  // Scroll ranges from the map size in units and the client size; both positions to 0.
  void ResetScrolling(BOOL bRedraw);
  void fitScrollBars(int clientWidth, int clientHeight, BOOL bRedraw);
  void ApplyScrollCode(int nBar, UINT code, UINT thumb);
  void ScrollBy(int nBar, int32_t delta);

  // --- What follows the mouse (landrithview_preview.cpp) ---
  void DrawCursorPreview();
  void DrawSectionPreview(const CatalogSection& section, int32_t x, int32_t y);
  void DrawSectionEdgeMatch(const CatalogSection& section, int32_t cellX, int32_t cellZ);
  void DrawSeamMark(int32_t x, int32_t y, bool vertical, bool matching);
  void DrawUnitPreview(const CatalogUnit& unit, int32_t x, int32_t y);
  void DrawFeaturePreview(const CatalogFeature& feature, int32_t x, int32_t y);
  void DrawStartPositionPreview(int32_t x, int32_t y, ZephTexture marker);

  // --- Where the mouse is (landrithview_edit.cpp) ---
  CPoint CellUnder(CPoint point) const;
  CPoint ClampedCellUnder(CPoint point) const;
  CPoint BlockUnder(CPoint point) const;
  CPoint ClampedBlockUnder(CPoint point) const;
  CPoint MapPixelUnder(CPoint point) const;
  bool IsOnMap(CPoint cell) const;
  CPoint CellOnMap(CPoint cell) const;

  // --- Modes and drags (landrithview_edit.cpp) ---
  // Enters the mode; a drag of the mode left behind gives the mouse and its
  // auto-scroll timer back.
  void SetMode(EditMode mode);
  void StartDragCapture(uintptr_t timer);
  void EndDragCapture(uintptr_t timer);
  bool PressOnTrigger(CPoint cell);
  void EndLassoDrag(LassoMode& lasso, CPoint point);
  void ClearAreaAsked(ClearAreaMode area);
  void ClearArea(const CRect& cells);
  void EndNewTrigger(NewTriggerDrag drag, CPoint point);
  // The cell under the mouse and its height in the status bar, followed by why a
  // press there would place nothing when it would not.
  void ShowCellStatus(CPoint cell, const std::string& refusal = {});
  void MoveDraggedObject(ObjectDrag& drag, CPoint cell);
  void MoveDraggedFeature(ObjectDrag& drag, CPoint to);
  void DragTrigger(TriggerDrag& drag, CPoint cell);
  void ShowTriggerCursor(CPoint cell);

  // --- Placing the catalogue's item (landrithview_place.cpp) ---
  CatalogItem CaretCatalogItem() const;
  void MoveCaretToParent();
  bool PlaceCatalogItem(CPoint point);
  void PlaceStartPosition(CPoint cell);
  // Why the section was refused; empty when it was pasted.
  std::string PasteCatalogSection(const CatalogSection& section, CPoint point);
  void PlaceCatalogUnit(const CatalogUnit& unit, CPoint cell);
  void PlaceCatalogFeature(const CatalogFeature& feature, CPoint cell);
  // Why a press at the client point would not place the catalogue's item, for the
  // status bar: "outside the map", "too steep", "overlaps <unit>", "this section has
  // no terrain grid" and the like; empty when it would, or when no placing is due.
  std::string placementRefusal(CPoint point);
  std::string unitPlacementRefusal(const CatalogUnit& unit, CPoint cell) const;

  // --- Selections (landrithview_select.cpp) ---
  void MapEditCommands();
  PlacedUnit* SelectedUnit();
  const FeatureType* SelectedFeatureType() const;
  ScriptTrigger* SelectedTrigger();
  // Selections and drags of a map that is gone.
  void ForgetSelections();
  void ClearObjectSelections();
  std::optional<ObjectDrag::Kind> SelectObjectAt(CPoint pixel);
  bool SelectFeatureAt(CPoint pixel);
  bool SelectTriggerAt(CPoint pixel);
  void ForgetRemovedUnit(int32_t index);
  // The name typed into the trigger dialog, which starts with `name`; false when the
  // user cancels.
  bool AskTriggerName(std::string& name);

  // Rendering device and its fixed textures.
  IZephDevice* m_device = nullptr;  // null until start-up; owned
  FixedTextures m_textures;
  std::vector<uint8_t> m_defaultBitmap;
  std::unique_ptr<GameApp> m_gameApp;                  // made by start-up
  std::unique_ptr<ViewPresentTarget> m_presentTarget;  // where the device shows frames
  EditorGameData m_gameData;
  std::unique_ptr<MapData> m_map;
  std::string m_worldName;
  os::NamedMutex m_modelMutex{"ZP3D_MUTEX"};
  // Start-up from a package named on the command line that failed: the path the
  // document takes once shown instead of the one the platform gave it, empty for an
  // untitled document.
  std::optional<std::string> m_startDocumentPath;
  // The mouse left the view and has not moved over it since: nothing follows it.
  bool m_mouseGone = false;
  // Where the last press or move put the mouse, in client pixels. While a drag holds
  // the mouse every move reaches the view, wherever the pointer goes, so the drag's
  // scrolling follows this.
  CPoint m_mouse;
  MapEditState m_edit;
};

// The map view of the one main window; null while there is none.
extern CLandrithView* g_pLandrithView;
