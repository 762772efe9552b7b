// The radar pane: where the minimap lies in it, the rectangle of what the map view
// shows, and clicks and drags that centre the map view.
#include "editor/radarview.h"

#include <gtest/gtest.h>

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

}  // namespace
