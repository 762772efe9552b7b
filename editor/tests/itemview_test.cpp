// The catalogue pane in the whole main window, headless: the tree shows the
// catalogue, the right button moves the caret, and the selection timer routes
// commands to the map view without taking the keyboard from the user.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/tests/dialogtyping.h"
#include "editor/tests/landrithframetest.h"
#include "platform/afx/document.h"
#include "testsupport/keyboard.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// The placement previews of units and buildings, on the demo data's models.
class CataloguePreviewTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    m_dataFolder = LANDRITH_TEST_DEMODATA;
    Start();
    ASSERT_NE(nullptr, g_pItemView);
  }
  static bool HasPreview(const CatalogUnit& unit) {
    return unit.previewTexture && unit.previewWidth > 0 && unit.previewHeight > 0;
  }
};

// Each preview lives while its item is chosen and goes back when the choice moves
// on. A model is drawn only under "ZP3D_MUTEX": while another thread draws models
// past the wait, the item has no preview, and it gets one when chosen again.
TEST_F(CataloguePreviewTest, UnitAndBuildingPreviewsLiveWhileTheirItemIsChosen) {
  ItemCatalog& catalog = g_pItemView->Catalog();
  ASSERT_GE(catalog.Units().size(), 2u);
  ASSERT_GE(catalog.Buildings().size(), 1u);
  CatalogUnit& first = catalog.Units()[0];
  CatalogUnit& second = catalog.Units()[1];
  CatalogUnit& building = catalog.Buildings()[0];

  ChooseInCatalogue(first.item);
  EXPECT_TRUE(HasPreview(first));
  ChooseInCatalogue(second.item);
  EXPECT_FALSE(first.previewTexture);
  EXPECT_EQ(0, first.previewWidth);
  EXPECT_TRUE(HasPreview(second));
  ChooseInCatalogue(building.item);
  EXPECT_FALSE(second.previewTexture);
  EXPECT_TRUE(HasPreview(building));
  ChooseInCatalogue(catalog.StartPositionItem());
  EXPECT_FALSE(building.previewTexture);

  g_pItemView->m_modelMutexWaitMs = 10;
  std::mutex gate;
  std::condition_variable changed;
  bool held = false, release = false;
  std::thread drawing([&] {
    std::unique_lock lock(gate);
    g_pLandrithView->ModelMutex().lock();
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    g_pLandrithView->ModelMutex().unlock();
  });
  {
    std::unique_lock lock(gate);
    changed.wait(lock, [&] { return held; });
  }
  ChooseInCatalogue(first.item);
  EXPECT_FALSE(first.previewTexture) << "no model is drawn without the mutex";
  {
    std::lock_guard lock(gate);
    release = true;
  }
  changed.notify_all();
  drawing.join();
  ChooseInCatalogue(catalog.StartPositionItem());
  ChooseInCatalogue(first.item);
  EXPECT_TRUE(HasPreview(first));
}

// Choosing a catalogue item ends the land lasso, so the next press places the item
// instead of copying or pasting land.
TEST_F(CataloguePreviewTest, ChoosingAnItemEndsTheLandLasso) {
  ItemCatalog& catalog = g_pItemView->Catalog();
  ASSERT_FALSE(catalog.Sections().empty());
  testsupport::pressKeyInWindow(m_frame->GetWidget(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(g_pLandrithView->InLassoMode());
  ChooseInCatalogue(catalog.Sections()[0].item);
  EXPECT_FALSE(g_pLandrithView->InLassoMode());
}

}  // namespace
