// The memory drawing context: pen lines that leave their end pixel out, and 1:1
// copies of images and memory bitmaps.
#include "platform/afx/dc.h"

#include <gtest/gtest.h>
#include <QImage>

#include <string>
#include <vector>

namespace {

// Pure yellow; Picture marks exactly this colour as '#'.
constexpr COLORREF kPen = RGB(255, 255, 0);

// The bitmap as rows of '#' (pen colour) and '.' (anything else).
std::vector<std::string> Picture(const CMemoryDC& dc) {
  const QImage& image = dc.Bitmap();
  std::vector<std::string> rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x)
      row += image.pixel(x, y) == qRgb(255, 255, 0) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(MemoryDcTest, LinesLeaveTheirEndPixelOutSoAClosedFigureSetsEveryCornerOnce) {
  CMemoryDC dc(6, 5);
  CPen pen(PS_SOLID, 1, kPen);
  // SelectObject returns the pen it replaced, none at first; selecting nullptr at the end hands
  // back this pen.
  EXPECT_EQ(nullptr, dc.SelectObject(&pen));
  dc.MoveTo(1, 1);
  // From (1,1) to (4,1) sets x 1 to 3 and leaves (4,1) out.
  dc.LineTo(4, 1);
  EXPECT_EQ((std::vector<std::string>{"......", ".###..", "......", "......", "......"}),
            Picture(dc));
  dc.LineTo(4, 3);
  dc.LineTo(1, 3);
  // Each segment sets its start but not its end, so each of the four corners is set once, by the
  // segment leaving it.
  dc.LineTo(1, 1);
  EXPECT_EQ((std::vector<std::string>{"......", ".####.", ".#..#.", ".####.", "......"}),
            Picture(dc));
  EXPECT_EQ(&pen, dc.SelectObject(nullptr));
}

TEST(MemoryDcTest, DiagonalLinesStepEvenlyAndALineToItsStartDrawsNothing) {
  CMemoryDC dc(5, 3);
  CPen pen(PS_SOLID, 1, kPen);
  dc.SelectObject(&pen);
  dc.MoveTo(0, 0);
  // From (0,0) to (4,2) sets (0,0), (1,1), (2,1) and (3,2) and leaves (4,2) out; the repeated
  // LineTo to (4,2) adds nothing.
  dc.LineTo(4, 2);
  dc.LineTo(4, 2);
  EXPECT_EQ((std::vector<std::string>{"#....", ".##..", "...#."}), Picture(dc));
}

TEST(MemoryDcTest, ImagesAndBitmapsAreCopiedOneToOneAndClippedToTheTarget) {
  QImage source(3, 2, QImage::Format_RGB888);
  source.fill(Qt::black);
  source.setPixel(1, 0, qRgb(255, 255, 0));
  source.setPixel(2, 1, qRgb(255, 255, 0));
  CMemoryDC middle(4, 4);
  middle.FillSolidRect(CRect(0, 0, 4, 4), RGB(200, 200, 200));
  // Copies the 2 by 2 block at (1,0) of the source to (1,1): the two yellow pixels land at (1,1)
  // and (2,2), the black ones at (2,1) and (1,2), and the rest keeps its grey.
  middle.SetDIBitsToDevice(1, 1, 2, 2, source, 1, 0);
  EXPECT_EQ((std::vector<std::string>{"....", ".#..", "..#.", "...."}), Picture(middle));
  EXPECT_EQ(qRgb(200, 200, 200), middle.Bitmap().pixel(0, 0));
  EXPECT_EQ(qRgb(0, 0, 0), middle.Bitmap().pixel(1, 2));

  CMemoryDC target(3, 3);
  // At x -1 every column moves left by one: (1,1) lands at (0,1) and (2,2) at (1,2), and whatever
  // falls outside the 3 by 3 target is dropped.
  target.BitBlt(-1, 0, 4, 4, middle, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"...", "#..", ".#."}), Picture(target));
}

}  // namespace
