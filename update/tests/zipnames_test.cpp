// Name rules of the zip manager: lookups, wildcards, names that may become
// paths, and entry times.

#include <gtest/gtest.h>

#include "update/zipman/dostime.h"
#include "update/zipman/stringlist.h"
#include "update/zipman/zipnames.h"

namespace {

// Both separators are accepted, case is folded and repeated or trailing separators drop out, yet a
// leading separator still tells /a from a, while the empty name and / match.
TEST(ZipNames, SpellingsOfOneNameAreEqualAndHashAlike) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"data/maps/x.bin", "DATA\\MAPS\\X.BIN", true},
      {"data/maps/x.bin", "data\\\\maps/x.bin/", true},
      {"DATA/Maps\\x.BIN", "data\\maps\\x.bin", true},
      {"a/b", "a/b//", true},
      {"", "/", true},
      {"a/b", "ab", false},
      {"a/b", "a/bc", false},
      {"abc", "ab", false},
      {"a/b", "a/c", false},
      {"/a", "a", false},
      {"//a\\b", "\\A/B/", true},
  };
  for (const Case& c : cases) {
    // Each pair is checked both ways; equal pairs must also hash alike.
    EXPECT_EQ(zipNamesEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(zipNamesEqual(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    if (c.equal) {
      EXPECT_EQ(zipNameHash(c.a), zipNameHash(c.b)) << c.a;
    }
  }
  // The hash is the standard CRC-32 of the folded name without separators.
  EXPECT_EQ(zipNameHash("123456789"), 0xCBF43926u);
  // Equal hashes do not mean equal names: a/b and ab differ yet hash alike.
  EXPECT_EQ(zipNameHash("A/B"), zipNameHash("ab"));
}

// A star takes any run, even an empty one, and a question mark exactly one character; *.*
// therefore needs a dot, which README lacks.
TEST(ZipNames, WildcardsMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"readme.txt", "*.*", true},
      {"README", "*.*", false},
      {"a.b.c", "*.c", true},
      {"File.TXT", "file.txt", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"", "", true},
      {"x", "", false},
      {"abc", "*", true},
      {"abcd", "a*d", true},
      {"abcd", "a*c", false},
      {".profile", "*.*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcardMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(ZipNames, OnlyNamesThatStayBelowTheFolderAreSafe) {
  // Rejected: parent steps, absolute and drive-letter paths, . parts, control characters such as
  // tab, feed and 0x7F, and the empty name.
  const char* unsafe[] = {"../evil.txt", "a/../../x", "/abs/x", "C:\\x", "a\\..\\..\\x",
                          "c:x",         "./a.txt",   "a/./b",  "..",    "a/..",
                          "\\x",         "a\tb.txt",  "a\nb",   "",      "x\x7f"};
  for (const char* name : unsafe) EXPECT_FALSE(isSafeEntryName(name)) << name;
  // Dots are refused only as whole . or .. parts; a trailing slash and a space are allowed.
  const char* safe[] = {"a.txt", "a/b/c/f.txt", "dir/", "..a/b", "a../b", "a/...", "x y.txt"};
  for (const char* name : safe) EXPECT_TRUE(isSafeEntryName(name)) << name;
  // A NUL inside the three given bytes is refused too.
  EXPECT_FALSE(isSafeEntryName(std::string_view("a\0b", 3)));
}

TEST(ZipNames, ArchiveTitleDropsFolderAndExtension) {
  // The title drops the folder, after either separator, and only the last extension.
  EXPECT_EQ(zipArchiveTitle("C:\\games\\pack.mmz"), "pack");
  EXPECT_EQ(zipArchiveTitle("dir/a.b.zip"), "a.b");
  EXPECT_EQ(zipArchiveTitle("plain"), "plain");
}

TEST(DosTime, ConvertsWithoutTimeZone) {
  // Packs a date as DOS does: years since 1980 from bit 9, month from bit 5, day below; time holds
  // the hour from bit 11, minute from bit 5 and seconds halved.
  auto date = [](int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  };
  auto time = [](int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  };
  // 315532800 is the first DOS day in Unix seconds.
  EXPECT_EQ(dosTimeToSeconds(date(1980, 1, 1), 0), 315532800);
  EXPECT_EQ(dosTimeToSeconds(date(2000, 3, 1), 0), 951868800);
  // 59 seconds store as 29 halves, so 23:59:58 is 86398 seconds, two short of the next day.
  EXPECT_EQ(dosTimeToSeconds(date(2000, 2, 29), time(23, 59, 59)), 951868800 - 2);
  EXPECT_EQ(dosTimeToSeconds(date(2024, 12, 31), time(12, 30, 10)), 1735648210);
  // Beyond 2038 the result needs more than 32 bits.
  EXPECT_EQ(dosTimeToSeconds(date(2099, 12, 31), 0), 4102358400);
  // A damaged month counts no days before it and does not read outside the table.
  EXPECT_EQ(dosTimeToSeconds(date(1990, 0, 1), 0), dosTimeToSeconds(date(1990, 1, 1), 0));
  EXPECT_EQ(dosTimeToSeconds(date(1990, 15, 1), 0), dosTimeToSeconds(date(1990, 1, 1), 0));
}

// addUnlessPresent ignores case and returns false for a name already held; a plain add does not
// check.
TEST(StringList, AddUnlessPresentIgnoresCase) {
  StringList list;
  EXPECT_TRUE(list.addUnlessPresent("Maps"));
  EXPECT_FALSE(list.addUnlessPresent("MAPS"));
  list.add("maps");  // a plain add keeps duplicates
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(list.at(0), "Maps");
  list.clear();
  EXPECT_EQ(list.count(), 0u);
  EXPECT_TRUE(list.addUnlessPresent("maps"));
}

}  // namespace
