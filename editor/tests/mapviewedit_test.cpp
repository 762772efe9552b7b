// Editing on the map view, in the whole main window headless: scripted mouse and key
// events reach the view, and each test checks the map, the scenario script and the
// document's modified flag after them. The view, started as the program starts,
// shows a map of 64 x 64 cells at zoom 1, so a cell is 16 client pixels.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/radarview.h"
#include "editor/resource.h"
#include "editor/tests/landrithframetest.h"
#include "engine/gafwriter.h"
#include "mapmodel/scenarioscript.h"
#include "platform/afx/document.h"
#include "platform/os/messagebox.h"
#include "testsupport/files.h"
#include "testsupport/keyboard.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Side of the map SetUp makes, in cells. A unit dragged past the map stops on column kMapCells -
// 1, and a trigger's right or bottom edge stops at 64.
constexpr int32_t kMapCells = 64;

// Starts the whole main window on a game folder with two units, a tree feature and two section
// files, then gives each test a new blank map. The helpers turn cell positions into Qt mouse and
// key events sent to the view's client widget. Tests then read the map, the global scenario script
// and the document's modified flag.
class MapViewEditTest : public LandrithFrameTest {
 protected:
  // The game files are written before Start(), so the frame begins with them already in its game
  // folder.
  void SetUp() override {
    // One cell in size with bmcode=1; the tests find it as Catalog().Units().at(0) and expect it
    // to be named "runner".
    WriteGameFile("units/runner.fbi",
                  "[UNITINFO] { objectname=runner; name=Runner; tedclass=Tanks; side=arm; "
                  "bmcode=1; footprintx=1; footprintz=1; }\n");
    WriteGameFile("features/all worlds/trees.tdf",
                  "[Tree] { filename=tree; seqname=tree1; description=Tree; footprintx=1; "
                  "footprintz=1; }\n");
    // Two by two with maxslope=10 and bmcode=0; the tests find it under Buildings(). On the cells
    // whose heights alternate between 0 and 50 it is refused as too steep.
    WriteGameFile("units/depot.fbi",
                  "[UNITINFO] { objectname=depot; name=Depot; tedclass=Tanks; side=arm; "
                  "bmcode=0; footprintx=2; footprintz=2; maxslope=10; }\n");
    // An empty section file. Pasting it leaves the map unmodified, until a test writes a real
    // terrain over it with WriteTnt.
    WriteGameFile("sections/amber/hills/a.tnt", "");
    // A 16 x 16 terrain whose version field is then set to a value the editor rejects. The refusal
    // test expects that value to be quoted in its messages.
    std::vector<uint8_t> future = maptest::EncodeTnt(maptest::PatternedRecipe(16, 16));
    maptest::SetField(future, maptest::kVersionField, 0x3000);
    testsupport::writeBytes(m_data.folder() / "sections/amber/hills/future.tnt", future);
    Start();
    // The scenario script is global and outlives a test, so every test starts from an empty
    // trigger list.
    theScenarioScript.Clear();
    ASSERT_NE(nullptr, g_pItemView);
    m_view = g_pLandrithView;
    ASSERT_NE(nullptr, m_view);
    ASSERT_NE(nullptr, m_view->GetMap());
    WriteTreeSprite();
    // Replaces the map the start loaded. Zoom 1 matches AtCell's 16 pixels a cell. The flag is
    // reset so Modified() reflects only what the test itself does.
    ASSERT_TRUE(Map().New(kMapCells, kMapCells));
    Map().SetZoom(1.0f);
    Doc().SetModifiedFlag(FALSE);
    Settle();
  }
  // The script is cleared before the frame goes down, so the next fixture sees no triggers left
  // from this one.
  void TearDown() override {
    theScenarioScript.Clear();
    LandrithFrameTest::TearDown();
  }

  // A one-pixel frame: the map shows the view's 64 x 64 default sprite for it, its
  // reference point in the middle.
  static void WriteTreeSprite() {
    // A single 1 x 1 frame with pixel value 1, in a sequence named "tree1" to match seqname in
    // trees.tdf and PlaceTree. It is written under the relative "anims" folder that PlaceTree
    // names.
    const uint8_t pixel = 1;
    std::vector<GafSequenceRecord> sequences(1);
    sequences[0].name = "tree1";
    sequences[0].frames.push_back(*GafWriter::MakeFrame(&pixel, 1, 1, 0, 0));
    std::filesystem::create_directories("anims");
    ASSERT_TRUE(GafWriter::WriteFile("anims\\tree.gaf", sequences));
  }

  MapData& Map() const { return *m_view->GetMap(); }
  CDocument& Doc() const { return *m_view->GetDocument(); }
  // IsModified returns a BOOL; comparing it with FALSE gives a plain bool for the EXPECTs.
  bool Modified() const { return Doc().IsModified() != FALSE; }

  // The middle of a cell, in client pixels.
  static QPoint AtCell(int x, int z) { return QPoint(x * 16 + 8, z * 16 + 8); }
  // The held buttons are the pressed button, except on a release, where none are held. Move passes
  // NoButton, so a move carries no held button. The global position is mapped from the client
  // widget, so both positions name the same spot. sendEvent delivers at once, so the effect can be
  // checked on the next line.
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QWidget* area = m_view->GetClientWidget();
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, area->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
  }
  void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonPress, button, at);
  }
  void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonRelease, button, at);
  }
  void Move(QPoint at) { Mouse(QEvent::MouseMove, Qt::NoButton, at); }
  // Only one move lies between press and release. Tests that need a move to pass over a cell make
  // their own Press, Move and Release calls.
  void Drag(QPoint from, QPoint to) {
    Press(from);
    Move(to);
    Release(to);
  }
  void RightClick(QPoint at) {
    Press(at, Qt::RightButton);
    Release(at, Qt::RightButton);
  }
  // Sends only a key press, with no release and no modifiers.
  void Key(int qtKey) {
    QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(m_view->GetClientWidget(), &event);
  }

  // The catalogue item the next left press places; null selects instead.
  void Choose(CatalogItem item) {
    CItemTreeCtrl& tree = g_pItemView->Tree();
    tree.SelectItem(item == kNoCatalogItem ? nullptr : g_pItemView->TreeItemOf(item));
  }
  const ItemCatalog& Catalog() const { return g_pItemView->Catalog(); }

  // Every added unit has a 32 x 32 sprite. The returned reference points into the unit vector, so
  // it may dangle once another unit is pushed.
  PlacedUnit& AddUnit(int x, int z) {
    PlacedUnit unit;
    unit.x = x;
    unit.z = z;
    unit.width = 32;
    unit.height = 32;
    Map().Units().push_back(unit);
    return Map().Units().back();
  }
  // Returns kNoFeature for an empty cell.
  uint16_t FeatureAt(int x, int z) const { return Map().GetCell(x, z).featureId; }
  // All trees share one feature type "Tree". The delete test relies on this: the type remains
  // until its last cell is cleared.
  void PlaceTree(int x, int z) {
    Map().PlaceFeature(x, z, "anims\\tree.gaf", "Tree", "tree1", "amber", 1, 1);
  }
  // Order is left, top, right, bottom. Right and bottom lie one past the covered cells: a trigger
  // over cells 10-19 has right 20.
  static std::vector<int32_t> Rect(const ScriptTrigger& t) {
    return {t.left, t.top, t.right, t.bottom};
  }

  CLandrithView* m_view = nullptr;
};

// Each case rebuilds the same trigger and clears the flag. A press on an edge cell drags that
// edge, and a press inside moves the whole rectangle. An edge pulled past its opposite leaves one
// cell: dragging left to 40 gives 19..20. A whole move keeps the size 10 and stays on the map:
// moving by -14 would put left at -4, so it lands at 0..10.
TEST_F(MapViewEditTest, TriggerEdgesAndWholeRectanglesFollowTheMouseAndStayOnTheMap) {
  struct Case {
    const char* what;
    QPoint press;
    QPoint to;
    std::vector<int32_t> rect;
  };
  // The trigger covers cells 10-19 across and 20-29 down.
  const std::vector<Case> cases = {
      {"left edge inwards", AtCell(10, 25), AtCell(15, 25), {15, 20, 20, 30}},
      {"left edge past the right", AtCell(10, 25), AtCell(40, 25), {19, 20, 20, 30}},
      {"right edge beyond the map", AtCell(19, 25), AtCell(70, 25), {10, 20, 64, 30}},
      {"right edge past the left", AtCell(19, 25), AtCell(2, 25), {10, 20, 11, 30}},
      {"top edge past the bottom", AtCell(15, 20), AtCell(15, 50), {10, 29, 20, 30}},
      {"bottom edge down", AtCell(15, 29), AtCell(15, 33), {10, 20, 20, 34}},
      {"whole against the left", AtCell(14, 24), AtCell(0, 24), {0, 20, 10, 30}},
      {"whole against the bottom", AtCell(14, 24), AtCell(14, 63), {10, 54, 20, 64}},
  };
  for (const Case& c : cases) {
    theScenarioScript.Clear();
    theScenarioScript.AddTrigger("area", 10, 20, 20, 30);
    Doc().SetModifiedFlag(FALSE);
    Drag(c.press, c.to);
    ASSERT_EQ(1u, theScenarioScript.triggers.size());
    EXPECT_EQ(c.rect, Rect(theScenarioScript.triggers[0])) << c.what;
    EXPECT_STREQ("area", theScenarioScript.triggers[0].name) << c.what;
    EXPECT_TRUE(Modified()) << c.what;
  }
  // Once released, moving the mouse changes nothing.
  Move(AtCell(30, 30));
  // This is the last case's result, "whole against the bottom", which is still in place.
  EXPECT_EQ((std::vector<int32_t>{10, 54, 20, 64}), Rect(theScenarioScript.triggers[0]));
}

// Both end cells are covered whichever way the drag runs: press (10, 10) and release (5, 7) give
// 5..11 and 7..11.
TEST_F(MapViewEditTest, ANewTriggerCoversThePressAndReleaseCellsAndTakesTheTypedName) {
  struct Case {
    QPoint press;
    QPoint release;
    std::vector<int32_t> rect;
  };
  const std::vector<Case> cases = {
      {AtCell(10, 10), AtCell(5, 7), {5, 7, 11, 11}},
      {AtCell(5, 7), AtCell(10, 10), {5, 7, 11, 11}},
      {AtCell(60, 1), AtCell(90, 1), {60, 1, 64, 2}},  // stops at the map's right edge
  };
  Choose(Catalog().TriggerItem());
  // OK is scripted once for the properties dialog, before the loop. PlayInDialog then types the
  // name for each case.
  m_user->ClickInDialog(IDD_TRIGGER_PROPERTIES, IDOK);
  for (const Case& c : cases) {
    theScenarioScript.Clear();
    Doc().SetModifiedFlag(FALSE);
    m_user->PlayInDialog(IDD_TRIGGER_PROPERTIES,
                         [](CDialog& dialog) { dialog.SetDlgItemText(IDC_TRIGGER_NAME, "gate"); });
    Drag(c.press, c.release);
    ASSERT_EQ(1u, theScenarioScript.triggers.size());
    EXPECT_EQ(c.rect, Rect(theScenarioScript.triggers[0]));
    EXPECT_STREQ("gate", theScenarioScript.triggers[0].name);
    EXPECT_TRUE(Modified());
  }
  // Cancelled: no trigger.
  m_user->ClickInDialog(IDD_TRIGGER_PROPERTIES, IDCANCEL);
  Drag(AtCell(30, 30), AtCell(31, 31));
  EXPECT_EQ(1u, theScenarioScript.triggers.size());
}

TEST_F(MapViewEditTest, ThePopupsOpenTheUnitAndTriggerDialogsOnTheirSelection) {
  AddUnit(10, 10);
  theScenarioScript.AddTrigger("area", 30, 30, 34, 34);
  // The menu pick is scripted before the right-click that opens the popup.
  m_user->PickInMenu(ID_UNIT_PROPERTIES);
  RightClick(AtCell(10, 10));
  ASSERT_FALSE(m_user->m_dialogs.empty());
  EXPECT_EQ(IDD_UNIT_PROPERTIES, m_user->m_dialogs.back().templateId);

  // A right-click on the trigger also shows the unit's popup first, because the unit stays
  // selected. Pick 0 closes that popup with no command.
  m_user->PickInMenu(0);  // the unit's popup: closed
  m_user->PickInMenu(ID_TRIGGER_PROPERTIES);
  m_user->PlayInDialog(IDD_TRIGGER_PROPERTIES,
                       [](CDialog& dialog) { dialog.SetDlgItemText(IDC_TRIGGER_NAME, "gate"); });
  m_user->ClickInDialog(IDD_TRIGGER_PROPERTIES, IDOK);
  Doc().SetModifiedFlag(FALSE);
  RightClick(AtCell(31, 31));
  ASSERT_EQ(1u, theScenarioScript.triggers.size());
  EXPECT_STREQ("gate", theScenarioScript.triggers[0].name);
  EXPECT_EQ((std::vector<int32_t>{30, 30, 34, 34}), Rect(theScenarioScript.triggers[0]));
  EXPECT_TRUE(Modified());
}

// Pixel (160, 160) is the top-left corner of cell (10, 10). A move of (2, -2) stays within two
// pixels, so the unit neither moves nor marks the document modified.
TEST_F(MapViewEditTest, APlacedUnitMovesOnlyOnceTheMouseLeavesItsPressPointByMoreThanTwoPixels) {
  AddUnit(10, 10);
  const QPoint press(160, 160);  // the unit's reference cell, its sprite around it
  Press(press);
  Move(press + QPoint(2, -2));
  EXPECT_EQ(10, Map().Units()[0].x);
  EXPECT_FALSE(Modified());
  Move(AtCell(20, 12));
  // Column 200 lies beyond the 64-cell map, so the unit is expected on column 63.
  Move(AtCell(200, 12));  // beyond the map: the unit stays on its last column
  Release(AtCell(200, 12));
  EXPECT_EQ(kMapCells - 1, Map().Units()[0].x);
  EXPECT_EQ(12, Map().Units()[0].z);
  EXPECT_TRUE(Modified());
  Move(AtCell(5, 5));
  EXPECT_EQ(kMapCells - 1, Map().Units()[0].x) << "the drag ended with the release";
}

// The dragged tree moves cell by cell during the drag. The bush it passes over is put back once
// the tree moves on, but dropping onto the bush replaces it.
TEST_F(MapViewEditTest, AFeatureDraggedOverAnotherLeavesItBehindAndDroppedOnItReplacesIt) {
  PlaceTree(10, 10);
  Map().PlaceFeature(12, 10, "anims\\tree.gaf", "Bush", "tree1", "amber", 1, 1);
  const uint16_t tree = FeatureAt(10, 10);
  const uint16_t bush = FeatureAt(12, 10);
  ASSERT_NE(tree, bush);
  Press(AtCell(10, 10));
  Move(AtCell(12, 10));
  EXPECT_EQ(tree, FeatureAt(12, 10));
  EXPECT_EQ(kNoFeature, FeatureAt(10, 10));
  Move(AtCell(14, 10));
  Release(AtCell(14, 10));
  EXPECT_EQ(bush, FeatureAt(12, 10)) << "passed over, so it comes back";
  EXPECT_EQ(tree, FeatureAt(14, 10));
  EXPECT_TRUE(Modified());

  Press(AtCell(14, 10));
  Move(AtCell(12, 10));
  Release(AtCell(12, 10));
  EXPECT_EQ(tree, FeatureAt(12, 10)) << "dropped on it";
  EXPECT_EQ(kNoFeature, FeatureAt(14, 10));
}

// Delete with nothing selected must leave the flag clear. A right-click selects what is under the
// mouse.
TEST_F(MapViewEditTest, DeleteRemovesTheSelectionAndAFeatureTypeWithItsLastCell) {
  Key(Qt::Key_Delete);
  EXPECT_FALSE(Modified()) << "nothing selected";

  PlaceTree(10, 10);
  PlaceTree(20, 10);
  const uint16_t tree = FeatureAt(10, 10);
  RightClick(AtCell(10, 10));
  Key(Qt::Key_Delete);
  EXPECT_EQ(kNoFeature, FeatureAt(10, 10));
  EXPECT_NE(nullptr, Map().FindFeatureType(tree)) << "one cell still uses it";
  EXPECT_TRUE(Modified());
  RightClick(AtCell(20, 10));
  Key(Qt::Key_Delete);
  EXPECT_EQ(nullptr, Map().FindFeatureType(tree));

  AddUnit(30, 30);
  AddUnit(40, 40);
  Doc().SetModifiedFlag(FALSE);
  RightClick(AtCell(40, 40));
  Key(Qt::Key_Delete);
  ASSERT_EQ(1u, Map().Units().size());
  EXPECT_EQ(30, Map().Units()[0].x);
  EXPECT_TRUE(Modified());
  Doc().SetModifiedFlag(FALSE);
  Key(Qt::Key_Delete);
  EXPECT_EQ(1u, Map().Units().size()) << "the selection went with its unit";
  EXPECT_FALSE(Modified());
}

// Unit (30, 30) is index 1 when selected. Clearing unit (6, 7) makes it index 0. The last Delete
// shows that the selection moved with it.
TEST_F(MapViewEditTest, ClearAreaRemovesFeaturesAndUnitsOfTheRectangleOnceConfirmed) {
  PlaceTree(5, 5);
  PlaceTree(12, 12);
  AddUnit(6, 7);
  AddUnit(30, 30);
  RightClick(AtCell(30, 30));  // selected: index 1, which becomes 0

  m_view->StartClearArea();
  // The drag from cell (8, 8) to (2, 2) covers the tree at (5, 5) and the unit at (6, 7), but not
  // the tree at (12, 12).
  Press(AtCell(8, 8));
  Move(AtCell(2, 2));
  m_user->m_messageBoxes.script(os::kAnswerNo);
  Release(AtCell(2, 2));
  EXPECT_NE(kNoFeature, FeatureAt(5, 5)) << "No changes nothing";
  EXPECT_EQ(2u, Map().Units().size());

  m_view->StartClearArea();
  Press(AtCell(8, 8));
  Move(AtCell(2, 2));
  m_user->m_messageBoxes.script(os::kAnswerYes);
  Release(AtCell(2, 2));
  const auto shown = m_user->m_messageBoxes.shown();
  // Two boxes were shown: the first answered No, the second Yes.
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ("Are you sure you want to remove all units/features in this area?", shown[1].text);
  EXPECT_EQ("Confirm Action", shown[1].caption);
  EXPECT_EQ(kNoFeature, FeatureAt(5, 5));
  EXPECT_NE(kNoFeature, FeatureAt(12, 12));
  ASSERT_EQ(1u, Map().Units().size());
  EXPECT_EQ(30, Map().Units()[0].x);
  EXPECT_TRUE(Modified());
  Key(Qt::Key_Delete);
  EXPECT_TRUE(Map().Units().empty()) << "the selection followed its unit down the list";
}

// A release with no press still asks, and a count of 2 after the next drag proves it. The Yes
// changes nothing and leaves the mode on.
TEST_F(MapViewEditTest, ClearAreaConfirmedWithoutAPressKeepsTheModeAndChangesNothing) {
  PlaceTree(0, 0);
  m_view->StartClearArea();
  m_user->m_messageBoxes.script(os::kAnswerYes);
  Release(AtCell(0, 0));
  EXPECT_NE(kNoFeature, FeatureAt(0, 0));
  // Still in the mode: the next drag asks again and clears.
  Drag(AtCell(0, 0), AtCell(1, 1));
  EXPECT_EQ(2u, m_user->m_messageBoxes.count());
  EXPECT_EQ(kNoFeature, FeatureAt(0, 0));
}

// A block is 16 cells, 256 pixels at zoom 1, so (300, 280) lies in block (1, 1). The paste copies
// block (0, 0): cell (17, 18) takes the height of (1, 2), which is 3, and (31, 31) takes 15 + 15 =
// 30.
TEST_F(MapViewEditTest, TheLandLassoCopiesBlocksPastesThemAndEndsWithTheRightButton) {
  for (int z = 0; z < 16; ++z) {
    for (int x = 0; x < 16; ++x) Map().SetCell(x, z, MapCell{uint8_t(x + z), kNoFeature, 0});
  }
  m_view->StartLandLasso();
  EXPECT_TRUE(m_view->InLassoMode());
  Drag(QPoint(10, 10), QPoint(20, 20));  // block (0, 0)
  EXPECT_EQ(16, Map().LassoWidth());
  Press(QPoint(300, 280));  // block (1, 1)
  Release(QPoint(300, 280));
  EXPECT_EQ(3, Map().GetCell(17, 18).height);
  EXPECT_EQ(30, Map().GetCell(31, 31).height);
  EXPECT_TRUE(Modified());

  // The right button ends lasso mode. The next press on the same block pastes nothing.
  RightClick(QPoint(300, 280));
  EXPECT_FALSE(m_view->InLassoMode());
  Map().SetCell(17, 18, MapCell{0, kNoFeature, 0});
  Press(QPoint(300, 280));
  Release(QPoint(300, 280));
  EXPECT_EQ(0, Map().GetCell(17, 18).height) << "the copy went with the mode";
}

// The Edit menu's commands reach the view by accelerator while a drag holds the mouse:
// the drag ends and gives the mouse back. Land Lasso again keeps a held copy; a copy
// does not outlive its mode.
TEST_F(MapViewEditTest, AnEditModeStartedDuringADragEndsItAndACopyGoesWithItsMode) {
  // A press on a unit captures the mouse for its drag. Starting the lasso releases that capture,
  // so the following move and release leave the unit on column 10.
  AddUnit(10, 10);
  Press(AtCell(10, 10));
  EXPECT_EQ(m_view, CWnd::GetCapture());
  m_view->StartLandLasso();
  EXPECT_EQ(nullptr, CWnd::GetCapture());
  Move(AtCell(20, 20));
  Release(AtCell(20, 20));
  EXPECT_EQ(10, Map().Units()[0].x) << "the unit drag ended with the mode";

  // Block (0, 0) is held again. Land Lasso started a second time keeps it, so cell (0, 0)'s height
  // 9 lands on (16, 16).
  Map().SetCell(0, 0, MapCell{9, kNoFeature, 0});
  Drag(QPoint(10, 10), QPoint(20, 20));  // block (0, 0) is held
  m_view->StartLandLasso();
  Press(QPoint(300, 280));  // block (1, 1)
  Release(QPoint(300, 280));
  EXPECT_EQ(9, Map().GetCell(16, 16).height) << "still held, so pasted";

  // Switching to Clear Area drops the held copy. The press on block (2, 1) then starts a new lasso
  // drag instead of a paste.
  m_view->StartClearArea();
  m_view->StartLandLasso();
  Press(QPoint(600, 280));  // block (2, 1)
  EXPECT_EQ(m_view, CWnd::GetCapture()) << "a new lasso drag";
  Release(QPoint(600, 280));
  EXPECT_EQ(0, Map().GetCell(32, 16).height);
}

TEST_F(MapViewEditTest, EachSelectionShowsItsPopupInTurnAndItsCommandsRunOnTheView) {
  AddUnit(10, 10);
  theScenarioScript.AddTrigger("area", 30, 30, 34, 34);
  RightClick(AtCell(10, 10));
  // m_menuTitles records each popup's title in the order it was shown.
  ASSERT_EQ(std::vector<std::string>{"Unit"}, m_user->m_menuTitles);
  // Right-clicking the trigger keeps the unit selected: both popups show.
  m_user->PickInMenu(0);
  m_user->PickInMenu(ID_DELETE_TRIGGER);
  RightClick(AtCell(31, 31));
  EXPECT_EQ((std::vector<std::string>{"Unit", "Unit", "Trigger"}), m_user->m_menuTitles);
  EXPECT_TRUE(theScenarioScript.triggers.empty());
  EXPECT_TRUE(Modified());

  m_user->PickInMenu(ID_DELETE_UNIT);
  RightClick(AtCell(10, 10));
  EXPECT_TRUE(Map().Units().empty());
}

TEST_F(MapViewEditTest, TheCatalogueItemUnderTheCaretIsPlacedWhereThePressIs) {
  // A press alone places the chosen item, with no release needed.
  Choose(Catalog().StartPositionItem());
  Press(AtCell(7, 9));
  ASSERT_EQ(1u, Map().StartPositions().size());
  EXPECT_EQ(7, Map().StartPositions()[0].x);
  EXPECT_EQ(1, Map().StartPositions()[0].player);
  EXPECT_TRUE(Modified());

  Choose(Catalog().Units().at(0).item);
  Press(AtCell(20, 21));
  ASSERT_EQ(1u, Map().Units().size());
  EXPECT_STREQ("runner", Map().Units()[0].unitName);
  EXPECT_EQ(21, Map().Units()[0].z);

  Choose(Catalog().Features().at(0).item);
  Press(AtCell(3, 4));
  const FeatureType* type = Map().FindFeatureType(FeatureAt(3, 4));
  ASSERT_NE(nullptr, type);
  EXPECT_STREQ("Tree", type->name);

  // The right button moves the caret up, so the next press selects.
  RightClick(AtCell(50, 50));
  Press(AtCell(50, 50));
  EXPECT_EQ(kNoFeature, FeatureAt(50, 50));
}

TEST_F(MapViewEditTest, ASectionIsPastedWithItsBottomRightBlockUnderTheMouse) {
  Choose(Catalog().Sections().at(0).item);
  // Pixel (600, 600) is block (2, 2). The section file is still empty here.
  Press(QPoint(600, 600));
  EXPECT_FALSE(Modified()) << "an empty section file pastes nothing";

  // The section: a whole map of 64 x 64 cells (4 x 4 blocks) with heights x + z.
  for (int z = 0; z < kMapCells; ++z) {
    for (int x = 0; x < kMapCells; ++x) Map().SetCell(x, z, MapCell{uint8_t(x + z), kNoFeature, 0});
  }
  ASSERT_TRUE(Map().WriteTnt("sections\\amber\\hills\\a.tnt"));
  ASSERT_TRUE(Map().New(kMapCells, kMapCells));
  // The whole 4 x 4-block map becomes the section, with its bottom-right block at mouse block (1,
  // 1), so it starts at block (-2, -2). Map cell (0, 0) gets section cell (32, 32), height 64.
  // Cell (31, 31) gets (63, 63), height 126.
  Press(QPoint(300, 280));  // block (1, 1): the section starts at block (-2, -2)
  EXPECT_TRUE(Modified());
  EXPECT_EQ(64, Map().GetCell(0, 0).height);
  EXPECT_EQ(2 * 63, Map().GetCell(31, 31).height);
  EXPECT_EQ(0, Map().GetCell(32, 32).height) << "beyond the section";
}

TEST_F(MapViewEditTest, TheStatusBarShowsTheCellUnderTheMouseAndItsHeight) {
  Map().SetCell(3, 2, MapCell{77, kNoFeature, 0});
  Move(AtCell(3, 2));
  EXPECT_EQ("( 3, 2 )   HEIGHT: 77", m_frame->StatusBar().GetPaneText(0));
  // Column 90 lies past the map; the status shows 64, the map width, with height 0.
  Move(AtCell(90, 2));
  EXPECT_EQ("( 64, 2 )   HEIGHT: 0", m_frame->StatusBar().GetPaneText(0));
}

// At every zoom the '-' key reaches, a click in the radar's far corner scrolls the map
// view to the map's far corner and no further, and the thumbs show the part in view.
TEST_F(MapViewEditTest, TheRadarsCornerScrollsTheMapViewToTheMapsEdgeAtEveryZoom) {
  // The map is 256 cells of 16 pixels, 4096 map pixels a side. MapReplaced tells the view about
  // the new map.
  ASSERT_TRUE(Map().New(256, 256));  // 4096 map pixels a side
  m_view->MapReplaced(TRUE);
  ASSERT_NE(nullptr, g_pRadarView);
  QWidget* radar = g_pRadarView->GetClientWidget();
  // Two pixels in from the radar's bottom-right corner, so the click still lands inside it.
  const QPoint corner(radar->width() - 2, radar->height() - 2);
  CRect client;
  m_view->GetClientRect(&client);
  const auto bar = [&](const char* name) {
    return m_view->GetWidget()->findChild<QScrollBar*>(name);
  };
  std::vector<float> zooms;
  // The loop starts with the sentinel zoom 0, which no real zoom equals. It stops when '-' no
  // longer changes the zoom. The zooms list records each step.
  for (float zoom = 0; zoom != Map().Zoom();) {
    zoom = Map().Zoom();
    zooms.push_back(zoom);
    SCOPED_TRACE(zoom);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, corner, radar->mapToGlobal(corner), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(radar, &event);
    }
    // Worked example: a 400-pixel-wide client at zoom 0.5 shows 800 map pixels. The horizontal bar
    // then stops at 4096 - 800 = 3296, and its page step is 800.
    const int across = int(float(client.Width()) / zoom);
    const int down = int(float(client.Height()) / zoom);
    EXPECT_EQ(std::max(0, 4096 - across), m_view->GetScrollPos(SB_HORZ));
    EXPECT_EQ(std::max(0, 4096 - down), m_view->GetScrollPos(SB_VERT));
    EXPECT_EQ(across, bar("afxHorzScroll")->pageStep());
    EXPECT_EQ(down, bar("afxVertScroll")->pageStep());
    testsupport::typeIntoWindow(m_frame->GetWidget(), "-");
  }
  EXPECT_EQ((std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.125f}), zooms);
}

// Where a press would place nothing, the status bar says why after the cell, until the
// mouse is where it would place again.
TEST_F(MapViewEditTest, ARefusedPlaceSaysWhyInTheStatusBarUntilItIsPossibleAgain) {
  // Column heights alternate between 0 and 50 across cells 28-33, steep for the depot's maxslope
  // of 10. The cell at (40, 40) refuses features.
  for (int z = 28; z < 34; ++z) {
    for (int x = 28; x < 34; ++x) Map().SetCell(x, z, MapCell{uint8_t(x % 2 * 50), kNoFeature, 0});
  }
  Map().SetCell(40, 40, MapCell{0, kNoPlacementFeatureId, 0});
  const CatalogItem runner = Catalog().Units().at(0).item;
  const CatalogItem depot = Catalog().Buildings().at(0).item;
  const CatalogItem tree = Catalog().Features().at(0).item;
  struct Case {
    CatalogItem item;
    QPoint at;
    std::string status;
  };
  const std::vector<Case> cases = {
      {runner, AtCell(10, 10), "( 10, 10 )   HEIGHT: 0   Cannot place: overlaps Runner"},
      {runner, AtCell(20, 10), "( 20, 10 )   HEIGHT: 0"},
      {runner, AtCell(70, 5), "( 64, 5 )   HEIGHT: 0   Cannot place: outside the map"},
      {depot, AtCell(30, 30), "( 30, 30 )   HEIGHT: 0   Cannot place: too steep"},
      {depot, AtCell(20, 20), "( 20, 20 )   HEIGHT: 0"},
      {tree, AtCell(40, 40), "( 40, 40 )   HEIGHT: 0   Cannot place: this cell takes no features"},
      {tree, AtCell(41, 40), "( 41, 40 )   HEIGHT: 0"},
      {Catalog().StartPositionItem(), AtCell(3, 70),
       "( 3, 64 )   HEIGHT: 0   Cannot place: outside the map"},
  };
  // Placing the runner on (10, 10) first makes a later hover there report the overlap. The status
  // already says so after the release.
  Choose(runner);
  Press(AtCell(10, 10));
  Release(AtCell(10, 10));
  ASSERT_EQ(1u, Map().Units().size());
  EXPECT_EQ(cases[0].status, m_frame->StatusBar().GetPaneText(0))
      << "the same press again would be refused";
  for (const Case& c : cases) {
    Choose(c.item);
    Move(c.at);
    EXPECT_EQ(c.status, m_frame->StatusBar().GetPaneText(0));
  }
  // A refused press changes nothing and keeps saying why.
  Doc().SetModifiedFlag(FALSE);
  Choose(runner);
  Press(AtCell(10, 10));
  EXPECT_EQ(1u, Map().Units().size());
  EXPECT_EQ(cases[0].status, m_frame->StatusBar().GetPaneText(0));
  EXPECT_FALSE(Modified());
}

// A section whose terrain file the editor cannot read is refused with its reason, when
// chosen and when pressed on the map; the editor goes on with the map unchanged.
TEST_F(MapViewEditTest, ASectionThatCannotBePastedIsRefusedWithItsReason) {
  const CatalogSection* future = nullptr;
  for (const CatalogSection& section : Catalog().Sections()) {
    if (section.name == "future") future = &section;
  }
  ASSERT_NE(nullptr, future);
  // ChooseInCatalogue, unlike Choose, shows the reason in a message box as soon as the section is
  // chosen.
  ChooseInCatalogue(future->item);
  ASSERT_EQ(1u, m_user->m_messageBoxes.count());
  EXPECT_EQ(
      "The map section sections\\amber\\hills\\future.tnt cannot be used: its terrain file is "
      "of an unknown version (0x00003000).",
      m_user->m_messageBoxes.shown()[0].text);
  const std::string refused =
      "Cannot place: this section's terrain file is of an unknown version (0x00003000)";
  Move(QPoint(300, 280));
  EXPECT_EQ("( 18, 17 )   HEIGHT: 0   " + refused, m_frame->StatusBar().GetPaneText(0));
  Press(QPoint(300, 280));
  Release(QPoint(300, 280));
  EXPECT_EQ("( 18, 17 )   HEIGHT: 0   " + refused, m_frame->StatusBar().GetPaneText(0));
  EXPECT_FALSE(Modified());
  EXPECT_EQ(1u, m_user->m_messageBoxes.count()) << "told once, when chosen";
  EXPECT_NE(nullptr, m_app->m_pMainWnd);

  // The file changed after it was chosen: the press reads it again and says why.
  testsupport::writeBytes(m_data.folder() / "sections/amber/hills/future.tnt", {});
  Press(QPoint(300, 280));
  EXPECT_EQ(
      "( 18, 17 )   HEIGHT: 0   Cannot place: this section's terrain file is missing or empty",
      m_frame->StatusBar().GetPaneText(0));
  EXPECT_FALSE(Modified());
}

// The placement preview follows the mouse over the view and goes, with the status of
// the cell it was on, when the mouse leaves the view, also where the pointer stays
// over it (a menu opened above it).
TEST_F(MapViewEditTest, ThePreviewAndTheCellStatusGoWhenTheMouseLeavesTheView) {
  QWidget* area = m_view->GetClientWidget();
  // Invalidate before grab makes each image reflect the view's current state.
  const auto frame = [&] {
    m_view->Invalidate();
    return area->grab().toImage();
  };
  // The pointer is placed over the view before anything is chosen, so the empty image shows no
  // preview. The pointer stays there while the Leave event is sent.
  QCursor::setPos(area->mapToGlobal(AtCell(10, 10)));
  const QImage empty = frame();
  ChooseInCatalogue(Catalog().Features().at(0).item);
  Move(AtCell(10, 10));
  EXPECT_NE(empty, frame()) << "the tree follows the mouse";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(area, &leave);
  EXPECT_EQ(empty, frame());
  EXPECT_EQ("Ready", m_frame->StatusBar().GetPaneText(0));
  Move(AtCell(10, 10));
  EXPECT_NE(empty, frame()) << "back over the view";
}

TEST_F(MapViewEditTest, KeysScrollWithinTheRangeAndNothingIsEditedOnAnEmptyMap) {
  // With the range limited to 100, two Right presses reach the limit and stop there. Two Left
  // presses come back to 0.
  m_view->SetScrollRange(SB_HORZ, 0, 100);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(100, m_view->GetScrollPos(SB_HORZ));
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(0, m_view->GetScrollPos(SB_HORZ));

  // On a map with no cells, placing, dragging, selecting and Delete all leave the map and the flag
  // unchanged.
  Map().Clear();
  Choose(Catalog().StartPositionItem());
  Press(AtCell(1, 1));
  Move(AtCell(2, 2));
  Release(AtCell(2, 2));
  RightClick(AtCell(1, 1));
  Key(Qt::Key_Delete);
  EXPECT_TRUE(Map().StartPositions().empty());
  EXPECT_FALSE(Modified());
}

}  // namespace
