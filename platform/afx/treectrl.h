#pragma once
// CTreeCtrl: a tree of texts with small pictures from an image list (each item
// shows its image, and its selected image while it is the caret item). CImageList:
// a strip of equal-width pictures cut from a registered bitmap, one colour
// transparent.

#include "platform/afx/wnd.h"

#include <QIcon>
#include <string>
#include <vector>

class QTreeWidgetItem;

using HTREEITEM = QTreeWidgetItem*;
// The parent of the top-level items.
inline const HTREEITEM TVI_ROOT = nullptr;

// Qt's tree draws its lines as the style does and always shows the selection, so
// only TVS_LINESATROOT changes anything.
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

constexpr int TVSIL_NORMAL = 0;

class CImageList {
 public:
  // Cuts the bitmap of that id into images cx pixels wide; pixels of exactly the
  // mask colour are transparent. nGrow only tells the list how to grow, which it
  // does as needed. FALSE when there is no such bitmap.
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  int GetImageCount() const { return int(m_images.size()); }
  // A null icon outside the list.
  QIcon GetIcon(int nImage) const;

 private:
  std::vector<QIcon> m_images;
};

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
  // The list stays the caller's and must outlive the tree.
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);

  // Appends the item as the last child of the parent (TVI_ROOT: a top-level item).
  HTREEITEM InsertItem(const char* lpszItem, int nImage, int nSelectedImage,
                       HTREEITEM hParent = TVI_ROOT);
  BOOL SetItemData(HTREEITEM hItem, uintptr_t dwData);
  uintptr_t GetItemData(HTREEITEM hItem) const;
  // The bytes the item was inserted with.
  std::string GetItemText(HTREEITEM hItem) const;
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;

  HTREEITEM GetRootItem() const;
  HTREEITEM GetParentItem(HTREEITEM hItem) const;
  HTREEITEM GetChildItem(HTREEITEM hItem) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
  BOOL ItemHasChildren(HTREEITEM hItem) const;

  // The caret item is the one the keyboard and the selection are on; null for none.
  HTREEITEM GetSelectedItem() const;
  HTREEITEM GetCaretItem() const { return GetSelectedItem(); }
  // Null clears the selection.
  BOOL SelectItem(HTREEITEM hItem);
  // The item at a point of the client area, or null.
  HTREEITEM HitTest(CPoint pt) const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  void ShowImageOf(HTREEITEM hItem, bool selected) const;

  CImageList* m_pImageList = nullptr;
  HTREEITEM m_shownSelected = nullptr;  // the item showing its selected image
};
