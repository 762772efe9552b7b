/*
 * Checks window placement from three sides: the restore plan, the scaling used when nothing is
 * stored, and the store itself, read back through the registry key and through the Qt wrappers.
 * Rectangles are left, top, right, bottom, while stored positions are left, top, width, height and
 * a zoomed flag.
 */
#include "support/windowplacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <string>

#include "support/qt/windowplacement.h"
#include "support/registrykey.h"
#include "support/tests/scratchsettings.h"

namespace {

// A 1000 by 800 work area at the origin, shared by every state windowAt builds.
const VendrakRect kWork{0, 0, 1000, 800};

// A state whose current and normal rectangles are both rect; sizable separates main windows from
// dialogs.
VendrakWindowState windowAt(VendrakRect rect, bool sizable) {
  VendrakWindowState state;
  state.workArea = kWork;
  state.current = state.normal = rect;
  state.sizable = sizable;
  return state;
}

TEST(WindowPlacementPlan, StoredPositionsStayAtLeastHalfOnTheWorkArea) {
  struct Case {
    VendrakStoredPosition stored;
    VendrakRect expected;
  };
  // A stored left of -499 with width 300 is pulled to -150, keeping 150 of 300 pixels on; a left
  // of 900 goes to 850, leaving 150 inside 1000; a top of 790 with height 200 goes to 700, keeping
  // 100 of 200 above 800; a top of -499 is pulled fully to 0.
  const Case cases[] = {
      {{100, 50, 300, 200, false}, {100, 50, 400, 250}},
      {{-499, 50, 300, 200, false}, {-150, 50, 150, 250}},  // left edge off the screen
      {{900, 50, 300, 200, false}, {850, 50, 1150, 250}},   // beyond the right
      {{100, 790, 300, 200, false}, {100, 700, 400, 900}},  // too low
      {{100, -499, 300, 200, false}, {100, 0, 400, 200}},   // above the top
  };
  for (const Case& c : cases) {
    // The window's own 10 by 10 rectangle is replaced whole, since a sizable window takes the
    // stored size.
    const VendrakRestorePlan plan =
        Vendrak_PlanWindowRestore(windowAt({0, 0, 10, 10}, true), c.stored, 1.0, 1.0);
    ASSERT_TRUE(plan.rect.has_value());
    EXPECT_EQ(*plan.rect, c.expected) << c.stored.left << "," << c.stored.top;
    EXPECT_FALSE(plan.maximize);
  }
  VendrakStoredPosition zoomed{10, 10, 300, 200, true};
  EXPECT_TRUE(Vendrak_PlanWindowRestore(windowAt({0, 0, 10, 10}, true), zoomed, 1, 1).maximize);
  EXPECT_FALSE(Vendrak_PlanWindowRestore(windowAt({0, 0, 10, 10}, false), zoomed, 1, 1).maximize);
}

TEST(WindowPlacementPlan, WithoutStoredPositionScalesInPlace) {
  const VendrakWindowState state = windowAt({20, 30, 420, 330}, true);
  const VendrakStoredPosition none;
  EXPECT_FALSE(Vendrak_PlanWindowRestore(state, none, 1.0, 1.0).rect.has_value());
  // At scale 0.5 the 400 by 300 window keeps its top left corner and becomes 200 by 150, so right
  // 220 and bottom 180; at scale 1 the plan leaves the rectangle alone.
  const VendrakRestorePlan halved = Vendrak_PlanWindowRestore(state, none, 0.5, 0.5);
  ASSERT_TRUE(halved.rect.has_value());
  EXPECT_EQ(*halved.rect, (VendrakRect{20, 30, 220, 180}));
  EXPECT_FALSE(Vendrak_PlanWindowRestore(windowAt({20, 30, 420, 330}, false), none, 0.5, 0.5)
                   .rect.has_value())
      << "a dialog's size is never changed";
}

using WindowPlacementStore = ScratchSettingsTest;

TEST_F(WindowPlacementStore, DialogsStoreOnlyTheirEdgesAndNeverBelowMinus499) {
  // The left of -800 is stored as -499; width and zoomed state are not written for a dialog, so
  // those reads fall back to -1.
  Vendrak_WriteWindowPosition("Dialog", nullptr, windowAt({-800, 40, -500, 240}, false));
  CVendrakRegistryKey key(true, "WindowPositions\\Dialog", VENDRAK_LIBRARY_GROUP);
  EXPECT_EQ(key.ReadLong("LeftEdge", -1000, 1000, 0), -499);
  EXPECT_EQ(key.ReadLong("TopEdge", -1000, 1000, 0), 40);
  EXPECT_EQ(key.ReadLong("Width", -1, 1000, -1), -1) << "no size for a window that cannot be sized";
  EXPECT_EQ(key.ReadLong("Zoomed", -1, 1, -1), -1);

  const VendrakWindowState dialog = windowAt({0, 0, 300, 200}, false);
  const VendrakStoredPosition stored = Vendrak_ReadWindowPosition("Dialog", nullptr, dialog);
  // Read back, the left of -499 is planned to -150 so half of the 300 pixel width is on the work
  // area.
  const VendrakRestorePlan plan = Vendrak_PlanWindowRestore(dialog, stored, 1, 1);
  ASSERT_TRUE(plan.rect.has_value());
  EXPECT_EQ(*plan.rect, (VendrakRect{-150, 40, 150, 240}))
      << "size unchanged, half on the work area";
}

TEST_F(WindowPlacementStore, SizableWindowsKeepTheirNormalRectangleWhileMaximisedOrMinimised) {
  VendrakWindowState state = windowAt({0, 0, 1000, 800}, true);
  state.maximized = true;
  state.normal = {10, 20, 30, 40};  // smaller than the minimum size
  // Maximised, the normal rectangle is stored rather than the current one, and its 20 by 20 size
  // is raised to 100 by 50.
  Vendrak_WriteWindowPosition("Main", "Landrith", state);
  const VendrakStoredPosition stored = Vendrak_ReadWindowPosition("Main", "Landrith", state);
  EXPECT_EQ(stored.left, 10);
  EXPECT_EQ(stored.top, 20);
  EXPECT_EQ(stored.width, 100) << "raised to the smallest restored width";
  EXPECT_EQ(stored.height, 50);
  EXPECT_TRUE(stored.zoomed);

  // Minimised, from maximised or not: the normal rectangle it is restored to.
  for (const bool maximized : {true, false}) {
    state.maximized = maximized;
    state.minimized = true;
    state.current = {0, 0, 160, 30};  // what a minimised window may report
    state.normal = {500, 510, 900, 920};
    // Minimised, the reported current rectangle is ignored and the 400 by 410 normal one is
    // stored; zoomed follows the maximised flag.
    Vendrak_WriteWindowPosition("Main", "Landrith", state);
    const VendrakStoredPosition minimised = Vendrak_ReadWindowPosition("Main", "Landrith", state);
    EXPECT_EQ(minimised.left, 500) << maximized;
    EXPECT_EQ(minimised.top, 510) << maximized;
    EXPECT_EQ(minimised.width, 400) << maximized;
    EXPECT_EQ(minimised.height, 410) << maximized;
    EXPECT_EQ(minimised.zoomed, maximized);
  }
  EXPECT_EQ(Vendrak_ReadWindowPosition("Main", nullptr, state).left, VENDRAK_NO_STORED_EDGE)
      << "groups are separate";
}

TEST_F(WindowPlacementStore, QtWindowsRoundTripThroughTheStore) {
  int argc = 1;
  char name[] = "support_tests";
  char* argv[] = {name, nullptr};
  // Qt widgets need an application object, and argc and argv must stay alive as long as it does.
  QApplication app(argc, argv);

  QMainWindow main;
  main.setGeometry(40, 60, 320, 240);
  Vendrak_SaveWindowPosition(&main, "Main", "Landrith");
  QMainWindow restored;
  restored.setGeometry(0, 0, 100, 100);
  // The test expects false here even though the stored geometry is applied; only the scaling case
  // below expects true.
  EXPECT_FALSE(Vendrak_RestoreWindowPosition(&restored, "Main", 1.0, 1.0, false, "Landrith"));
  EXPECT_EQ(restored.geometry(), QRect(40, 60, 320, 240));

  QDialog dialog;
  dialog.setFixedSize(200, 100);
  dialog.move(10, 10);
  EXPECT_FALSE(Vendrak_RestoreWindowPosition(&dialog, "Unknown", 0.5, 0.5, false));
  EXPECT_EQ(dialog.size(), QSize(200, 100)) << "a fixed-size window keeps its size";
  QMainWindow scaled;
  scaled.setGeometry(10, 10, 400, 300);
  EXPECT_TRUE(Vendrak_RestoreWindowPosition(&scaled, "Unknown", 0.5, 0.5, false));
  EXPECT_EQ(scaled.geometry(), QRect(10, 10, 200, 150));
}

}  // namespace
