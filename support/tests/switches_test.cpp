/*
 * Tests the command-line switch search: findSwitchIn finds a switch in a given line,
 * parseSwitchValue reads the number behind it, and the exported Vendrak_ functions apply both to
 * the library's switch list and to the process's own command line. Each table row runs under
 * SCOPED_TRACE, so a failing row names its line and switch.
 */
#include "support/switches.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Matching ignores case and what comes before the switch ("x-memfussy" matches), but the switch
// must be followed by the end, a blank, a tab or '='. So "-memfussyx" and "-debughelperold" are
// rejected, yet a later exact occurrence on the same line is still found. An empty line or an
// empty switch never matches.
TEST(SwitchSearch, MatchesAnywhereInAnyCaseBeforeEndBlankOrEquals) {
  struct Case {
    const char* line;
    const char* switchText;
    bool found;
  };
  const Case cases[] = {
      {"prog -memfussy", "-memfussy", true},
      {"prog -MemFussy -x", "-memfussy", true},
      {"prog -memfussy\tx", "-memfussy", true},
      {"prog -memset=5", "-memset", true},
      {"prog -memfussyx", "-memfussy", false},
      {"prog x-memfussy", "-memfussy", true},
      {"prog -debughelperold", "-debughelper", false},
      {"prog -debughelperold -debughelper", "-debughelper", true},
      {"prog -memfussyx -memfussy", "-memfussy", true},
      {"prog", "-memfussy", false},
      {"", "-memfussy", false},
      {"prog -memfussy", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.switchText);
    EXPECT_EQ(vendrak::findSwitchIn(c.line, c.switchText) != std::string_view::npos, c.found);
  }
  // The result is the index just behind the switch. In "a -memset=7" the switch spans 2 to 8, so 9
  // is the '=' that parseSwitchValue starts from.
  EXPECT_EQ(vendrak::findSwitchIn("a -memset=7", "-memset"), 9u)
      << "the position behind the switch";
}

// Any mix of blanks, tabs and '=' is skipped, "0x" or "0X" selects hex, and a leading '-' negates.
// Reading stops at the first non-digit, so "=12 -x" gives 12. Text with no digits ("=", "=abc",
// "=0x") returns the default passed, -1 here. 0xDEADBEEF does not fit in int32 and is expected as
// its wrapped static_cast value.
TEST(SwitchSearch, ValuesAreDecimalOrHexAfterBlanksAndEquals) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {"=0x3", 3}, {"=0X1f", 31},  {"= \t=42", 42},
      {" 5", 5},   {"=-7", -7},    {"=", -1},
      {"", -1},    {"=abc", -1},   {"=0xDEADBEEF", static_cast<int32_t>(0xDEADBEEF)},
      {"=0x", -1}, {"=12 -x", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vendrak::parseSwitchValue(c.text, -1), c.expected);
  }
}

// An argument counts when it starts with a listed switch in any case, so trailing text or "=value"
// is allowed. A missing leading '-' or a null argument is not. Indices 0 and 20 fix the table
// order.
TEST(SwitchSearch, LibrarySwitchesArePrefixesInAnyCase) {
  EXPECT_TRUE(Vendrak_IsLibrarySwitch("-ASSERTMETHOD=3"));
  EXPECT_TRUE(Vendrak_IsLibrarySwitch("-memsetting"));
  EXPECT_FALSE(Vendrak_IsLibrarySwitch("memset"));
  EXPECT_FALSE(Vendrak_IsLibrarySwitch(nullptr));
  EXPECT_STREQ(Vendrak_LibrarySwitches[0], "-memfussy");
  EXPECT_STREQ(Vendrak_LibrarySwitches[20], "-assertmethod");
}

// The test binary gets no library switches, so lookups return null and the flag and value getters
// return the defaults they are given (true and 9).
TEST(SwitchSearch, ProcessCommandLineIsTheArgumentsJoinedByBlanks) {
  // The test binary runs without library switches.
  EXPECT_NE(vendrak::rawCommandLine().find("support_tests"), std::string_view::npos);
  EXPECT_EQ(Vendrak_FindSwitch("-memfussy"), nullptr);
  EXPECT_EQ(Vendrak_FindSwitch(nullptr), nullptr);
  EXPECT_TRUE(Vendrak_GetSwitchFlag("x", 0, true, "-memfussy", nullptr));
  EXPECT_EQ(Vendrak_GetSwitchValue("x", 0, 9, "-assertmethod"), 9);
}

}  // namespace
