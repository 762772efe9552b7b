// The radar pane: where the minimap lies in it, the rectangle of what the map view
// shows, and clicks and drags that centre the map view.
#include "editor/radarview.h"
#include "editor/tests/mapviewtest.h"

#include <gtest/gtest.h>
#include <QMouseEvent>

namespace {

TEST(RadarBoxTest, TheBoxKeepsTheMapsAspectAndShowsItsGameAreaCentred) {
  struct Case {
    int32_t widthCells, heightCells, clientWidth, clientHeight;
    RadarBox box;
  };
  const Case cases[] = {
      // 4 x 2 units: the last tile column and four tile rows cut off, truncated.
      {128, 64, 200, 150, {126, 63, 125, 56, 38, 47, 2048 / 126.0f, 1024 / 63.0f}},
      // A square map fills the box.
      {64, 64, 200, 150, {126, 126, 123, 111, 39, 20, 1024 / 126.0f, 1024 / 126.0f}},
      {64, 128, 100, 100, {63, 126, 62, 119, 19, 0, 1024 / 63.0f, 2048 / 126.0f}},
      // A pane smaller than the image shows it from its top-left.
      {128, 64, 50, 20, {126, 63, 125, 56, 0, 0, 2048 / 126.0f, 1024 / 63.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widthCells * 1000 + c.heightCells);
    const RadarBox box = RadarBoxOf(c.widthCells, c.heightCells, c.clientWidth, c.clientHeight);
    EXPECT_EQ(c.box.width, box.width);
    EXPECT_EQ(c.box.height, box.height);
    EXPECT_EQ(c.box.shownWidth, box.shownWidth);
    EXPECT_EQ(c.box.shownHeight, box.shownHeight);
    EXPECT_EQ(c.box.left, box.left);
    EXPECT_EQ(c.box.top, box.top);
    EXPECT_FLOAT_EQ(c.box.mapPixelsX, box.mapPixelsX);
    EXPECT_FLOAT_EQ(c.box.mapPixelsY, box.mapPixelsY);
  }
}

class RadarViewTest : public MapViewTest {
 protected:
  // A 4 x 2 unit map (box 126 x 63, 125 x 56 shown at 38, 47 in a 200 x 150 pane).
  void SetUp() override {
    MapViewTest::SetUp();
    StartView(4, 2);
    m_radar = new CRadarView;
    ASSERT_TRUE(m_radar->Create(nullptr, "Radar", WS_VISIBLE, CRect(0, 0, 200, 150), nullptr, 3));
    ASSERT_EQ(m_radar, g_pRadarView);
    Settle();
  }
  void TearDown() override {
    m_radar->DestroyWindow();
    MapViewTest::TearDown();
  }

  QImage Picture() const { return m_radar->GetClientWidget()->grab().toImage(); }
  static bool Yellow(const QImage& image, int x, int y) {
    return image.pixel(x, y) == qRgb(255, 255, 0);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QWidget* client = m_radar->GetClientWidget();
    QMouseEvent event(type, at, client->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(client, &event);
  }
  QPoint Scroll() const { return {m_view->GetScrollPos(SB_HORZ), m_view->GetScrollPos(SB_VERT)}; }
  // Where a click on the image at (x, y) puts the map view: that map point in its middle.
  QPoint CentredOn(int x, int y) const {
    const CRect client = Client();
    const RadarBox box = RadarBoxOf(128, 64, 200, 150);
    return {int(float(x) * box.mapPixelsX) - client.Width(),
            int(float(y) * box.mapPixelsY) - client.Height()};
  }

  CRadarView* m_radar = nullptr;
};

TEST_F(RadarViewTest, GreyPaneWithTheShownAreaOfTheImageAndAYellowRectangle) {
  QImage picture = Picture();
  EXPECT_EQ(qRgb(200, 200, 200), picture.pixel(0, 0));
  EXPECT_EQ(qRgb(200, 200, 200), picture.pixel(38 + 125, 60));  // the last tile column
  EXPECT_EQ(qRgb(200, 200, 200), picture.pixel(60, 47 + 56));   // the last tile rows
  EXPECT_NE(qRgb(200, 200, 200), picture.pixel(38 + 124, 47 + 55));
  // The map view's part: from its scroll position, as wide as its client at its zoom.
  const CRect client = Client();
  const int width = int(float(int(client.Width() / 0.5f)) / (2048 / 126.0f));
  const int height = int(float(int(client.Height() / 0.5f)) / (1024 / 63.0f));
  EXPECT_TRUE(Yellow(picture, 38, 47));
  EXPECT_TRUE(Yellow(picture, 38 + width, 47 + height));
  EXPECT_TRUE(Yellow(picture, 38 + width / 2, 47 + height));
  EXPECT_TRUE(Yellow(picture, 38, 47 + height / 2));
  EXPECT_FALSE(Yellow(picture, 38 + width + 1, 47));
  EXPECT_FALSE(Yellow(picture, 40, 50));

  m_view->SetScrollPos(SB_HORZ, 320);  // 19.7 radar pixels
  m_view->SetScrollPos(SB_VERT, 160);  // 9.8
  picture = Picture();
  EXPECT_FALSE(Yellow(picture, 38, 47));
  EXPECT_TRUE(Yellow(picture, 57, 56));
  EXPECT_FALSE(Yellow(picture, 56, 56));
  EXPECT_FALSE(Yellow(picture, 57, 55));
}

TEST_F(RadarViewTest, AMapWithoutCellsDrawsNothing) {
  m_view->GetMap()->Clear();
  const QImage picture = Picture();
  EXPECT_NE(qRgb(200, 200, 200), picture.pixel(0, 0));
  EXPECT_FALSE(Yellow(picture, 38, 47));
}

TEST_F(RadarViewTest, ClicksAndDragsCentreTheMapViewOnThePointUnderTheMouse) {
  Mouse(QEvent::MouseButtonPress, QPoint(38 + 50, 47 + 20), Qt::LeftButton);
  EXPECT_EQ(CentredOn(50, 20), Scroll());
  Mouse(QEvent::MouseMove, QPoint(38 + 70, 47 + 40), Qt::LeftButton);
  EXPECT_EQ(CentredOn(70, 40), Scroll());
  // Outside the pane it does not follow, nor once the button is up.
  Mouse(QEvent::MouseMove, QPoint(260, 47 + 20), Qt::LeftButton);
  EXPECT_EQ(CentredOn(70, 40), Scroll());
  Mouse(QEvent::MouseButtonRelease, QPoint(260, 47 + 20), Qt::NoButton);
  Mouse(QEvent::MouseMove, QPoint(38 + 50, 47 + 20), Qt::NoButton);
  EXPECT_EQ(CentredOn(70, 40), Scroll());

  // Left of and above the image: the map view's top-left corner.
  Mouse(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
  EXPECT_EQ(QPoint(0, 0), Scroll());
  Mouse(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
}

}  // namespace
