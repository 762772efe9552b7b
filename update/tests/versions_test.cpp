/*
 * Checks compareVersions on pairs in both orders: numeric parts compare by value and a letter
 * suffix sorts after the bare number and by its letters, while trailing zero parts, leading zeros,
 * letter case or a missing version compare equal.
 */
#include <gtest/gtest.h>

#include "update/model/nyraversions.h"

namespace {

struct VersionCase {
  const char* older;
  const char* newer;
};

TEST(Versions, OrderAsPeopleNumberThem) {
  const VersionCase cases[] = {
      {"1.0", "1.1"},   {"1.9", "1.10"}, {"1.1", "2"},     {"0.9.9", "1.0"}, {"1.0", "1.0.1"},
      {"1.1a", "1.1b"}, {"1.1", "1.1a"}, {"01.2", "1.10"}, {"2.0", "10.0"},  {"1.0beta", "1.0rc"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
    // Each pair is tried both ways, so a result that ignores its arguments fails one of the two
    // checks.
    EXPECT_LT(compareVersions(c.older, c.newer), 0);
    EXPECT_GT(compareVersions(c.newer, c.older), 0);
  }
}

TEST(Versions, SameVersionsAndMissingOnesCompareEqual) {
  EXPECT_EQ(compareVersions("1.1", "1.1.0"), 0);
  EXPECT_EQ(compareVersions("1.01", "1.1"), 0);
  EXPECT_EQ(compareVersions("1.1B", "1.1b"), 0);
  EXPECT_EQ(compareVersions("", "1.0"), 0) << "no version: nothing to compare";
  EXPECT_EQ(compareVersions("1.0", ""), 0);
}

}  // namespace
