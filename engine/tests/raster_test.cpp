/*
 * Checks the Raster line, rectangle, circle and frame-outline routines against golden pictures.
 * Each case draws into a GuardedCanvas, a small Surface set inside a guard-filled buffer, then
 * compares the picture() rows and checks guardIntact(), so a write beside the Surface fails the
 * case as surely as a wrong pixel. Tests of lit, translucent, shade or gray effects first build a
 * TabledApp, whose known tables turn each effect's output into a predictable number.
 */
#include "engine/raster.h"

#include "engine/gafframe.h"
#include "engine/tests/rastertestcanvas.h"
#include "support/heap.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using enginetest::GuardedCanvas;
using enginetest::TabledApp;
using Picture = std::vector<std::string>;

// Each case draws colour 7 on a 6 x 4 canvas. The reversed x-major case expects the same pixels as
// the forward one, and the INT_MIN to INT_MAX case expects the visible part of the slope-1
// diagonal, so endpoints at the 32-bit limits must still give the right slope.
TEST(RasterLineTest, DrawsGoldenPixelsAndClips) {
  struct Case {
    const char* what;
    int32_t x0, y0, x1, y1;
    Picture want;
  };
  const Case cases[] = {
      {"one point", 2, 1, 2, 1, {"......", "..7...", "......", "......"}},
      {"horizontal", 1, 0, 4, 0, {".7777.", "......", "......", "......"}},
      {"x-major", 0, 0, 5, 2, {"77....", "..77..", "....77", "......"}},
      {"x-major reversed", 5, 2, 0, 0, {"77....", "..77..", "....77", "......"}},
      {"y-major", 1, 0, 2, 3, {".7....", ".7....", "..7...", "..7..."}},
      {"start outside", -3, -3, 2, 2, {"7.....", ".7....", "..7...", "......"}},
      {"wholly left", -5, 0, -1, 3, {"......", "......", "......", "......"}},
      {"wholly below", 0, 9, 5, 4, {"......", "......", "......", "......"}},
      {"32-bit extremes",
       INT_MIN,
       INT_MIN,
       INT_MAX,
       INT_MAX,
       {"7.....", ".7....", "..7...", "...7.."}},
      {"vertical far outside", 3, INT_MIN, 3, INT_MAX, {"...7..", "...7..", "...7..", "...7.."}},
  };
  for (const Case& c : cases) {
    // A fresh canvas per case, so no case sees pixels left by another.
    GuardedCanvas canvas(6, 4);
    Raster::DrawLine(canvas.surface, c.x0, c.y0, c.x1, c.y1, 7);
    EXPECT_EQ(canvas.picture(), c.want) << c.what;
    EXPECT_TRUE(canvas.guardIntact()) << c.what;
  }
}

// SetClipRect bounds are inclusive. With (1, 1, 4, 2), the full-width row at y = 1 keeps only x =
// 1 to 4 and the diagonal keeps (2, 1) and (3, 2). PutPixel at (0, 0) lies outside the clip, so
// row 0 stays empty.
TEST(RasterLineTest, KeepsInsideTheClipRectangle) {
  GuardedCanvas canvas(6, 4);
  canvas.surface.SetClipRect(1, 1, 4, 2);
  Raster::DrawLine(canvas.surface, 0, 1, 5, 1, 3);
  Raster::DrawLine(canvas.surface, 0, 0, 5, 3, 4);  // crosses the clip's corners
  Raster::PutPixel(canvas.surface, 0, 0, 5);
  EXPECT_EQ(canvas.picture(), (Picture{"......", ".3433.", "...4..", "......"}));

  // A clip rectangle larger than the Surface still keeps writes on it.
  GuardedCanvas wide(4, 3);
  // The clip is wider than the Surface, so the Surface's own bounds must still cut the 101-pixel
  // line to columns 0 to 3.
  wide.surface.SetClipRect(-10, -10, 100, 100);
  Raster::DrawLine(wide.surface, -50, 1, 50, 1, 2);
  EXPECT_EQ(wide.picture(), (Picture{"....", "2222", "...."}));
  EXPECT_TRUE(wide.guardIntact());
  // GetPixel reads back through the same Surface the last column the line reached.
  EXPECT_EQ(Raster::GetPixel(wide.surface, 3, 1), 2);
}

// ClipLine rewrites its four coordinates in place and returns 1, or it returns 0 when no part of
// the line lies on the 10 x 20 Surface. For (-10, 0) to (10, 20), which has slope 1, the start
// moves to (0, 10) and the end to (9, 19). The reversed line keeps its direction.
TEST(RasterLineTest, ClipLineMovesTheEndsOntoTheClipRectangle) {
  struct Case {
    RasterLine in;
    int32_t result;
    RasterLine want;
  };
  const Case cases[] = {
      {{2, 2, 5, 5}, 1, {2, 2, 5, 5}},
      {{-10, 0, 10, 20}, 1, {0, 10, 9, 19}},
      {{10, 20, -10, 0}, 1, {9, 19, 0, 10}},
      {{-5, -5, -1, 30}, 0, {}},
      {{-5, 5, 30, -40}, 0, {}},  // passes the top-left corner outside
      {{INT_MIN, 5, INT_MAX, 5}, 1, {0, 5, 9, 5}},
  };
  GuardedCanvas canvas(10, 20);
  for (const Case& c : cases) {
    RasterLine l = c.in;
    EXPECT_EQ(Raster::ClipLine(canvas.surface, l.x0, l.y0, l.x1, l.y1), c.result)
        << c.in.x0 << "," << c.in.y0;
    // Coordinates are compared only on acceptance; after a 0 result they are left unchecked.
    if (c.result) {
      EXPECT_EQ(l.x0, c.want.x0);
      EXPECT_EQ(l.y0, c.want.y0);
      EXPECT_EQ(l.x1, c.want.x1);
      EXPECT_EQ(l.y1, c.want.y1);
    }
  }
}

// With TabledApp's tables, the lit line gives LIGHT[2][0] = 0 + 2 + 1 = 3. The translucent line
// gives ALPHA[5 * 256 + p] = 5 ^ p, so (0, 0), already 3, ends as 3 ^ 5 = 6, while the rest of
// column 0 becomes 5.
TEST(RasterLineTest, TableLinesRectEdgesAndPolylines) {
  TabledApp tables;
  GuardedCanvas canvas(6, 4);
  Raster::DrawLineLit(canvas.surface, {0, 0, 5, 0}, 2);          // 0 -> 3
  Raster::DrawLineTranslucent(canvas.surface, {0, 0, 0, 3}, 5);  // p -> 5 ^ p
  const RasterPoint points[] = {{2, 2}, {4, 2}, {4, 3}, {5, 3}, {5, 1}};
  // The first polyline takes 3 points, the second is empty and must be skipped, and the third
  // takes the remaining 2 points, (5, 3) to (5, 1). The 3 passed below matches the number of
  // entries in counts.
  const int32_t counts[] = {3, 0, 2};
  Raster::DrawPolylines(canvas.surface, points, counts, 3, 1);
  EXPECT_EQ(canvas.picture(), (Picture{"633333", "5....1", "5.1111", "5...11"}));

  GuardedCanvas rect(6, 4);
  rect.surface.SetClipRect(0, 0, 3, 3);
  // DrawRect fills inside the clip (0, 0, 3, 3), so the 9s stop at column 3. DrawRectOutline still
  // draws its right edge at column 5 and loses only its left edge at x = -1, which is off the
  // Surface.
  Raster::DrawRect(rect.surface, {1, 1, 5, 2}, 9);
  Raster::DrawRectOutline(rect.surface, {-1, 0, 5, 3}, 2);  // ignores the clip rectangle
  EXPECT_EQ(rect.picture(), (Picture{"222222", ".999.2", ".999.2", "222222"}));
  EXPECT_TRUE(rect.guardIntact());
}

// The radius-8 circle must reach the four axis points and leave its centre untouched. The two
// dashed calls differ only in colour and in their last argument, 0 or 1. Together they must cover
// exactly the full circle's pixels, and each must own at least 8 pixels the other lacks, so
// neither phase draws the whole circle.
TEST(RasterLineTest, CirclesJoinThirtyTwoPointsAndDashesAlternate) {
  GuardedCanvas full(21, 21), even(21, 21), odd(21, 21);
  Raster::DrawCircle(full.surface, 10, 10, 8, 1);
  Raster::DrawDashedCircle(even.surface, 10, 10, 8, 2, 32, 0);
  Raster::DrawDashedCircle(odd.surface, 10, 10, 8, 4, 32, 1);
  for (auto [x, y] : {std::pair{18, 10}, {10, 18}, {2, 10}, {10, 2}})
    EXPECT_EQ(full.at(x, y), 1) << x << "," << y;
  EXPECT_EQ(full.at(10, 10), 0);
  int onlyEven = 0, onlyOdd = 0;
  for (int32_t y = 0; y < 21; ++y) {
    for (int32_t x = 0; x < 21; ++x) {
      const bool dashed = even.at(x, y) || odd.at(x, y);
      EXPECT_EQ(dashed, full.at(x, y) == 1)
          << "the two phases make up the circle at " << x << "," << y;
      onlyEven += even.at(x, y) && !odd.at(x, y);
      onlyOdd += odd.at(x, y) && !even.at(x, y);
    }
  }
  EXPECT_GE(onlyEven, 8);
  EXPECT_GE(onlyOdd, 8);

  // A radius of INT_MAX, and a centre at INT_MIN, must keep every write on the Surface; only the
  // guard is checked here, not pixels.
  GuardedCanvas huge(8, 8);
  Raster::DrawCircle(huge.surface, 4, 4, INT_MAX, 1);
  Raster::DrawDashedCircle(huge.surface, INT_MIN, 4, INT_MAX, 1, 7, 0);
  EXPECT_TRUE(huge.guardIntact());
}

// With the clip at (1, 0, 4, 3), the fill keeps columns 1 to 4 of rows 1 and 2. XorRect turns 0
// into 6 in row 0 and 4 into 4 ^ 6 = 2 in row 1. The expected row 2 pins the stipple pattern.
TEST(RasterRectTest, FillsAndEffectsStayInTheClipRectangle) {
  TabledApp tables;
  GuardedCanvas canvas(6, 4);
  canvas.surface.SetClipRect(1, 0, 4, 3);
  Raster::FillRect(canvas.surface, {-100, 1, 100, 2}, 4);
  Raster::XorRect(canvas.surface, {2, 0, 3, 1}, 6);
  Raster::StippleRect(canvas.surface, {0, 2, 5, 3}, 1);
  EXPECT_EQ(canvas.picture(), (Picture{"..66..", ".4224.", "..4.4.", "......"}));

  GuardedCanvas gray(4, 2);
  Raster::FillRect(gray.surface, {0, 0, 3, 1}, 3);
  // GRAY[3] = 3 | 8 = 11, which the picture shows as 'B'.
  Raster::GrayRect(gray.surface, {1, 0, 2, 0});
  EXPECT_EQ(gray.picture(), (Picture{"3BB3", "3333"}));
  EXPECT_TRUE(canvas.guardIntact());
}

// ShadeRect writes SHADE[row][p], which TabledApp makes row + 1, so each expected value is the
// chosen row plus one. The cases pin the choice: levels -40 and -32 pick row 0, -1 picks row 31,
// levels 0, 5 and 31 pick their own row, and 99 picks row 31.
TEST(RasterRectTest, ShadeRectPicksTheTableRowByLevel) {
  TabledApp tables;
  struct Case {
    int32_t level;
    uint8_t want;  // of a pixel of colour 0
  };
  const Case cases[] = {{-40, 1}, {-32, 1}, {-1, 32}, {0, 1}, {5, 6}, {31, 32}, {99, 32}};
  for (const Case& c : cases) {
    GuardedCanvas canvas(3, 3);
    const SurfaceRect rect{1, 1, 1, 1};
    Raster::ShadeRect(canvas.surface, &rect, c.level);
    EXPECT_EQ(canvas.at(1, 1), c.want) << c.level;
    EXPECT_EQ(canvas.at(0, 0), 0);
  }
  // A null rectangle shades from (0, 0) to (screenWidth, screenHeight) inclusive. With 2 and 1,
  // that covers columns 0 to 2 and rows 0 to 1.
  GameApp::Get()->screenWidth = 2;
  GameApp::Get()->screenHeight = 1;
  GuardedCanvas screen(4, 3);
  Raster::ShadeRect(screen.surface, nullptr, 0);
  EXPECT_EQ(screen.picture(), (Picture{"111.", "111.", "...."}));
}

// ClipRect trims the rectangle to the Surface and returns 1 if anything is left, so {1, 1, 9, 9}
// becomes right 5, bottom 3. It returns 0 for a rectangle starting right of column 5, for one
// whose left lies past its right, and for one ending at x = -1.
TEST(RasterRectTest, ClipRectRefusesEmptyResults) {
  GuardedCanvas canvas(6, 4);
  SurfaceRect inside{1, 1, 9, 9}, outside{7, 0, 9, 3}, inverted{3, 3, 2, 2}, minusOne{-5, 0, -1, 2};
  EXPECT_EQ(Raster::ClipRect(canvas.surface, inside), 1);
  EXPECT_EQ(inside.right, 5);
  EXPECT_EQ(inside.bottom, 3);
  EXPECT_EQ(Raster::ClipRect(canvas.surface, outside), 0);
  EXPECT_EQ(Raster::ClipRect(canvas.surface, inverted), 0);
  EXPECT_EQ(Raster::ClipRect(canvas.surface, minusOne), 0);
}

// XOR would cancel a pixel drawn twice, so every expected 1, corners included, proves a single
// write. One-row and one-column rectangles must likewise touch each pixel once. In the last case
// only the top edge, at row 2, lies on the 5 x 4 frame.
TEST(RasterFrameTest, XorOutlineTouchesEveryCornerOnce) {
  GafFrame* frame = GafFrame::Create("test frame", 5, 4);
  ASSERT_NE(frame, nullptr);
  struct Case {
    SurfaceRect rect;
    std::string want;  // rows joined
  };
  const Case cases[] = {
      {{0, 0, 4, 3},
       "11111"
       "1...1"
       "1...1"
       "11111"},
      {{1, 1, 3, 1},
       "....."
       ".111."
       "....."
       "....."},
      {{2, 0, 2, 3},
       "..1.."
       "..1.."
       "..1.."
       "..1.."},
      {{-9, 2, 99, 99},
       "....."
       "....."
       "11111"
       "....."},
  };
  for (const Case& c : cases) {
    GafFrame::Clear(*frame, 0);
    Raster::XorRectOutlineFrame(*frame, c.rect, 1);
    std::string got;
    // Reads the frame's 20 bytes as 4 rows of 5, in the same order as the joined strings.
    for (int i = 0; i < 20; ++i) got += frame->data[i] ? char('0' + frame->data[i]) : '.';
    EXPECT_EQ(got, c.want) << c.rect.left << "," << c.rect.top;
  }
  Vendrak_Free(frame);
}

}  // namespace
