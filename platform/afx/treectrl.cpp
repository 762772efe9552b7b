/*
 * Backs the tree control with a one-column QTreeWidget whose items are themselves the HTREEITEM
 * handles, and the image list with a vector of icons cut from one bitmap strip. Each item keeps
 * its image number, selected-image number and program value under private data roles, and
 * ShowImageOf sets its icon from whatever image list is current. A selection-change connection
 * returns the item in m_shownSelected to its normal image and gives the new caret item its
 * selected image. Right-button presses and releases on the item area are taken from Qt and handed
 * to OnRButtonDown and OnRButtonUp.
 */
#include "platform/afx/treectrl.h"

#include "platform/afx/controltext.h"
#include "platform/afx/resources.h"
#include "platform/os/qt/qttext.h"

#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

// Where an item keeps its two image numbers and the program's value.
constexpr int kImageRole = Qt::UserRole;
constexpr int kSelectedImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;

// Hands the right button's presses and releases on the tree's item area to the
// window's handlers instead of Qt, which would move the selection by itself.
class RightButtonFilter : public QObject {
 public:
  RightButtonFilter(QObject* parent, std::function<void(QEvent::Type, CPoint)> handler)
      : QObject(parent), m_handler(std::move(handler)) {}

 protected:
  // Double clicks are passed on as presses, so a quick second right click still reaches
  // OnRButtonDown. Returning true keeps Qt from acting on any right-button event, and everything
  // else passes through. The position is in viewport coordinates, which HitTest also uses.
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
      return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton) return false;
    const QPoint at = mouse->position().toPoint();
    m_handler(type == QEvent::MouseButtonRelease ? type : QEvent::MouseButtonPress,
              CPoint(at.x(), at.y()));
    return true;
  }

 private:
  std::function<void(QEvent::Type, CPoint)> m_handler;
};

// Null when the window has no widget yet or its widget is not a tree, so callers that can run
// before Create must check.
QTreeWidget* TreeOf(const CWnd* wnd) {
  return qobject_cast<QTreeWidget*>(wnd->GetWidget());
}

}  // namespace

// The list is emptied first, so a failed Create leaves it empty. The strip is cut left to right
// into whole cx-wide columns and a narrower leftover is dropped: a 100-pixel strip with cx 16
// gives 6 images. The grow count is ignored.
BOOL CImageList::Create(UINT nBitmapID, int cx, int, COLORREF crMask) {
  m_images.clear();
  QImage strip = afx::LoadBitmap(nBitmapID);
  if (strip.isNull() || cx <= 0) return FALSE;
  // Converting to ARGB32 makes each pixel one QRgb that can be cleared to fully transparent (0).
  strip = strip.convertToFormat(QImage::Format_ARGB32);
  const QRgb mask = qRgb(GetRValue(crMask), GetGValue(crMask), GetBValue(crMask));
  for (int y = 0; y < strip.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < strip.width(); ++x) {
      // Only the RGB bits are compared, so the loaded pixel's alpha makes no difference to the
      // match.
      if ((row[x] & 0xFFFFFF) == (mask & 0xFFFFFF)) row[x] = 0;
    }
  }
  for (int left = 0; left + cx <= strip.width(); left += cx)
    m_images.emplace_back(QPixmap::fromImage(strip.copy(left, 0, cx, strip.height())));
  return TRUE;
}

QIcon CImageList::GetIcon(int nImage) const {
  // Any number outside the list, negative ones included, gives a null icon, so the item shows no
  // picture.
  if (nImage < 0 || nImage >= int(m_images.size())) return QIcon();
  return m_images[size_t(nImage)];
}

BOOL CTreeCtrl::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID) {
  if (!CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID)) return FALSE;
  QTreeWidget* tree = TreeOf(this);
  // TVS_LINESATROOT is the only style bit read here. It decides whether top-level items get expand
  // decorations.
  tree->setRootIsDecorated(dwStyle & TVS_LINESATROOT);
  // The tree is the context object, so the connection goes away with the widget. The old item is
  // restored before the new caret is read, which keeps a single item showing its selected image.
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [this] {
    if (m_shownSelected) ShowImageOf(m_shownSelected, false);
    m_shownSelected = GetSelectedItem();
    if (m_shownSelected) ShowImageOf(m_shownSelected, true);
  });
  tree->viewport()->installEventFilter(
      new RightButtonFilter(tree, [this](QEvent::Type type, CPoint at) {
        if (type == QEvent::MouseButtonPress)
          OnRButtonDown(0, at);
        else
          OnRButtonUp(0, at);
      }));
  return TRUE;
}

QWidget* CTreeCtrl::CreateWidget(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->header()->setStretchLastSection(false);
  // With no stretching, the column fits its widest text and a long text makes the tree scroll
  // sideways.
  tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  return tree;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int) {
  CImageList* previous = m_pImageList;
  m_pImageList = pImageList;
  if (QTreeWidget* tree = TreeOf(this)) {
    // Every item is redrawn from the new list, and the caret item keeps its selected image. A null
    // list clears every icon. The previous list is returned and stays the caller's.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) ShowImageOf(*it, *it == m_shownSelected);
  }
  return previous;
}

void CTreeCtrl::ShowImageOf(HTREEITEM hItem, bool selected) const {
  // An image number that was never stored reads as 0 through toInt.
  const int image = hItem->data(0, selected ? kSelectedImageRole : kImageRole).toInt();
  hItem->setIcon(0, m_pImageList ? m_pImageList->GetIcon(image) : QIcon());
}

HTREEITEM CTreeCtrl::InsertItem(const char* lpszItem, int nImage, int nSelectedImage,
                                HTREEITEM hParent) {
  QTreeWidget* tree = TreeOf(this);
  if (!tree) return nullptr;
  // A null text is stored as empty. The Qt string is only for display. The raw bytes are kept
  // beside it under kTextBytesRole, and GetItemText reads them back.
  const std::string_view bytes = lpszItem ? lpszItem : "";
  auto* item = new QTreeWidgetItem(QStringList(os::qt::toQt(bytes)));
  item->setData(0, afx::kTextBytesRole, afx::TextBytes(bytes));
  item->setData(0, kImageRole, nImage);
  item->setData(0, kSelectedImageRole, nSelectedImage);
  if (hParent)
    hParent->addChild(item);
  else
    tree->addTopLevelItem(item);
  // A new item starts with its normal image. Only the selection handler gives an item its selected
  // image.
  ShowImageOf(item, false);
  return item;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, uintptr_t dwData) {
  if (!hItem) return FALSE;
  // The value is stored as quintptr so that a full pointer-width value comes back unchanged.
  hItem->setData(0, kDataRole, QVariant::fromValue<quintptr>(dwData));
  return TRUE;
}

uintptr_t CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  // A null item, or one that never got data, gives 0.
  return hItem ? hItem->data(0, kDataRole).value<quintptr>() : 0;
}

std::string CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  return hItem ? afx::TextOf(hItem->text(0), hItem->data(0, afx::kTextBytesRole)) : std::string();
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  if (!hItem) return FALSE;
  nImage = hItem->data(0, kImageRole).toInt();
  nSelectedImage = hItem->data(0, kSelectedImageRole).toInt();
  return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
  QTreeWidget* tree = TreeOf(this);
  return tree && tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
  return hItem ? hItem->parent() : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
  // A null item stands for the root, so GetChildItem(TVI_ROOT) gives the first top-level item.
  if (!hItem) return GetRootItem();
  return hItem->childCount() > 0 ? hItem->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
  QTreeWidget* tree = TreeOf(this);
  if (!hItem || !tree) return nullptr;
  QTreeWidgetItem* parent = hItem->parent();
  // Example: for the third of four siblings the index is 2 and next is 3, so the fourth sibling is
  // returned. For the fourth sibling, next is 4, which equals the count, so the result is null.
  const int next = (parent ? parent->indexOfChild(hItem) : tree->indexOfTopLevelItem(hItem)) + 1;
  if (parent) return next < parent->childCount() ? parent->child(next) : nullptr;
  return next < tree->topLevelItemCount() ? tree->topLevelItem(next) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
  return hItem && hItem->childCount() > 0;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  // Qt gives a focused tree a current item before anything is chosen; only a
  // selected one is the caret.
  QTreeWidget* tree = TreeOf(this);
  QTreeWidgetItem* current = tree ? tree->currentItem() : nullptr;
  return current && current->isSelected() ? current : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
  QTreeWidget* tree = TreeOf(this);
  if (!tree) return FALSE;
  // setCurrentItem also selects the item in single-selection mode. That raises
  // itemSelectionChanged, and the handler in Create swaps the images. A null item only clears the
  // selection: the current item stays, and GetSelectedItem reports none because that item is
  // unselected.
  if (hItem) {
    tree->setCurrentItem(hItem);
    tree->scrollToItem(hItem);
  } else {
    tree->clearSelection();
  }
  return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt) const {
  QTreeWidget* tree = TreeOf(this);
  return tree ? tree->itemAt(pt.x, pt.y) : nullptr;
}
