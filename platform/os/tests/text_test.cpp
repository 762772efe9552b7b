#include "platform/os/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string_view>

namespace os {
namespace {

TEST(Text, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(toLowerAscii("AbC-Z\xC4\xD6"), "abc-z\xC4\xD6");  // Latin-1 letters untouched
  EXPECT_EQ(toUpperAscii("abc\xE4"), "ABC\xE4");
  EXPECT_TRUE(equalNoCase("ZMAP\\Test.TNT", "zmap\\test.tnt"));
  EXPECT_FALSE(equalNoCase("\xC4", "\xE4"));
  EXPECT_FALSE(equalNoCase("abc", "abcd"));
}

TEST(Text, CompareOrdersLikeTheRuntime) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"abc", "abd", -1},
      {"B", "a", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"_", "A", -1},
      {"[", "A", -1},    // folded to lower case, as the
                         // runtime does
      {"\x80", "z", 1},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    int r = compareNoCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(compareNoCaseN("ABCdef", "abcXYZ", 3), 0);
  EXPECT_NE(compareNoCaseN("ABCdef", "abcXYZ", 4), 0);
  EXPECT_TRUE(equalNoCaseN("Map.ZMP", "map.zmpx", 7));
  EXPECT_TRUE(equalNoCaseN("ab", "AB", 100));
  EXPECT_TRUE(startsWithNoCase(".ZMPX", ".zmp"));
  EXPECT_TRUE(endsWithNoCase("file.QVA", ".qva"));
  EXPECT_FALSE(endsWithNoCase("qva", ".qva"));
}

// The edges of each byte range, where a validator goes wrong by one.
TEST(Text, Utf8IsWellFormedUtf8Only) {
  struct Case {
    std::string_view bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC2\x80", true},           // U+0080
      {"\xDF\xBF", true},           // U+07FF
      {"\xE0\xA0\x80", true},       // U+0800
      {"\xED\x9F\xBF", true},       // U+D7FF
      {"\xEF\xBF\xBF", true},       // U+FFFF
      {"\xF0\x90\x80\x80", true},   // U+10000
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC1\xBF", false},          // overlong U+007F
      {"\xE0\x9F\xBF", false},      // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},  // no such lead byte
      {"\x80", false},              // a continuation alone
      {"\xE6\x97", false},          // a character cut short
      {"\xE6\x97x", false},         // one broken off
      {"D\xE9"
       "fense",
       false},  // Latin-1
  };
  for (const Case& c : cases) EXPECT_EQ(isUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

TEST(Text, StrictIntegerParsing) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"+7", 7},
      {"0x1F", 31},
      {"0XfF", 255},
      {"-0x10", -16},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12a", std::nullopt},
      {"--1", std::nullopt},
      {"0x-1", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(parseUInt("18446744073709551615"), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(parseUInt("-1"), std::nullopt);
  EXPECT_EQ(parseUInt("+1"), std::nullopt);
}

TEST(Text, LenientLeadingParsing) {
  struct Case {
    const char* text;
    bool hex;
    int64_t value;
    size_t used;
  };
  const Case cases[] = {
      {"  12abc", false, 12, 4},
      {"-5;", false, -5, 2},
      {"abc", false, 0, 0},
      {"", false, 0, 0},
      {"0x10", false, 0, 1},  // decimal only: stops at 'x'
      {"0x10", true, 16, 4},
      {"0xg", true, 0, 1},  // "0x" without digits is the number 0
      {"99999999999999999999", false, std::numeric_limits<int64_t>::max(), 20},
      {"-99999999999999999999", false, std::numeric_limits<int64_t>::min(), 21},
  };
  for (const Case& c : cases) {
    size_t used = 99;
    EXPECT_EQ(leadingInt(c.text, c.hex, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(Text, DoublesIgnoreTheProcessLocale) {
  // A locale with a decimal comma, when the machine has one, must not change the
  // result; without one the test still checks the C-locale parse.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  EXPECT_EQ(parseDouble("1.5"), 1.5);
  EXPECT_EQ(parseDouble("-2e3"), -2000.0);
  EXPECT_EQ(parseDouble("1,5"), std::nullopt);
  EXPECT_EQ(parseDouble(""), std::nullopt);
  EXPECT_EQ(parseDouble(" 1"), std::nullopt);
  EXPECT_EQ(parseDouble("1.5x"), std::nullopt);
  size_t used = 0;
  EXPECT_EQ(leadingDouble(" 3.25;rest", &used), 3.25);
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(leadingDouble("x", &used), 0.0);
  EXPECT_EQ(used, 0u);
  EXPECT_TRUE(std::isinf(leadingDouble("1e999")));
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace os
