#include "engine/colortables.h"
#include "engine/gameapp.h"
#include "support/heap.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using testsupport::StartedGameApp;

namespace {

constexpr uint16_t kAllTables = GameApp::kTableMask;

void setEntry(uint8_t* palette, int index, uint8_t r, uint8_t g, uint8_t b) {
  palette[index * 4] = r;
  palette[index * 4 + 1] = g;
  palette[index * 4 + 2] = b;
  palette[index * 4 + 3] = 0;
}

void greyRamp(uint8_t* palette) {
  for (int i = 0; i < 256; ++i) setEntry(palette, i, uint8_t(i), uint8_t(i), uint8_t(i));
}

}  // namespace

TEST(ColorTables, InitBuildsTheRequestedTablesFromThePalette) {
  StartedGameApp started(kAllTables);
  GameApp& app = started.app;
  greyRamp(app.palette);
  ASSERT_NE(ColorTables::BuildAlpha(app.palette), nullptr);
  ASSERT_NE(ColorTables::BuildShade(app.palette), nullptr);
  ASSERT_NE(ColorTables::BuildLight(app.palette), nullptr);
  ASSERT_NE(ColorTables::BuildGray(app.palette), nullptr);
  ASSERT_NE(ColorTables::BuildBlue(app.palette), nullptr);
  for (int a = 0; a < 256; ++a) EXPECT_EQ(app.alphaTable[a * 256 + a], a);
  EXPECT_EQ(app.alphaTable[10 * 256 + 20], 15);
  // The shade factor is summed row by row: row 8 is just under 0.55.
  EXPECT_EQ(app.shadeTable[8 * 256 + 20], 10);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(app.shadeTable[c], 0);  // row 0: black
  EXPECT_EQ(app.lightTable[100], 100);                            // row 0: unchanged
  EXPECT_EQ(app.lightTable[31 * 256 + 100], 203);                 // 100 * 2.033
  EXPECT_EQ(app.grayTable[77], 77);
  EXPECT_EQ(app.blueTable[0], 18);  // (7, 23, 23) lies nearest to grey 18
}

TEST(ColorTables, EqualSumsKeepTheExchangeSortOrder) {
  StartedGameApp started(GameApp::kTableGray);
  uint8_t palette[1024];
  for (int i = 0; i < 256; ++i) setEntry(palette, i, 255, 255, 255);
  setEntry(palette, 0, 10, 10, 10);
  setEntry(palette, 1, 10, 10, 10);
  setEntry(palette, 2, 3, 3, 4);
  // Sorting by sum moves entry 2 to the front and entry 0 behind entry 1, so
  // the lookup of entry 0's colour meets entry 1 first.
  const uint8_t* gray = ColorTables::BuildGray(palette);
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(gray[0], 1);
  EXPECT_EQ(ColorTables::NearestColour(palette, 10, 10, 10), 0);
}

TEST(ColorTables, ColourAboveEveryWindowGivesTheBrightestEntry) {
  StartedGameApp started(GameApp::kTableLight);
  uint8_t palette[1024];
  for (int i = 0; i < 256; ++i) setEntry(palette, i, uint8_t(i % 20), uint8_t(i % 20), 0);
  setEntry(palette, 7, 33, 33, 33);  // sum 99, the brightest
  const uint8_t* light = ColorTables::BuildLight(palette);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light[31 * 256 + 7], 7);
}

TEST(ColorTables, TablesWithTheirBitClearStayAbsent) {
  StartedGameApp started(GameApp::kTableGray);
  greyRamp(started.app.palette);
  EXPECT_EQ(ColorTables::BuildAlpha(started.app.palette), nullptr);
  EXPECT_EQ(started.app.alphaTable, nullptr);
  uint8_t prepared[256];
  std::memset(prepared, 9, sizeof prepared);
  ColorTables::SetGray(prepared);
  EXPECT_EQ(started.app.grayTable[200], 9);
  ColorTables::FreeGray(started.app);
  EXPECT_EQ(started.app.grayTable, nullptr);
  EXPECT_EQ(started.app.flags & GameApp::kTableGray, 0u);
  EXPECT_EQ(ColorTables::BuildGray(started.app.palette), nullptr);

  // A table allocated while its bit is clear is not built, but shutdown frees it.
  ASSERT_EQ(ColorTables::AllocBlue(started.app), 1);
  EXPECT_EQ(ColorTables::BuildBlue(started.app.palette), nullptr);
  GameApp::Shutdown(started.app);
  EXPECT_EQ(started.app.blueTable, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// Caps the process's address space just above what it uses and takes every block
// of the alpha table's size that is left, so the next such request is refused.
bool exhaustMemoryForATable() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (1u << 20);
  const rlimit limit{cap, cap};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return false;
  for (int i = 0; i < 100000 && Vendrak_Malloc(ColorTables::kAlphaSize); ++i) {}
  return true;
}

// 0 when a refused table allocation left the table absent with its flag clear.
int refusedAlphaTable(GameApp& app) {
  if (!exhaustMemoryForATable()) return 2;
  app.flags |= GameApp::kTableAlpha;
  const bool refused = ColorTables::AllocAlpha(app) == 0 && app.alphaTable == nullptr &&
                       !(app.flags & GameApp::kTableAlpha) &&
                       ColorTables::BuildAlpha(app.palette) == nullptr;
  return refused ? 0 : 1;
}

}  // namespace

// The heap fails only when the system refuses memory, which the child process of
// this test arranges for itself.
TEST(ColorTablesDeathTest, RefusedAllocationClearsTheFlag) {
  StartedGameApp started;
  EXPECT_EXIT(std::_Exit(refusedAlphaTable(started.app)), testing::ExitedWithCode(0), "");
}
#endif
