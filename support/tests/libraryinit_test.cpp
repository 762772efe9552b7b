/*
 * Checks Vendrak_InitLibrary: flags leave out the unhandled-exception filter, FPU setup and the UI
 * context, and the UI context comes from the starter set beforehand. Each test reads the installed
 * filter by setting null through os::setUnhandledExceptionFilter, which hands back the previous
 * one.
 */
#include "support/libraryinit.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace {

int g_uiStarts = 0;
// Posts nothing and owns no thread; startUi counts how often start-up asks for a context.
class NoContext : public VendrakUiContext {
 public:
  bool PostAssertRequest(VendrakAssertRequest*) override { return false; }
  bool IsContextThread() const override { return false; }
};
VendrakUiContext* startUi() {
  static NoContext context;
  ++g_uiStarts;
  return &context;
}

TEST(LibraryInit, FlagsLeavePartsOutAndOnlyTheFirstCallCounts) {
  Vendrak_SetUiContextStarter(startUi);
  Vendrak_InitLibrary(INIT_NO_EXCEPTION_FILTER | INIT_NO_FPU_SETUP | INIT_NO_UI_THREAD);
  EXPECT_EQ(os::setUnhandledExceptionFilter(nullptr), nullptr);
  EXPECT_EQ(g_uiStarts, 0);
  Vendrak_InitLibrary(0);
  EXPECT_EQ(os::setUnhandledExceptionFilter(nullptr), nullptr);
  EXPECT_EQ(g_uiStarts, 0);
  EXPECT_FALSE(Vendrak_HasUiContext());
}

// Divide-by-zero traps are enabled first so the final check shows that default start-up masks them
// again.
TEST(LibraryInit, EverythingOnInstallsTheFilterAndStartsTheUiContext) {
  Vendrak_SetUiContextStarter(startUi);
  feenableexcept(FE_DIVBYZERO);
  Vendrak_InitLibraryDefault();
  EXPECT_EQ(os::setUnhandledExceptionFilter(nullptr), &Vendrak_UnhandledExceptionFilter);
  EXPECT_EQ(g_uiStarts, 1);
  EXPECT_TRUE(Vendrak_HasUiContext());
  // Without "-fpufussy" the two exceptions are masked.
  EXPECT_EQ(fegetexcept() & (FE_DIVBYZERO | FE_INVALID), 0);
}

TEST(LibraryInit, WithoutAUiContextStartUpGoesOn) {
  Vendrak_InitLibrary(0);
  EXPECT_FALSE(Vendrak_HasUiContext());
  EXPECT_EQ(os::setUnhandledExceptionFilter(nullptr), &Vendrak_UnhandledExceptionFilter);
}

// SetProductInfo keeps the current value for each null argument. The name stays null until a
// non-null one is passed, and recipients survive a later call that passes only a name.
TEST(LibraryInit, ProductInfoKeepsOldValuesForNulls) {
  EXPECT_EQ(Vendrak_GetProductName(), nullptr);
  Vendrak_SetProductInfo(nullptr, nullptr, nullptr);
  EXPECT_EQ(Vendrak_GetProductName(), nullptr);
  Vendrak_SetProductInfo(nullptr, "Selvidra", "a@example.invalid;b@example.invalid");
  Vendrak_SetProductInfo(nullptr, nullptr, nullptr);
  EXPECT_STREQ(Vendrak_GetProductName(), "Selvidra");
  EXPECT_STREQ(Vendrak_GetMailRecipients(), "a@example.invalid;b@example.invalid");
  Vendrak_SetProductInfo(nullptr, "Landrith", nullptr);
  EXPECT_STREQ(Vendrak_GetProductName(), "Landrith");
  EXPECT_STREQ(Vendrak_GetMailRecipients(), "a@example.invalid;b@example.invalid");
}

}  // namespace
