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
      if (control.id != -1) {
        EXPECT_TRUE(ids.insert(control.id).second) << "duplicate id " << control.id;
      }
      if (control.kind == VendrakControlKind::DefaultButton) ++defaults;
    }
    EXPECT_EQ(defaults, 1) << c.id;
  }
  EXPECT_EQ(Vendrak_LoadDialogTemplate(101), nullptr);
  EXPECT_EQ(Vendrak_LoadDialogTemplate(0), nullptr);
}

}  // namespace
