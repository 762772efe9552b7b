#include "editor/itemview.h"

#include "editor/defaultunitpropertiesdlg.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "platform/afx/dc.h"
#include "platform/afx/frame.h"

#include <QWidget>
#include <algorithm>
#include <string>

IMPLEMENT_DYNCREATE(CItemView, CView)
IMPLEMENT_DYNCREATE(CItemFrame, CView)

CItemView* g_pItemView = nullptr;
CComboBox g_PlayerCombo;

namespace {

constexpr UINT kItemViewId = 1;
constexpr UINT kPlayerBoxId = 2;
constexpr UINT kTreeId = 3;
constexpr uintptr_t kSelectionTimer = 1;
constexpr UINT kSelectionTimerMs = 100;
// The player box's strip above the catalogue view.
constexpr int kPlayerStripHeight = 32;
constexpr int kPlayerCount = 8;

}  // namespace

void CItemTreeCtrl::OnRButtonDown(UINT, CPoint point) {
  SelectItem(HitTest(point));
  Invalidate();
}

void CItemTreeCtrl::OnRButtonUp(UINT, CPoint) {
  if (!g_pItemView) return;
  CatalogUnit* unit = g_pItemView->Catalog().UnitAt(g_pItemView->CatalogItemOf(GetCaretItem()));
  if (!unit) return;
  CFrameWnd* frame = GetParentFrame();
  CDefaultUnitPropertiesDlg dialog(unit->name.c_str(), unit->defaults,
                                   frame ? frame->GetActiveDocument() : nullptr);
  dialog.DoModal();
}

CItemView::CItemView() : m_modelMutexWaitMs(CLandrithView::kModelMutexWaitMs) {
  g_pItemView = this;
}

CItemView::~CItemView() {
  // The last item's preview goes with the catalogue; its texture goes back while the
  // map view's device still stands.
  ReleasePreview(m_lastItem);
  if (g_pItemView == this) g_pItemView = nullptr;
}

void CItemView::OnDraw(CDC*) {}

BOOL CItemView::OnEraseBkgnd(CDC* pDC) {
  CRect rect;
  GetClientRect(&rect);
  pDC->FillSolidRect(rect, RGB(64, 64, 64));
  return TRUE;
}

// The wheel scrolls the tree, never the view behind it.
BOOL CItemView::OnMouseWheel(UINT, short, CPoint) {
  return TRUE;
}

void CItemView::FillRoots() {
  m_catalog.FillRoots();
  ShowNewNodes();
  g_PlayerCombo.ResetContent();
  for (int player = 1; player <= kPlayerCount; ++player)
    g_PlayerCombo.AddString(("Player " + std::to_string(player)).c_str());
  g_PlayerCombo.SetCurSel(0);
}

void CItemView::LoadSections(const char* world) {
  m_catalog.LoadSections(world ? world : "");
  ShowNewNodes();
}

void CItemView::LoadUnits() {
  m_catalog.LoadUnits();
  ShowNewNodes();
}

void CItemView::LoadFeatures(const char* world) {
  m_catalog.LoadFeatures(world ? world : "");
  ShowNewNodes();
}

void CItemView::ShowNewNodes() {
  const std::vector<CatalogNode>& nodes = m_catalog.Nodes();
  // Nodes only ever grow, and a parent always comes before its children.
  for (size_t i = m_treeItems.size(); i < nodes.size(); ++i) {
    const CatalogNode& node = nodes[i];
    const HTREEITEM parent = node.parent == kNoCatalogItem ? TVI_ROOT : TreeItemOf(node.parent);
    const HTREEITEM item =
        m_tree.InsertItem(node.text.c_str(), node.image, node.selectedImage, parent);
    m_tree.SetItemData(item, i);
    m_treeItems.push_back(item);
  }
}

HTREEITEM CItemView::TreeItemOf(CatalogItem item) const {
  if (item < 0 || size_t(item) >= m_treeItems.size()) return nullptr;
  return m_treeItems[size_t(item)];
}

CatalogItem CItemView::CatalogItemOf(HTREEITEM hItem) const {
  if (!hItem) return kNoCatalogItem;
  const uintptr_t index = m_tree.GetItemData(hItem);
  if (index >= m_treeItems.size() || m_treeItems[index] != hItem) return kNoCatalogItem;
  return CatalogItem(index);
}

void CItemView::StartSelectionTimer() {
  SetTimer(kSelectionTimer, kSelectionTimerMs);
}

void CItemView::OnTimer(uintptr_t nIDEvent) {
  if (nIDEvent != kSelectionTimer) return;
  // Commands and accelerators reach the map view and its document whichever pane
  // was clicked last. Only their routing moves: the keyboard focus stays where the
  // user put it, so typing in the player box or walking the tree goes on.
  CFrameWnd* frame = GetParentFrame();
  if (frame && g_pLandrithView && frame->GetActiveView() != g_pLandrithView)
    frame->SetActiveView(g_pLandrithView);
  OnSelectionTick();
}

CItemFrame::CItemFrame() : m_itemView(nullptr) {}

void CItemFrame::OnDraw(CDC*) {}

int CItemFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CView::OnCreate(lpCreateStruct) == -1) return -1;
  m_imageList.Create(IDB_ITEMTREE, 17, 2, RGB(255, 255, 255));
  // The catalogue view lives as this pane's child window, which deletes it with
  // itself (also when its creation fails).
  m_itemView = new CItemView;
  CRect rect;
  GetClientRect(&rect);
  if (!m_itemView->Create(nullptr, nullptr,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, this,
                          kItemViewId)) {
    m_itemView = nullptr;
    return -1;
  }
  CItemTreeCtrl& tree = m_itemView->Tree();
  if (!tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, rect,
                   m_itemView, kTreeId) ||
      !g_PlayerCombo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL, rect, this,
                            kPlayerBoxId)) {
    return -1;
  }
  tree.SetImageList(&m_imageList, TVSIL_NORMAL);
  return 0;
}

void CItemFrame::OnSize(UINT, int cx, int cy) {
  Default();
  const int below = std::max(0, cy - kPlayerStripHeight);
  if (m_itemView && m_itemView->IsWindow()) {
    m_itemView->MoveWindow(0, kPlayerStripHeight, cx, below);
    CItemTreeCtrl& tree = m_itemView->Tree();
    if (tree.IsWindow()) {
      tree.MoveWindow(0, 0, cx, below);
      tree.GetWidget()->raise();
    }
  }
  // The box takes the height of its text field; its list drops down over the tree
  // with room for all eight players.
  if (CWnd* box = g_PlayerCombo.GetWindow(); box && box->IsWindow())
    box->MoveWindow(0, 0, cx, std::min(kPlayerStripHeight, box->GetWidget()->sizeHint().height()));
}
