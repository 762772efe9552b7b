#pragma once
// The catalogue pane: CItemFrame holds the player box above the catalogue view,
// whose tree shows the item catalogue (editor/itemcatalog.h). The map view's
// start-up fills it once through the view; afterwards the view's timer keeps the
// map view the frame's active view.
#include "editor/itemcatalog.h"
#include "mapmodel/mapdata.h"
#include "platform/afx/combobox.h"
#include "platform/afx/treectrl.h"
#include "platform/afx/view.h"

#include <vector>

class CItemTreeCtrl : public CTreeCtrl {
 protected:
  // The item under the button becomes the caret item, or none off the items.
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  // On a catalogue unit (not a building) the Default Unit Properties dialog edits the
  // defaults units of that type are placed with.
  void OnRButtonUp(UINT nFlags, CPoint point) override;
};

class CItemView : public CView {
  DECLARE_DYNCREATE(CItemView)
 public:
  CItemView();
  ~CItemView() override;

  // Start-up fills the catalogue in this order, once, before any map exists; the
  // world never changes afterwards. FillRoots also fills the player box.
  void FillRoots();
  void LoadSections(const char* world);
  void LoadUnits();
  void LoadFeatures(const char* world);
  // Timer 1 every 100 ms.
  void StartSelectionTimer();

  // How long a model preview waits for "ZP3D_MUTEX" before it is given up (the item
  // then has none); tests shorten it.
  uint32_t m_modelMutexWaitMs;

  ItemCatalog& Catalog() { return m_catalog; }
  CItemTreeCtrl& Tree() { return m_tree; }
  // The tree item showing a catalogue node and back; null and kNoCatalogItem
  // when there is none.
  HTREEITEM TreeItemOf(CatalogItem item) const;
  CatalogItem CatalogItemOf(HTREEITEM hItem) const;
  // The catalogue node the last selection tick handled: its preview is the one shown.
  CatalogItem TickedItem() const { return m_lastItem; }
  // Gives the shown preview's texture back to the device; the map view calls it
  // before its device goes, whichever of the two views is destroyed first.
  void ReleaseShownPreview() { ReleasePreview(m_lastItem); }

 protected:
  void OnDraw(CDC* pDC) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnTimer(uintptr_t nIDEvent) override;

 private:
  // Shows the catalogue nodes added since the last call.
  void ShowNewNodes();

  // The selection tick (catalogpreview.cpp): when the caret item changed, the
  // preview of the item left behind goes, the new item's placement preview is made
  // and the section view shows the group chosen.
  void OnSelectionTick();
  void ReleasePreview(CatalogItem item);
  // False when the item has no record of its own to preview.
  bool MakePreview(CatalogItem item);
  void MakeSectionPreview(CatalogSection& section, MapData& map);
  void MakeUnitPreview(CatalogUnit& unit, MapData& map);
  void MakeFeaturePreview(CatalogFeature& feature, MapData& map);
  void ShowGroupThumbnails(HTREEITEM folder);
  template <typename Record>
  std::vector<Record> ChildRecords(HTREEITEM folder, Record* (ItemCatalog::*recordAt)(CatalogItem));

  CItemTreeCtrl m_tree;
  ItemCatalog m_catalog;
  std::vector<HTREEITEM> m_treeItems;       // by catalogue item
  HTREEITEM m_lastTreeItem = nullptr;       // the caret item the last tick handled
  CatalogItem m_lastItem = kNoCatalogItem;  // its catalogue node, which holds the preview
};

// The catalogue pane: a view that holds the player box and the catalogue view.
class CItemFrame : public CView {
  DECLARE_DYNCREATE(CItemFrame)
 public:
  CItemFrame();
  CItemView* GetItemView() const { return m_itemView; }

 protected:
  void OnDraw(CDC* pDC) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  CItemView* m_itemView;
  CImageList m_imageList;
};

// The catalogue view of the one main window; null while there is none.
extern CItemView* g_pItemView;
// "Player 1" to "Player 8": its index (or -1) is the player new units and start
// positions get.
extern CComboBox g_PlayerCombo;
