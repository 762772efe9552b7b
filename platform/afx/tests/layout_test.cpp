/*
 * Tests helpers that work on plain values: afx::LayoutRowCol sets each splitter entry's current
 * size from its minimum, its ideal, a total and a gap, and CFileDialog turns resource filters into
 * Qt filters and adds its default extension to chosen paths.
 */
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
  // In "three columns", 100 and 50 get their ideal sizes and the last gets 400 - 100 - 50 - 2 gaps
  // of 6 = 238; in "two rows" it is 600 - 380 - 6 = 214.
  const std::vector<LayoutCase> cases = {
      {"two rows", {{64, 380, 0}, {64, 176, 0}}, 600, {380, 214}},
      {"ideal below minimum hides the entry and its bar", {{64, 40, 0}, {0, 10, 0}}, 300, {0, 300}},
      {"space runs out before the last", {{0, 500, 0}, {0, 100, 0}}, 300, {300, 0}},
      {"three columns", {{0, 100, 0}, {0, 50, 0}, {0, 999, 0}}, 400, {100, 50, 238}},
      {"negative size lays out as nothing", {{0, 100, 0}, {0, 50, 0}}, -20, {0, 0}},
      {"single entry takes all", {{0, 10, 0}}, 123, {123}},
  };
  for (const LayoutCase& c : cases) {
    // LayoutRowCol changes the entries in place, so each case works on a copy.
    std::vector<CRowColInfo> info = c.in;
    afx::LayoutRowCol(info, c.total, kGap);
    std::vector<int> current;
    for (const CRowColInfo& entry : info) current.push_back(entry.nCurSize);
    EXPECT_EQ(c.current, current) << c.name;
  }
}

TEST(FileDialogFilter, ResourceFiltersBecomeQtFilters) {
  // Description and pattern pairs are joined with ";;", and "*.*" becomes "*".
  EXPECT_EQ("Map Files (*.zmp);;All Files (*)",
            CFileDialog::QtFilter("Map Files (*.zmp)|*.zmp|All Files (*.*)|*.*||"));
  EXPECT_EQ("", CFileDialog::QtFilter(""));
  // A trailing description with no pattern is dropped.
  EXPECT_EQ("Text (*.txt)", CFileDialog::QtFilter("Text (*.txt)|*.txt|broken"));
}

// A save dialog's path names the file the save writes; an open dialog keeps the
// name of the file chosen.
TEST(FileDialogPath, TheDefaultExtensionEndsEverySavedNameAndOnlyBareOpenedOnes) {
  struct Case {
    BOOL open;
    const char* chosen;
    const char* path;
  };
  // On save, an existing ".zmp" is matched without regard to case and rewritten in lower case,
  // while ".zmpx", ".map" and ".2" don't match and get ".zmp" added; a dot in a folder name
  // doesn't count. On open, only a name with no extension gets it.
  const Case cases[] = {
      {FALSE, "/maps/first", "/maps/first.zmp"},
      {FALSE, "/maps/first.zmp", "/maps/first.zmp"},
      {FALSE, "/maps/first.ZMP", "/maps/first.zmp"},
      {FALSE, "/maps/first.Zmp", "/maps/first.zmp"},
      {FALSE, "/maps/first.zmpx", "/maps/first.zmpx.zmp"},
      {FALSE, "/maps.d/second.map", "/maps.d/second.map.zmp"},
      {FALSE, "/maps/v1.2", "/maps/v1.2.zmp"},
      {TRUE, "/maps/first", "/maps/first.zmp"},
      {TRUE, "/maps/first.ZMP", "/maps/first.ZMP"},
      {TRUE, "/maps.d/second.map", "/maps.d/second.map"},
  };
  for (const Case& c : cases) {
    CFileDialog dialog(c.open, "zmp");
    dialog.SetPathName(c.chosen);
    EXPECT_EQ(c.path, dialog.GetPathName()) << (c.open ? "open " : "save ") << c.chosen;
  }
}

}  // namespace
