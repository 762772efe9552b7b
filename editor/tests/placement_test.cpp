// The main window's placement rules under the editor's own settings group.

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "support/windowplacement.h"
#include "testsupport/scratchsettings.h"

namespace {

// The settings key that the tests below expect Vendrak_ReadWindowPosition and
// Vendrak_WriteWindowPosition to use for "MainWindow" under "Landrith"; Store writes into it
// directly and the saving test reads from it.
constexpr const char* kKey =
    "Software\\Vendrak Entertainment\\Landrith\\WindowPositions\\MainWindow";

// A 1280 x 1000 work area with an 800 x 600 window at 100, 100, not maximised. Rectangles are
// left, top, right, bottom, so {100, 100, 900, 700} is 800 wide.
VendrakWindowState Desktop() {
  VendrakWindowState state;
  state.workArea = {0, 0, 1280, 1000};
  state.current = {100, 100, 900, 700};
  state.normal = state.current;
  state.sizable = true;
  return state;
}

// The five stored values. Negative edges are stored as their unsigned 32-bit pattern, so -499 is
// written as 0xFFFFFE0D.
struct Stored {
  int32_t left, top, width, height, zoomed;
};

void Store(const Stored& s) {
  auto key = os::RegistryKey::create(kKey);
  ASSERT_TRUE(key);
  key->setDWord("LeftEdge", static_cast<uint32_t>(s.left));
  key->setDWord("TopEdge", static_cast<uint32_t>(s.top));
  key->setDWord("Width", static_cast<uint32_t>(s.width));
  key->setDWord("Height", static_cast<uint32_t>(s.height));
  key->setDWord("Zoomed", static_cast<uint32_t>(s.zoomed));
}

VendrakRestorePlan Restore() {
  const VendrakWindowState state = Desktop();
  return Vendrak_PlanWindowRestore(
      state, Vendrak_ReadWindowPosition("MainWindow", "Landrith", state), 1.0, 1.0);
}

class PlacementTest : public ::testing::Test {
 protected:
  // Gives each test its own settings. The first test relies on nothing having been stored before
  // it runs.
  testsupport::ScratchSettings m_settings;
};

TEST_F(PlacementTest, FirstStartKeepsThePlatformPlaceAndDoesNotMaximise) {
  const VendrakRestorePlan plan = Restore();
  EXPECT_FALSE(plan.rect.has_value());
  EXPECT_FALSE(plan.maximize);
}

TEST_F(PlacementTest, StoredPlacesAreKeptAtLeastHalfOnTheWorkArea) {
  struct Case {
    const char* name;
    Stored stored;
    VendrakRect expected;
    bool maximize;
  };
  // Traced from the expected rectangles. "far right" clamps left from 40000 to 880, so the middle
  // (880 + 400 = 1280) sits on the right edge. "far left" clamps -499 to -400, putting the middle
  // at 0. "below the bottom" clamps to 700, and 700 + 300 = 1000. The top never goes above 0.
  // Widths under 100 become 100 and heights under 50 become 50.
  const std::vector<Case> cases = {
      {"inside", {50, 60, 800, 600, 0}, {50, 60, 850, 660}, false},
      {"far right: middle on the right edge",
       {40000, 60, 800, 600, 0},
       {880, 60, 1680, 660},
       false},
      {"above the top", {50, -300, 800, 600, 0}, {50, 0, 850, 600}, false},
      {"below the bottom", {50, 5000, 800, 600, 0}, {50, 700, 850, 1300}, false},
      {"far left", {-499, 60, 800, 600, 0}, {-400, 60, 400, 660}, false},
      {"width 50 becomes 100", {50, 60, 50, 600, 0}, {50, 60, 150, 660}, false},
      {"height 10 becomes 50", {50, 60, 800, 10, 0}, {50, 60, 850, 110}, false},
      {"maximised", {50, 60, 800, 600, 1}, {50, 60, 850, 660}, true},
  };
  // Each case rewrites all five values, so nothing is left over from the case before.
  for (const Case& c : cases) {
    Store(c.stored);
    const VendrakRestorePlan plan = Restore();
    ASSERT_TRUE(plan.rect.has_value()) << c.name;
    EXPECT_EQ(c.expected, *plan.rect) << c.name;
    EXPECT_EQ(c.maximize, plan.maximize) << c.name;
  }
}

TEST_F(PlacementTest, SavingStoresFiveValuesTheNormalRectWhenMaximisedAndNoEdgeBelowMinus499) {
  VendrakWindowState state = Desktop();
  state.current = {-700, -20, 100, 580};
  state.normal = state.current;
  Vendrak_WriteWindowPosition("MainWindow", "Landrith", state);
  auto key = os::RegistryKey::open(kKey);
  ASSERT_TRUE(key);
  // The left edge of -700 is stored as -499, while the width and height come from the rectangle
  // itself. Zoomed falls back to 9, so a missing value cannot pass as 0.
  EXPECT_EQ(static_cast<uint32_t>(-499), key->dword("LeftEdge").value_or(0));
  EXPECT_EQ(static_cast<uint32_t>(-20), key->dword("TopEdge").value_or(0));
  EXPECT_EQ(800u, key->dword("Width").value_or(0));
  EXPECT_EQ(600u, key->dword("Height").value_or(0));
  EXPECT_EQ(0u, key->dword("Zoomed").value_or(9));

  state.maximized = true;
  state.current = {0, 0, 1280, 1000};
  // When maximised, the normal rectangle is saved rather than the full-screen one, and Zoomed
  // becomes 1, which Restore turns back into maximize.
  state.normal = {30, 40, 830, 640};
  Vendrak_WriteWindowPosition("MainWindow", "Landrith", state);
  EXPECT_EQ(30u, key->dword("LeftEdge").value_or(0));
  EXPECT_EQ(800u, key->dword("Width").value_or(0));
  EXPECT_EQ(1u, key->dword("Zoomed").value_or(0));
  EXPECT_TRUE(Restore().maximize);
}

}  // namespace
