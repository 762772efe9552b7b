// The tree control with its image list, and a combo box window of its own.
#include "platform/afx/treectrl.h"
#include "platform/afx/combobox.h"
#include "platform/afx/resources.h"
#include "testsupport/qtsession.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QTreeWidget>

#include <memory>

namespace {

// The bitmap id of the two-image strip; nothing is registered at the next id, so creating from it
// fails.
constexpr UINT kStrip = 901;

// Two 3 x 2 images: red on white, then blue on white.
QImage Strip() {
  // Six pixels wide holds two 3-pixel images side by side: pixel (1,0) lies in the first image,
  // and (4,1) becomes (1,1) of the second.
  QImage strip(6, 2, QImage::Format_RGB32);
  strip.fill(Qt::white);
  strip.setPixel(1, 0, qRgb(255, 0, 0));
  strip.setPixel(4, 1, qRgb(0, 0, 255));
  return strip;
}

class RecordingTree : public CTreeCtrl {
 public:
  // Right-button events in arrival order: true for a press, false for a release, each with its
  // client point.
  std::vector<std::pair<bool, CPoint>> rightButton;  // down?, where

 protected:
  void OnRButtonDown(UINT, CPoint point) override { rightButton.push_back({true, point}); }
  void OnRButtonUp(UINT, CPoint point) override { rightButton.push_back({false, point}); }
};

class TreeCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    afx::RegisterBitmap(kStrip, Strip);
    session = std::make_unique<testsupport::QtSession>(&app);
    parent = std::make_unique<CWnd>();
    ASSERT_TRUE(parent->Create(nullptr, "Parent", WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 1));
  }
  void TearDown() override {
    parent->DestroyWindow();
    parent.reset();
    session.reset();
  }

  CWinApp app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> session;
  std::unique_ptr<CWnd> parent;
};

TEST_F(TreeCtrlTest, AnImageListCutsItsBitmapAndClearsTheMaskColour) {
  CImageList images;
  EXPECT_FALSE(images.Create(kStrip + 1, 3, 2, RGB(255, 255, 255)));
  // With 3 x 2 cells and white as the mask colour, the 6 x 2 strip cuts into two images.
  ASSERT_TRUE(images.Create(kStrip, 3, 2, RGB(255, 255, 255)));
  ASSERT_EQ(images.GetImageCount(), 2);
  const QImage first = images.GetIcon(0).pixmap(3, 2).toImage();
  EXPECT_EQ(first.pixel(1, 0), qRgb(255, 0, 0));
  // White is the mask colour, so it comes out fully transparent.
  EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
  const QImage second = images.GetIcon(1).pixmap(3, 2).toImage();
  EXPECT_EQ(second.pixel(1, 1), qRgb(0, 0, 255));
  // An index past the last image gives a null icon.
  EXPECT_TRUE(images.GetIcon(2).isNull());
}

TEST_F(TreeCtrlTest, ItemsKeepTheirPlacesDataAndImages) {
  CImageList images;
  ASSERT_TRUE(images.Create(kStrip, 3, 2, RGB(255, 255, 255)));
  RecordingTree tree;
  ASSERT_TRUE(
      tree.Create(WS_CHILD | WS_VISIBLE | TVS_LINESATROOT, CRect(0, 0, 200, 200), parent.get(), 3));
  tree.SetImageList(&images, TVSIL_NORMAL);
  // With no parent given, the item goes at the root, after its existing siblings.
  const HTREEITEM folder = tree.InsertItem("Folder", 0, 1);
  const HTREEITEM first = tree.InsertItem("First", 1, 1, folder);
  const HTREEITEM second = tree.InsertItem("Second", 1, 1, folder);
  const HTREEITEM other = tree.InsertItem("Other", 0, 1);
  tree.SetItemData(second, 42);

  // TVI_ROOT stands for the root, whose first child is folder.
  EXPECT_EQ(tree.GetChildItem(TVI_ROOT), folder);
  EXPECT_EQ(tree.GetNextSiblingItem(folder), other);
  // Null ends a sibling chain and is also the parent of a top-level item.
  EXPECT_EQ(tree.GetNextSiblingItem(other), nullptr);
  EXPECT_EQ(tree.GetChildItem(folder), first);
  EXPECT_EQ(tree.GetNextSiblingItem(first), second);
  EXPECT_EQ(tree.GetParentItem(second), folder);
  EXPECT_EQ(tree.GetParentItem(folder), nullptr);
  EXPECT_TRUE(tree.ItemHasChildren(folder));
  EXPECT_FALSE(tree.ItemHasChildren(first));
  EXPECT_EQ(tree.GetItemData(second), 42u);
  EXPECT_EQ(tree.GetItemText(first), "First");
  int image = -1, selected = -1;
  ASSERT_TRUE(tree.GetItemImage(folder, image, selected));
  EXPECT_EQ(image, 0);
  EXPECT_EQ(selected, 1);

  // The caret item shows its selected image, and goes back when the caret leaves.
  const qint64 closed = folder->icon(0).cacheKey();
  EXPECT_EQ(closed, images.GetIcon(0).cacheKey());
  ASSERT_TRUE(tree.SelectItem(folder));
  EXPECT_EQ(tree.GetCaretItem(), folder);
  // Selecting the folder makes it the caret item and swaps in its selected image, index 1.
  EXPECT_EQ(folder->icon(0).cacheKey(), images.GetIcon(1).cacheKey());
  ASSERT_TRUE(tree.SelectItem(nullptr));
  EXPECT_EQ(tree.GetCaretItem(), nullptr);
  EXPECT_EQ(folder->icon(0).cacheKey(), closed);
}

TEST_F(TreeCtrlTest, TheRightButtonReachesTheHandlersAndLeavesTheSelection) {
  RecordingTree tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), parent.get(), 3));
  const HTREEITEM item = tree.InsertItem("Item", 0, 0);
  // Lets the widget lay out so that visualItemRect gives the item's real place.
  QApplication::processEvents();
  auto* widget = qobject_cast<QTreeWidget*>(tree.GetWidget());
  const QPoint at = widget->visualItemRect(item).center();
  EXPECT_EQ(tree.HitTest(CPoint(at.x(), at.y())), item);
  EXPECT_EQ(tree.HitTest(CPoint(5, 190)), nullptr);
  for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // The press reports the right button as held, and the release reports no buttons held.
    QMouseEvent event(type, at, widget->viewport()->mapToGlobal(at), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                      Qt::NoModifier);
    // Sent to the viewport, where the tree widget takes its mouse input.
    QApplication::sendEvent(widget->viewport(), &event);
  }
  ASSERT_EQ(tree.rightButton.size(), 2u);
  EXPECT_TRUE(tree.rightButton[0].first);
  EXPECT_EQ(tree.rightButton[0].second, CPoint(at.x(), at.y()));
  EXPECT_FALSE(tree.rightButton[1].first);
  // The right button reached the handlers without selecting the item under it.
  EXPECT_EQ(tree.GetCaretItem(), nullptr);
}

TEST_F(TreeCtrlTest, ACreatedComboBoxEditsItsTextOnlyWhenItsStyleSaysSo) {
  CComboBox typed, picked;
  // CBS_DROPDOWN gives an editable combo box, while CBS_DROPDOWNLIST only allows picking.
  ASSERT_TRUE(typed.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                           CRect(0, 0, 100, 20), parent.get(), 4));
  ASSERT_TRUE(picked.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 30, 100, 50),
                            parent.get(), 5));
  EXPECT_TRUE(qobject_cast<QComboBox*>(typed.GetWindow()->GetWidget())->isEditable());
  EXPECT_FALSE(qobject_cast<QComboBox*>(picked.GetWindow()->GetWidget())->isEditable());
  EXPECT_EQ(typed.GetWindow()->GetDlgCtrlID(), 4u);
  // AddString returns the new string's index, 0 for the first, and SetCurSel returns the index it
  // selected.
  EXPECT_EQ(typed.AddString("Player 1"), 0);
  EXPECT_EQ(typed.SetCurSel(0), 0);
  EXPECT_EQ(typed.GetLBText(typed.GetCurSel()), "Player 1");
}

}  // namespace
