/*
 * Tests RefString, a string whose copies share one counted block and whose changes first copy the
 * block when it is shared. countOf reads the count straight from the block. That lets the tests
 * check sharing, release on destruction, and the single empty string whose count never moves.
 */
#include "gamefs/refstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The reference count is the 32-bit word just before the characters.
int32_t countOf(const RefString& s) {
  int32_t count;
  std::memcpy(&count, s.c_str() - sizeof(int32_t), sizeof count);
  return count;
}

}  // namespace

TEST(RefString, EveryEmptyFormSharesTheOneEmptyString) {
  const RefString empty;
  const RefString fromNull(static_cast<const char*>(nullptr));
  const RefString fromEmpty("");
  // Null characters with a length of 5 are taken as empty rather than read.
  const RefString fromNullChars(nullptr, 5);
  const RefString abc("abc");
  const char* shared = empty.c_str();
  EXPECT_EQ(fromNull.c_str(), shared);
  EXPECT_EQ(fromEmpty.c_str(), shared);
  EXPECT_EQ(fromNullChars.c_str(), shared);
  // Mid takes a start and an end index. Mid(2,2) and Mid(2,1) are empty, and Mid(7,9) starts past
  // the end; each gives the shared empty string.
  EXPECT_EQ(abc.Mid(2, 2).c_str(), shared);
  EXPECT_EQ(abc.Mid(2, 1).c_str(), shared);
  EXPECT_EQ(abc.Mid(7, 9).c_str(), shared);
  EXPECT_STREQ(shared, "");
  // Its count is never changed, whatever uses it.
  const int32_t before = countOf(empty);
  {
    RefString a, b(a), c;
    c = b;
  }
  EXPECT_EQ(countOf(empty), before);
}

TEST(RefString, MidClampsItsRange) {
  const RefString abc("abc");
  // Out-of-range indices are clamped to the string, so Mid(-5,1000) gives all of "abc". Mid(1,2)
  // gives the characters from index 1 up to index 2, which is "b".
  EXPECT_STREQ(abc.Mid(-5, 1000), "abc");
  EXPECT_STREQ(abc.Mid(1, 2), "b");
  EXPECT_STREQ(abc.Mid(0, 2), "ab");
}

TEST(RefString, CopiesShareOneBlockAndCountIt) {
  RefString a("shared");
  EXPECT_EQ(countOf(a), 1);
  {
    RefString b(a);
    RefString c;
    c = a;
    EXPECT_EQ(b.c_str(), a.c_str());
    EXPECT_EQ(c.c_str(), a.c_str());
    // a, b and c share one block, so its count is 3; leaving the scope brings it back to 1.
    EXPECT_EQ(countOf(a), 3);
  }
  EXPECT_EQ(countOf(a), 1);
}

TEST(RefString, SelfAssignmentKeepsTextAndCount) {
  RefString a("self");
  RefString& alias = a;
  a = alias;
  EXPECT_STREQ(a, "self");
  EXPECT_EQ(countOf(a), 1);
  // The source text lies in a's own block, so assignment has to read it before releasing that
  // block.
  a = a.c_str();  // a text from inside its own block
  EXPECT_STREQ(a, "self");
}

TEST(RefString, MakeUpperOnASharedBlockChangesOnlyThatString) {
  RefString a("Mixed Case");
  RefString copy(a);
  // a's block is shared with copy, so MakeUpper gives a a new block and leaves copy's text and
  // count alone.
  a.MakeUpper();
  EXPECT_STREQ(a, "MIXED CASE");
  EXPECT_STREQ(copy, "Mixed Case");
  EXPECT_EQ(countOf(a), 1);
  EXPECT_EQ(countOf(copy), 1);
  copy.MakeLower();
  EXPECT_STREQ(copy, "mixed case");
  const char* before = copy.c_str();
  copy.MakeUpper();  // private block: changed in place
  EXPECT_EQ(copy.c_str(), before);
}

TEST(RefString, AppendMakesANewBlockUnlessTheOtherIsEmpty) {
  RefString a("abc");
  RefString keep(a);
  const char* before = a.c_str();
  // Appending an empty string keeps the block, which is still shared with keep.
  a.Append(RefString(""));
  EXPECT_EQ(a.c_str(), before);
  EXPECT_EQ(countOf(a), 2);

  // A real append builds a new block and drops a's share of the old one, leaving keep as its sole
  // owner.
  a.Append(RefString("def"));
  EXPECT_STREQ(a, "abcdef");
  EXPECT_NE(a.c_str(), before);
  EXPECT_EQ(countOf(a), 1);
  EXPECT_STREQ(keep, "abc");
  EXPECT_EQ(countOf(keep), 1);

  RefString empty;
  empty.Append(RefString("x"));
  EXPECT_STREQ(empty, "x");
}

TEST(RefString, CharactersAndLengthStopAtANul) {
  const char text[] = {'a', 'b', '\0', 'd', 'e'};
  // Given length 5, the text stops at the embedded NUL. The bytes after it are zero, not the d and
  // e from the source.
  const RefString s(text, 5);
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(std::memcmp(s.c_str(), "ab\0\0\0", 6), 0);
  EXPECT_STREQ(RefString("abcdef", 3), "abc");
}
