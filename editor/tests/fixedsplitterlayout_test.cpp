/*
 * Checks two ways of splitting a splitter's extent among rows or columns. Anchored cases run the
 * division and then the splitter's own layout, checking both the ideal sizes and the pixels shown.
 * The equal division is checked on its own output, then again after layout. The expected numbers
 * work out with 6 pixels per bar between entries.
 */
#include "editor/fixedsplitterlayout.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr int kGap = CSplitterWnd::kSplitterGap;
constexpr int kBorder = CSplitterWnd::kWindowBorder;

// Ideal, then current sizes after a division and the splitter's own layout.
struct Outcome {
  std::vector<int> ideal;
  std::vector<int> shown;
};

// Takes the entries by value, so each case starts fresh; the layout pass reads the ideal sizes the
// division just wrote.
Outcome Anchored(std::vector<CRowColInfo> info, int total) {
  DivideAnchored(info, total, kGap, kBorder);
  Outcome out;
  for (const auto& e : info) out.ideal.push_back(e.nIdealSize);
  afx::LayoutRowCol(info, total, kGap);
  for (const auto& e : info) out.shown.push_back(e.nCurSize);
  return out;
}

std::vector<CRowColInfo> EditorRows() {
  // Entries read minimum, ideal, current: a top row with minimum 64 and a 176-pixel bottom row to
  // keep.
  return {{64, 380, 0}, {64, 176, 0}};
}

TEST(FixedSplitterLayout, AnchoredRowsKeepTheBottomRowAndGiveTheRestToTheTop) {
  struct Case {
    int total;
    std::vector<int> shown;
  };
  // At 600 the top row gets 600 - 176 - 6 = 418; at 246 it is left exactly its minimum of 64.
  for (const Case& c : std::vector<Case>{{600, {418, 176}}, {900, {718, 176}}, {246, {64, 176}}}) {
    EXPECT_EQ(c.shown, Anchored(EditorRows(), c.total).shown) << c.total;
  }
}

TEST(FixedSplitterLayout, ATopRowBelowItsMinimumIsHiddenAndTheBottomRowTakesAll) {
  // 245 leaves the top row 63 pixels once the bottom row and the bar are placed.
  for (int total : {245, 200, 100, 30}) {
    const Outcome out = Anchored(EditorRows(), total);
    EXPECT_EQ(0, out.shown[0]) << total;
    EXPECT_EQ(total, out.shown[1]) << total;
  }
  // The bottom row's chosen height survives the top row's hiding while it fits.
  EXPECT_EQ(176, Anchored(EditorRows(), 200).ideal[1]);
}

TEST(FixedSplitterLayout, AnchoredDivisionFollowsItsStepsForThreeColumns) {
  struct Case {
    const char* name;
    std::vector<CRowColInfo> in;
    int total;
    std::vector<int> ideal;
    std::vector<int> shown;
  };
  // In "all fit" the later columns keep 100 and 50 and the first takes 400 - 150 - 12 = 238. In
  // "last cut" the layout hands the only visible column all 300 pixels, though its ideal is
  // smaller.
  const std::vector<Case> cases = {
      {"all fit", {{10, 0, 0}, {10, 100, 0}, {10, 50, 0}}, 400, {238, 100, 50}, {238, 100, 50}},
      {"last cut to what there is",
       {{10, 0, 0}, {10, 100, 0}, {10, 500, 0}},
       300,
       {0, 0, 295},
       {0, 0, 300}},
      {"nothing left", {{10, 0, 0}, {10, 100, 0}, {10, 50, 0}}, 0, {0, 0, 0}, {0, 0, 0}},
      {"negative total", {{10, 0, 0}, {10, 100, 0}, {10, 50, 0}}, -5, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Outcome out = Anchored(c.in, c.total);
    EXPECT_EQ(c.ideal, out.ideal) << c.name;
    EXPECT_EQ(c.shown, out.shown) << c.name;
  }
}

TEST(FixedSplitterLayout, EqualDivisionSharesTheSpaceAndTheFirstEntriesTakeTheRemainder) {
  struct Case {
    int entries;
    int total;
    std::vector<int> sizes;
  };
  // Two entries in 600 share 594 as 297 each; three in 100 share 88 as 29 each, and the first gets
  // the 1 left over.
  for (const Case& c : std::vector<Case>{{1, 50, {50}},
                                         {2, 600, {297, 297}},
                                         {3, 100, {30, 29, 29}},
                                         {3, 101, {30, 30, 29}},
                                         {2, 7, {1, 0}}}) {
    std::vector<CRowColInfo> info(static_cast<std::size_t>(c.entries), CRowColInfo{0, 999, 0});
    DivideEqually(info, c.total, kGap);
    std::vector<int> ideal;
    std::vector<int> current;
    for (const auto& e : info) {
      ideal.push_back(e.nIdealSize);
      current.push_back(e.nCurSize);
    }
    EXPECT_EQ(c.sizes, ideal) << c.entries << " in " << c.total;
    EXPECT_EQ(c.sizes, current) << c.entries << " in " << c.total;
    // The last entry takes whatever the layout has left, so matching its share shows the division
    // accounted for every pixel.
    afx::LayoutRowCol(info, c.total, kGap);
    EXPECT_EQ(c.sizes.back(), info.back().nCurSize) << "the last entry gets exactly its share";
  }
}

}  // namespace
