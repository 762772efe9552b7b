#include "platform/afx/filedialog.h"
#include "platform/afx/splitter.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
  const char* name;
  std::vector<CRowColInfo> in;  // min, ideal (current ignored)
  int total;
  std::vector<int> current;
};

TEST(SplitterLayout, EveryEntryButTheLastGetsItsIdealSizeAndTheLastTheRest) {
  constexpr int kGap = 6;
  const std::vector<LayoutCase> cases = {
      {"two rows", {{64, 380, 0}, {64, 176, 0}}, 600, {380, 214}},
      {"ideal below minimum hides the entry and its bar", {{64, 40, 0}, {0, 10, 0}}, 300, {0, 300}},
      {"space runs out before the last", {{0, 500, 0}, {0, 100, 0}}, 300, {300, 0}},
      {"three columns", {{0, 100, 0}, {0, 50, 0}, {0, 999, 0}}, 400, {100, 50, 238}},
      {"negative size lays out as nothing", {{0, 100, 0}, {0, 50, 0}}, -20, {0, 0}},
      {"single entry takes all", {{0, 10, 0}}, 123, {123}},
  };
  for (const LayoutCase& c : cases) {
    std::vector<CRowColInfo> info = c.in;
    afx::LayoutRowCol(info, c.total, kGap);
    std::vector<int> current;
    for (const CRowColInfo& entry : info) current.push_back(entry.nCurSize);
    EXPECT_EQ(c.current, current) << c.name;
  }
}

TEST(FileDialogFilter, ResourceFiltersBecomeQtFilters) {
  EXPECT_EQ("Map Files (*.zmp);;All Files (*)",
            CFileDialog::QtFilter("Map Files (*.zmp)|*.zmp|All Files (*.*)|*.*||"));
  EXPECT_EQ("", CFileDialog::QtFilter(""));
  EXPECT_EQ("Text (*.txt)", CFileDialog::QtFilter("Text (*.txt)|*.txt|broken"));
}

TEST(FileDialogPath, DefaultExtensionIsAddedOnlyToNamesWithoutOne) {
  CFileDialog dialog(FALSE, "zmp");
  dialog.SetPathName("/maps/first");
  EXPECT_EQ("/maps/first.zmp", dialog.GetPathName());
  EXPECT_EQ("first.zmp", dialog.GetFileName());
  dialog.SetPathName("/maps.d/second.map");
  EXPECT_EQ("/maps.d/second.map", dialog.GetPathName());
}

}  // namespace
