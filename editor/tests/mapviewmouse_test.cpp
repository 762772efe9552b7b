// The map view under the mouse, in the whole main window headless: dragging start
// positions, scrolling while a drag holds the mouse beyond the view's edge, and the
// cursor over triggers. The view shows a map of 64 x 64 cells at zoom 1, so a cell
// is 16 client pixels.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/tests/landrithframetest.h"
#include "editor/tests/viewmouse.h"
#include "mapmodel/scenarioscript.h"
#include "platform/afx/document.h"
#include "platform/afx/wndbridge.h"

#include <gtest/gtest.h>
#include <QAbstractEventDispatcher>
#include <QTimerEvent>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMapCells = 64;

class MapViewMouseTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    Start();
    theScenarioScript.Clear();
    m_view = g_pLandrithView;
    ASSERT_NE(nullptr, m_view);
    ASSERT_TRUE(Map().New(kMapCells, kMapCells));
    Map().SetZoom(1.0f);
    m_view->GetDocument()->SetModifiedFlag(FALSE);
    Settle();
  }
  void TearDown() override {
    theScenarioScript.Clear();
    LandrithFrameTest::TearDown();
  }

  MapData& Map() const { return *m_view->GetMap(); }
  bool Modified() const { return m_view->GetDocument()->IsModified() != FALSE; }
  QWidget* Area() const { return m_view->GetClientWidget(); }

  // The middle of a cell, in client pixels.
  static QPoint AtCell(int x, int z) { return QPoint(x * 16 + 8, z * 16 + 8); }
  void Press(QPoint at) { SendMouse(Area(), QEvent::MouseButtonPress, Qt::LeftButton, at); }
  void Release(QPoint at) { SendMouse(Area(), QEvent::MouseButtonRelease, Qt::LeftButton, at); }
  void Move(QPoint at) { SendMouse(Area(), QEvent::MouseMove, Qt::NoButton, at); }

  QPoint Scroll() const { return {m_view->GetScrollPos(SB_HORZ), m_view->GetScrollPos(SB_VERT)}; }

  // Every timer the view runs ticks once, now: the test moves the view's time on
  // instead of waiting for the clock.
  void TickViewTimers() const {
    for (QObject* child : m_view->GetWidget()->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
      if (!dynamic_cast<afx::WndBridge*>(child)) continue;
      for (const QAbstractEventDispatcher::TimerInfo& timer :
           QAbstractEventDispatcher::instance()->registeredTimers(child)) {
        QTimerEvent tick(timer.timerId);
        QApplication::sendEvent(child, &tick);
      }
    }
  }

  CLandrithView* m_view = nullptr;
};

std::vector<CPoint> StartsOf(const MapData& map, int32_t player) {
  std::vector<CPoint> cells;
  for (const StartPosition& start : map.StartPositions()) {
    if (start.player == player) cells.emplace_back(start.x, start.z);
  }
  return cells;
}

// A start position's marker is two cells square from its cell; a press on it picks
// its player, and a move of more than two map pixels takes every start position of
// that player along, kept on the map.
TEST_F(MapViewMouseTest, AStartPositionFollowsTheMouseOnceMovedAndStaysOnTheMap) {
  struct Case {
    const char* what;
    QPoint press, to;
    std::vector<CPoint> first, second;  // players 1 and 2 after the drag
    bool modified;
  };
  // Player 1 stands at (10, 10), player 2 at (20, 10).
  const std::vector<Case> cases = {
      {"a wobble of two pixels", QPoint(161, 161), QPoint(163, 159), {{10, 10}}, {{20, 10}}, false},
      {"the marker's first cell", QPoint(161, 161), AtCell(30, 40), {{30, 40}}, {{20, 10}}, true},
      {"the marker's last pixel",
       QPoint(20 * 16 + 31, 10 * 16 + 31),
       AtCell(5, 6),
       {{10, 10}},
       {{5, 6}},
       true},
      {"beyond the map", QPoint(170, 170), AtCell(90, 70), {{63, 63}}, {{20, 10}}, true},
      {"beside the marker",
       QPoint(20 * 16 + 32, 170),
       AtCell(40, 40),
       {{10, 10}},
       {{20, 10}},
       true},  // a press on nothing marks the document modified
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map().StartPositions() = {{10, 10, 1}, {20, 10, 2}};
    m_view->GetDocument()->SetModifiedFlag(FALSE);
    Press(c.press);
    Move(c.to);
    Release(c.to);
    EXPECT_EQ(c.first, StartsOf(Map(), 1));
    EXPECT_EQ(c.second, StartsOf(Map(), 2));
    EXPECT_EQ(c.modified, Modified());
    EXPECT_EQ(nullptr, CWnd::GetCapture()) << "the release gives the mouse back";
    // Once released, moving the mouse moves nothing.
    Move(AtCell(50, 50));
    EXPECT_EQ(c.first, StartsOf(Map(), 1));
    EXPECT_EQ(c.second, StartsOf(Map(), 2));
  }
}

// While a drag holds the mouse beyond the view's edge the view scrolls towards it,
// each tick by the mouse's distance from that edge, within the scroll ranges; the
// release ends it. A unit drag scrolls on the drag timer, a new trigger on its own.
TEST_F(MapViewMouseTest, ADragBeyondTheViewsEdgeScrollsByTheDistanceUntilReleased) {
  PlacedUnit unit;
  unit.x = 10;
  unit.z = 10;
  unit.width = unit.height = 32;
  struct Case {
    const char* what;
    std::function<void()> press;
  };
  const std::vector<Case> cases = {
      {"a unit drag",
       [&] {
         Map().Units() = {unit};
         Press(QPoint(160, 160));
       }},
      {"a new trigger",
       [&] {
         ASSERT_TRUE(g_pItemView->Tree().SelectItem(
             g_pItemView->TreeItemOf(g_pItemView->Catalog().TriggerItem())));
         Press(AtCell(10, 10));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_view->SetScrollRange(SB_HORZ, 0, 4000);
    m_view->SetScrollRange(SB_VERT, 0, 4000);
    m_view->SetScrollPos(SB_HORZ, 0);
    m_view->SetScrollPos(SB_VERT, 0);
    c.press();
    ASSERT_EQ(m_view, CWnd::GetCapture());
    m_view->SetScrollPos(SB_HORZ, 2000);
    m_view->SetScrollPos(SB_VERT, 2000);
    CRect client;
    m_view->GetClientRect(&client);
    // 40 pixels right of the view, 25 above it; under the capture the view hears of
    // the mouse there.
    Move(QPoint(client.right + 40, client.top - 25));
    EXPECT_EQ(QPoint(2000, 2000), Scroll()) << "only the timer scrolls";
    TickViewTimers();
    EXPECT_EQ(QPoint(2040, 1975), Scroll());
    TickViewTimers();
    EXPECT_EQ(QPoint(2080, 1950), Scroll()) << "both ways on each tick";

    // Far beyond the top-left corner: the ranges stop it at 0.
    Move(QPoint(client.left - 1500, client.top - 1500));
    TickViewTimers();
    EXPECT_EQ(QPoint(580, 450), Scroll());
    TickViewTimers();
    EXPECT_EQ(QPoint(0, 0), Scroll());

    Release(QPoint(client.left - 1500, client.top - 1500));
    EXPECT_EQ(nullptr, CWnd::GetCapture());
    m_view->SetScrollPos(SB_HORZ, 2000);
    m_view->SetScrollPos(SB_VERT, 2000);
    // Whatever timers the view still runs, none scrolls for the released drag.
    TickViewTimers();
    EXPECT_EQ(QPoint(2000, 2000), Scroll());
  }
}

// Resize arrows over a trigger's edges (left and right first, so its corners resize
// across), the move cursor inside, the arrow elsewhere, also on an edge's line
// beyond the trigger.
TEST_F(MapViewMouseTest, TheCursorOverATriggerShowsWhatAPressThereWouldDrag) {
  theScenarioScript.AddTrigger("area", 10, 20, 20, 30);  // cells 10-19 across, 20-29 down
  struct Case {
    QPoint at;
    Qt::CursorShape shape;
  };
  const std::vector<Case> cases = {
      {AtCell(15, 25), Qt::SizeAllCursor}, {AtCell(10, 25), Qt::SizeHorCursor},
      {AtCell(30, 25), Qt::ArrowCursor},   {AtCell(19, 25), Qt::SizeHorCursor},
      {AtCell(15, 20), Qt::SizeVerCursor}, {AtCell(9, 25), Qt::ArrowCursor},
      {AtCell(15, 29), Qt::SizeVerCursor}, {AtCell(10, 20), Qt::SizeHorCursor},
      {AtCell(19, 29), Qt::SizeHorCursor}, {AtCell(10, 35), Qt::ArrowCursor},
      {AtCell(15, 30), Qt::ArrowCursor},   {AtCell(15, 19), Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    Move(c.at);
    EXPECT_EQ(c.shape, Area()->cursor().shape()) << c.at.x() / 16 << ", " << c.at.y() / 16;
  }
}

}  // namespace
