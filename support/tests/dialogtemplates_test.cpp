/*
 * Checks the built-in dialog tables and their helpers: which ids have tables, that each table's
 * controls have text, unique ids and one default button, that visible controls fit inside the
 * dialog without overlapping, how a rect is centred on the desktop, and that without a windowing
 * back end no dialog is made.
 */
#include "support/dialogtemplates.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(DialogTemplates, KnownIdsHaveCompleteTablesAndOthersNone) {
  struct Case {
    uint32_t id;
    const char* caption;
    size_t controls;
  };
  const Case cases[] = {
      {102, "Vendrak Memory Status", 7},
      {103, "Vendrak Performance Monitoring", 13},
      {129, "Vendrak Entertainment Assert Display", 19},
  };
  for (const Case& c : cases) {
    const VendrakDialogTemplate* dialog = Vendrak_LoadDialogTemplate(c.id);
    ASSERT_NE(dialog, nullptr) << c.id;
    EXPECT_STREQ(dialog->caption, c.caption);
    ASSERT_EQ(dialog->controlCount, c.controls);
    std::set<int32_t> ids;
    int defaults = 0;
    for (size_t i = 0; i < dialog->controlCount; ++i) {
      const VendrakDialogControl& control = dialog->controls[i];
      ASSERT_NE(control.text, nullptr) << c.id << " control " << i;
      // Id -1 may be shared by many controls; any other id must appear once, as insert's second is
      // false for a repeat.
      if (control.id != -1) {
        EXPECT_TRUE(ids.insert(control.id).second) << "duplicate id " << control.id;
      }
      if (control.kind == VendrakControlKind::DefaultButton) ++defaults;
    }
    EXPECT_EQ(defaults, 1) << c.id;
  }
  // Ids without a table, including 0, give null.
  EXPECT_EQ(Vendrak_LoadDialogTemplate(101), nullptr);
  EXPECT_EQ(Vendrak_LoadDialogTemplate(0), nullptr);
}

}  // namespace

namespace {

bool hidden(VendrakControlKind kind) {
  return kind == VendrakControlKind::HiddenButton || kind == VendrakControlKind::HiddenCheckBox;
}

TEST(DialogTemplates, ControlsLieInsideTheirDialogWithoutCoveringEachOther) {
  for (uint32_t id :
       {VENDRAK_DIALOG_MEMORY_STATUS, VENDRAK_DIALOG_PERFORMANCE, VENDRAK_DIALOG_ASSERT}) {
    const VendrakDialogTemplate* dialog = Vendrak_LoadDialogTemplate(id);
    for (size_t i = 0; i < dialog->controlCount; ++i) {
      const VendrakDialogControl& a = dialog->controls[i];
      EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= dialog->width &&
                  a.y + a.height <= dialog->height)
          << id << ": " << a.text;
      for (size_t j = i + 1; j < dialog->controlCount; ++j) {
        const VendrakDialogControl& b = dialog->controls[j];
        // Hidden controls may sit over others, so any pair with one is not compared.
        if (hidden(a.kind) || hidden(b.kind)) continue;
        // Two rects are apart when one lies fully left, right, above or below the other; touching
        // edges count as apart.
        const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                           b.y + b.height <= a.y;
        EXPECT_TRUE(apart) << id << ": " << a.text << " / " << b.text;
      }
    }
  }
}

TEST(DialogTemplates, CentringKeepsTheWindowOnTheFirstScreenAndNeverNegative) {
  struct Case {
    VendrakRect desktop;
    VendrakRect centred;
  };
  // Rects are left, top, right, bottom: a 200 by 100 window on 1280 by 1024 goes to left (1280 −
  // 200) / 2 = 540 and top (1024 − 100) / 2 = 462. A desktop smaller than the window pins it at 0,
  // 0, and an offset desktop adds its origin: 100 + 540 = 640.
  const Case cases[] = {
      {{0, 0, 1280, 1024}, {540, 462, 740, 562}},
      {{0, 0, 3840, 1024}, {860, 462, 1060, 562}},  // two screens: over the left half
      {{0, 0, 150, 80}, {0, 0, 200, 100}},
      {{100, 50, 1380, 1074}, {640, 512, 840, 612}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Vendrak_CenterRect({0, 0, 200, 100}, c.desktop), c.centred) << c.desktop.width();
  }
}

TEST(DialogTemplates, WithoutABackEndNoDialogIsMade) {
  // Without a back end the assert id gives -1 while unknown id 200 gives 0, so the two failures
  // can be told apart.
  EXPECT_EQ(Vendrak_DialogBoxFromTemplate(VENDRAK_DIALOG_ASSERT, nullptr, 0), -1);
  EXPECT_EQ(Vendrak_DialogBoxFromTemplate(200, nullptr, 0), 0);
  EXPECT_EQ(Vendrak_CreateDialogFromTemplate(VENDRAK_DIALOG_MEMORY_STATUS, nullptr, 0), nullptr);
  EXPECT_FALSE(Vendrak_IsDialogThread());
}

}  // namespace
