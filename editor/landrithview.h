#pragma once
// The map pane of the main window and the owner of what the editor shows and edits:
// the rendering device and its fixed textures, the game's archives and palettes, the
// named mutex that serialises model drawing, and the one MapData. Its sources are
// named after it: start-up and game data in landrithview.cpp, drawing and scrolling in
// landrithview_draw.cpp, mouse and keyboard editing in landrithview_edit.cpp.
#include "editor/editorgamedata.h"
#include "editor/itemcatalog.h"
#include "mapmodel/mapdata.h"
#include "platform/afx/view.h"
#include "platform/os/sync.h"
#include "renderer/zephdevice.h"

#include <cstdint>
#include <memory>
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
  // package instead of the Scenario dialog. False when it cannot be read.
  bool StartUpWithPackage(const char* path);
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
  IZephDevice* GetDevice() const { return m_pDevice; }
  MapData* GetMap() const { return m_pMap.get(); }
  const char* GetWorldName() const { return m_worldName.c_str(); }
  os::NamedMutex& ModelMutex() { return m_modelMutex; }
  // The 64 x 64 placeholder bitmap of the section view's thumbnails: 24-bit pixels,
  // rows top-down, blue, green, red.
  const std::vector<uint8_t>& DefaultBitmap() const { return m_defaultBitmap; }
  ZephTexture GetMarkerTexture(int32_t player) const;  // player 0-7
  // The map's size in units of 512 pixels (32 cells), 0 without a map.
  int32_t WidthUnits() const;
  int32_t HeightUnits() const;

  // --- Drawing and scrolling (landrithview_draw.cpp) ---
  // Scroll ranges from the map size in units and the client size; both positions to
  // 0. Used after start-up, New, Open and Resize.
  void ResetScrolling(BOOL bRedraw);
  bool TriggersShown() const { return m_bShowTriggers; }
  bool GridShown() const { return m_bShowGrid; }
  void ShowTriggers(bool show);
  void ShowGrid(bool show);

  // --- Editing (landrithview_edit.cpp) ---
  // The document's Edit commands.
  void StartLandLasso();
  void StartClearArea();
  // Ends the land lasso and drops its copy (right button, a new catalogue selection).
  void EndLandLasso();
  bool InLassoMode() const { return m_bLassoMode; }
  // Forgets the selected unit, feature, start position and trigger (New, Open, Resize).
  void ClearSelections();
  // The selections, for drawing them; each is none (-1, kNoFeature, 0) when nothing of
  // its kind is selected.
  int32_t SelectedUnitIndex() const { return m_nSelectedUnit; }
  int32_t SelectedStartPosition() const { return m_nSelectedStartPosition; }
  int32_t SelectedTriggerIndex() const { return m_nSelectedTrigger; }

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
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnTimer(uintptr_t nIDEvent) override;

 public:
  // Context commands of the map's popup menu.
  void OnDeleteUnit();
  void OnUnitProperties();
  void OnDeleteFeature();
  void OnDeleteStartPosition();
  void OnDeleteTrigger();
  void OnTriggerProperties();

  // Layers of a frame, in drawing order (landrithview_draw.cpp).
  void DrawBackground();
  void DrawGameAreaBands();
  void DrawCursorPreview();
  void DrawSelection();
  void DrawRegionRectangle();
  void DrawTriggers();
  void DrawGrid();
  void DrawSectionPreview(const CatalogSection& section, int32_t x, int32_t y);
  void DrawSectionEdgeMatch(const CatalogSection& section, int32_t cellX, int32_t cellZ);
  void DrawSeamMark(int32_t x, int32_t y, bool vertical, bool matching);
  void DrawUnitPreview(const CatalogUnit& unit, int32_t x, int32_t y);
  void DrawFeaturePreview(const CatalogFeature& feature, int32_t x, int32_t y);
  void DrawStartPositionPreview(int32_t x, int32_t y, ZephTexture marker);

 private:
  // Tests set the editing state and call the window handlers directly.
  friend struct MapViewTestAccess;

  // Rendering device and its fixed textures.
  IZephDevice* m_pDevice = nullptr;           // null until start-up; owned
  ZephTexture m_backgroundTexture = nullptr;  // 0xFB51
  ZephTexture m_redTexture = nullptr;         // 0xFC00
  ZephTexture m_greenTexture = nullptr;       // 0x83E0
  ZephTexture m_markerTextures[MapData::kPlayerCount] = {};
  ZephTexture m_blueTexture = nullptr;    // 0x801F
  ZephTexture m_defaultSprite = nullptr;  // 64 x 64
  std::vector<uint8_t> m_defaultBitmap;
  std::unique_ptr<GameApp> m_pGameApp;                  // made by start-up
  std::unique_ptr<ViewPresentTarget> m_pPresentTarget;  // where the device shows frames
  EditorGameData m_gameData;
  std::unique_ptr<MapData> m_pMap;
  std::string m_worldName;
  os::NamedMutex m_modelMutex{"ZP3D_MUTEX"};

  // Start-up steps shared by OnInitialUpdate, StartUpWithPackage and StartWithDevice.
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
  // Start-up from a package named on the command line failed to load it: the
  // document the platform named after it becomes untitled again once it is shown.
  bool m_bStartPackageFailed = false;
  // Editing steps (landrithview_edit.cpp).
  enum class ObjectHit { None, Unit, Feature, StartPosition };
  void MapEditCommands();
  // A map left without cells (a failed load) has nothing to show or edit.
  bool HasMapCells() const;
  CPoint CellUnder(CPoint point) const;
  CPoint ClampedCellUnder(CPoint point) const;
  CPoint ClampedBlockUnder(CPoint point) const;
  CPoint MapPixelUnder(CPoint point) const;
  CPoint CellOnMap(CPoint cell) const;
  CatalogItem CaretCatalogItem() const;
  void MoveCaretToParent();
  PlacedUnit* SelectedUnit();
  const FeatureType* SelectedFeatureType() const;
  ScriptTrigger* SelectedTrigger();
  void ClearObjectSelections();
  void EndTriggerEdgeDrags();
  ObjectHit SelectObjectAt(CPoint pixel);
  bool SelectFeatureAt(CPoint pixel);
  bool SelectTriggerAt(CPoint pixel);
  void MarkModified();
  static void RepaintRadar();
  void ScrollBy(int nBar, int32_t delta);
  void StartDragCapture(uintptr_t timer);
  void EndDragCapture(uintptr_t timer);
  bool PressOnTrigger(CPoint cell);
  bool PlaceCatalogItem(CPoint point);
  void PlaceStartPosition(CPoint cell);
  void PasteCatalogSection(const CatalogSection& section, CPoint point);
  void PlaceCatalogUnit(const CatalogUnit& unit, CPoint cell);
  void PlaceCatalogFeature(const CatalogFeature& feature, CPoint cell);
  void EndLassoDrag(CPoint point);
  void ClearAreaAsked();
  void ClearArea(const CRect& cells);
  void ForgetRemovedUnit(int32_t index);
  void EndNewTrigger(CPoint point);
  // The name typed into the trigger dialog, which starts with `name`; false when the
  // user cancels.
  bool AskTriggerName(std::string& name);
  void ShowCellStatus(CPoint cell);
  void MoveDraggedObject(CPoint cell);
  void MoveDraggedFeature(CPoint to);
  bool DragTriggerEdge(CPoint cell);
  CRect DraggedTriggerRect(CRect rect, CPoint cell);
  void ShowTriggerCursor(CPoint cell);

  // Editing state: what mouse and keys have selected or are dragging.
  // Selections are held as indices and ids, never as pointers into the map's lists,
  // which move when units or feature types are added or removed.
  int32_t m_nSelectedUnit = -1;  // index into the map's units
  uint16_t m_selectedFeatureId = 0xFFFF;
  CPoint m_selectedFeaturePixel;  // x = cell x * 16, y = cell z * 16 - height / 2
  CPoint m_selectedFeatureCell;
  int32_t m_nSelectedStartPosition = 0;  // player 1-8, 0 for none
  bool m_bLassoMode = false;
  bool m_bLassoDragging = false;
  bool m_bLassoCopyHeld = false;
  CPoint m_lassoPastePosition;  // blocks of 256 pixels
  CPoint m_lassoPasteOffset;
  CPoint m_lassoStart;
  CPoint m_lassoEnd;
  bool m_bShowTriggers = true;
  bool m_bNewTriggerDragging = false;
  CPoint m_newTriggerStart;  // cells
  CPoint m_newTriggerEnd;
  int32_t m_nSelectedTrigger = -1;
  bool m_bDragTriggerLeft = false;
  bool m_bDragTriggerRight = false;
  bool m_bDragTriggerTop = false;
  bool m_bDragTriggerBottom = false;
  bool m_bDragTriggerWhole = false;
  CPoint m_triggerDragLastCell;
  bool m_bShowGrid = false;
  bool m_bDraggingUnit = false;
  bool m_bDraggingFeature = false;
  bool m_bDraggingStartPosition = false;
  bool m_bDragMoved = false;
  CPoint m_dragPressPoint;  // map pixels
  uint16_t m_draggedOverFeatureId = 0xFFFF;
  bool m_bClearAreaMode = false;
  CPoint m_clearAreaStart{-1, -1};  // cells
  CPoint m_clearAreaEnd{-1, -1};
};

// The map view of the one main window; null while there is none.
extern CLandrithView* g_pLandrithView;
