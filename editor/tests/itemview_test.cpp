// The catalogue pane in the whole main window, headless: the tree shows the
// catalogue, the right button moves the caret, and the selection timer routes
// commands to the map view without taking the keyboard from the user.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/tests/dialogtyping.h"
#include "editor/tests/landrithframetest.h"
#include "platform/afx/document.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

class ItemViewTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    WriteGameFile("units/runner.fbi", "[UNITINFO] { name=Runner; tedclass=Tanks; bmcode=1; }\n");
    WriteGameFile("units/depot.fbi", "[UNITINFO] { name=Depot; tedclass=Tanks; bmcode=0; }\n");
    WriteGameFile("sections/amber/hills/a.tnt", "x");
    WriteGameFile("features/corpses/w.tdf", "[Wreck] { description=Wreck; object=wreck; }\n");
    // Start-up fills the catalogue with the world the Scenario dialog offers first.
    Start();
    ASSERT_NE(nullptr, g_pItemView);
    Settle();
  }

  QTreeWidget* TreeWidget() const {
    return qobject_cast<QTreeWidget*>(g_pItemView->Tree().GetWidget());
  }
  HTREEITEM TreeItemOfUnit(const std::vector<CatalogUnit>& list) const {
    return g_pItemView->TreeItemOf(list.at(0).item);
  }
  void RightClick(QPoint at) {
    QWidget* area = TreeWidget()->viewport();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, area->mapToGlobal(at), Qt::RightButton,
                        type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(area, &event);
    }
  }
};

TEST_F(ItemViewTest, TheTreeShowsTheCatalogueAndThePlayerBoxItsPlayers) {
  CItemTreeCtrl& tree = g_pItemView->Tree();
  std::vector<std::string> roots;
  for (HTREEITEM item = tree.GetChildItem(TVI_ROOT); item; item = tree.GetNextSiblingItem(item))
    roots.push_back(tree.GetItemText(item));
  EXPECT_EQ(roots, (std::vector<std::string>{"Map Sections", "Special", "Features", "Tanks"}));

  const ItemCatalog& catalog = g_pItemView->Catalog();
  const HTREEITEM runner = TreeItemOfUnit(catalog.Units());
  EXPECT_EQ(tree.GetItemText(runner), "Runner");
  EXPECT_EQ(tree.GetItemText(tree.GetParentItem(runner)), "Units");
  EXPECT_EQ(g_pItemView->CatalogItemOf(runner), catalog.Units()[0].item);
  int image = -1, selected = -1;
  ASSERT_TRUE(tree.GetItemImage(tree.GetParentItem(runner), image, selected));
  EXPECT_EQ(image, kCatalogImageFolder);
  EXPECT_EQ(selected, kCatalogImageOpenFolder);
  EXPECT_EQ(tree.GetItemText(g_pItemView->TreeItemOf(catalog.Sections()[0].item)), "Section 1");
  EXPECT_EQ(tree.GetItemText(g_pItemView->TreeItemOf(catalog.FeatureCategories()[0].item)),
            "Corpses");

  ASSERT_EQ(g_PlayerCombo.GetCount(), 8);
  EXPECT_EQ(g_PlayerCombo.GetLBText(0), "Player 1");
  EXPECT_EQ(g_PlayerCombo.GetLBText(7), "Player 8");
  EXPECT_EQ(g_PlayerCombo.GetCurSel(), 0);
}

TEST_F(ItemViewTest, TheRightButtonMovesTheCaretToTheItemUnderIt) {
  CItemTreeCtrl& tree = g_pItemView->Tree();
  const HTREEITEM depot = TreeItemOfUnit(g_pItemView->Catalog().Buildings());
  tree.SelectItem(depot);  // shown, so it has a place to click on
  tree.SelectItem(nullptr);
  Settle();
  const size_t shown = m_user->m_dialogs.size();  // start-up's Scenario dialog
  RightClick(TreeWidget()->visualItemRect(depot).center());
  EXPECT_EQ(tree.GetCaretItem(), depot);
  // A building has no default properties to edit, so nothing opens.
  EXPECT_EQ(m_user->m_dialogs.size(), shown);

  RightClick(QPoint(2, TreeWidget()->viewport()->height() - 2));
  EXPECT_EQ(tree.GetCaretItem(), nullptr);
}

TEST_F(ItemViewTest, TheRightButtonOnAUnitEditsTheDefaultsItIsPlacedWith) {
  CItemTreeCtrl& tree = g_pItemView->Tree();
  const HTREEITEM runner = TreeItemOfUnit(g_pItemView->Catalog().Units());
  tree.SelectItem(runner);
  Settle();
  m_user->PlayInDialog(IDD_DEFAULT_UNIT_PROPERTIES, [](CDialog& shown) {
    EXPECT_EQ(shown.GetDlgItemText(IDC_UNIT_TYPE), "Runner");
    dialogtest::Type(shown, IDC_ARMOR, "80");
  });
  const size_t shown = m_user->m_dialogs.size();  // start-up's Scenario dialog
  RightClick(TreeWidget()->visualItemRect(runner).center());
  ASSERT_EQ(m_user->m_dialogs.size(), shown + 1);
  EXPECT_EQ(m_user->m_dialogs.back().title, "Default Unit Properties");
  EXPECT_EQ(g_pItemView->Catalog().Units()[0].defaults, (UnitDefaults{100, 80, 100, 0}));
  ASSERT_NE(m_frame->GetActiveDocument(), nullptr);
  EXPECT_TRUE(m_frame->GetActiveDocument()->IsModified());
}

TEST_F(ItemViewTest, TheSelectionTimerRoutesCommandsToTheMapViewAndLeavesTheFocus) {
  CWnd* catalogue = m_frame->Splitter().GetPane(0, 0);
  m_frame->SetActiveView(static_cast<CView*>(catalogue));
  m_frame->GetWidget()->activateWindow();
  auto* box = qobject_cast<QComboBox*>(g_PlayerCombo.GetWindow()->GetWidget());
  ASSERT_NE(nullptr, box);
  ASSERT_NE(nullptr, box->lineEdit());
  box->setFocus();
  box->lineEdit()->clear();
  Settle();
  QWidget* typing = QApplication::focusWidget();
  ASSERT_EQ(typing, box);

  g_pItemView->StartSelectionTimer();
  QElapsedTimer waited;
  waited.start();
  while (m_frame->GetActiveView() != g_pLandrithView && waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(m_frame->GetActiveView(), g_pLandrithView);
  EXPECT_EQ(QApplication::focusWidget(), typing);

  // What the user types next still lands in the box.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
  QApplication::sendEvent(QApplication::focusWidget(), &key);
  EXPECT_EQ(box->lineEdit()->text().toStdString(), "q");
}

}  // namespace
