/*
 * Tests the directory search. matchWildcard applies Windows wildcard rules without regard to case.
 * FileFinder lists a folder for a Windows-style pattern, through findFirst and then findNext until
 * it reports no more, and hands out records with name, attributes, size and write time. The tests
 * cover the odd cases of the rules, long patterns that must not backtrack exponentially, patterns
 * that find nothing and the handling of symbolic links.
 */
#include "platform/os/find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/tempfolder.h"

namespace os {
namespace {

using testsupport::TempFolder;

TEST(MatchWildcard, WindowsRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // '*' matches any run, including an empty one, and '?' matches exactly one character. A trailing
  // ".*" or "." has the special meaning noted beside it, and brackets are ordinary characters.
  const Case cases[] = {
      {"*", "anything.txt", true},
      {"*", ".", true},
      {"*.*", "noext", true},  // "*.*" is everything
      {"*.*", "a.b.c", true},
      {"*.qva", "TOTALA1.QVA", true},
      {"*.qva", "totala1.qvax", false},
      {"*.qva", "qva", false},
      {"*.", "noext", true},  // names without a dot
      {"*.", "with.ext", false},
      {"abc.*", "ABC", true},  // ".*" may match nothing
      {"abc.*", "abc.def", true},
      {"abc.*", "abcd", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "AXC", true},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "a-b-b-d", false},
      {"**", "x", true},
      {"*?*", "", false},
      {"*?*", "q", true},
      {"", "", false},  // an empty pattern matches nothing
      {"", "a", false},
      {"[ab]", "[ab]", true},  // no character classes
      {"[ab]", "a", false},
      {"exact.tnt", "EXACT.TNT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchWildcard(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(MatchWildcard, OddLongPatternsStayFast) {
  // Each '*' may take any run, so naive backtracking would need 2^40 steps here.
  std::string pattern;
  // Forty copies of "*a" and then "*b". Two hundred 'a's with no 'b' must fail quickly, and adding
  // a 'b' must match.
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "*b";
  EXPECT_FALSE(matchWildcard(pattern, std::string(200, 'a')));
  EXPECT_TRUE(matchWildcard(pattern, std::string(200, 'a') + "b"));
}

// Gathers every record the finder hands out, from findFirst through each findNext until one
// reports no more.
std::vector<FindRecord> listAll(const std::string& pattern) {
  std::vector<FindRecord> out;
  FileFinder finder;
  FindRecord record;
  for (bool more = finder.findFirst(pattern, record); more; more = finder.findNext(record))
    out.push_back(record);
  return out;
}

std::vector<std::string> names(const std::vector<FindRecord>& records) {
  std::vector<std::string> out;
  for (const FindRecord& r : records) out.push_back(r.name);
  return out;
}

// Records come out with "." and ".." first, then "A.QVA" and "Sub" before "b.qva", which is the
// order of byte values with capitals first.
TEST(FileFinder, ListsSortedWithDotsAndAttributes) {
  TempFolder tmp;
  tmp.write("Data/b.qva", "12345");
  tmp.write("Data/A.QVA");
  tmp.write("Data/c.txt");
  tmp.write("Data/Sub/inner");
  std::string locked = tmp.write("Data/locked.qva", "");
  // Removing every write bit must show up as the read-only attribute.
  chmod(locked.c_str(), 0444);
  const std::string data = "C:" + tmp.path() + "data\\";  // folder found without regard to case

  std::vector<FindRecord> all = listAll(data + "*.*");
  EXPECT_EQ(names(all),
            (std::vector<std::string>{".", "..", "A.QVA", "Sub", "b.qva", "c.txt", "locked.qva"}));
  EXPECT_EQ(names(listAll(data + "*.QVA")),
            (std::vector<std::string>{"A.QVA", "b.qva", "locked.qva"}));
  // A pattern with no wildcard finds the one matching entry without regard to case, and keeps the
  // entry's real spelling.
  EXPECT_EQ(names(listAll(data + "sub")), (std::vector<std::string>{"Sub"}));

  for (const FindRecord& r : all) {
    if (r.name == "Sub" || r.name == "." || r.name == "..") {
      EXPECT_EQ(r.attributes, kAttributeFolder) << r.name;
    } else if (r.name == "locked.qva") {
      EXPECT_EQ(r.attributes, kAttributeFile | kAttributeReadOnly);
    } else {
      EXPECT_EQ(r.attributes, kAttributeFile) << r.name;
    }
    if (r.name == "b.qva") {
      EXPECT_EQ(r.size, 5u);
    }
    EXPECT_GT(r.writeTime, 1000000000);  // seconds since 1970, not some other unit
  }
}

// Each pattern yields nothing: a mask that no file matches, a missing folder, the bare folder path
// ending in a separator, another drive letter and an empty string. After a failed findFirst,
// findNext must also return false.
TEST(FileFinder, NothingToHandOut) {
  TempFolder tmp;
  tmp.write("a.txt");
  const std::string base = "C:" + tmp.path();
  for (const std::string& pattern :
       {base + "*.qva", base + "missing\\*", base, std::string("Q:\\*"), std::string()}) {
    FileFinder finder;
    FindRecord record;
    EXPECT_FALSE(finder.findFirst(pattern, record)) << pattern;
    EXPECT_FALSE(finder.findNext(record));
  }
}

// Links to folders are left out, including the loop back to tree, and so is the dangling link. A
// link to a file is listed as a plain file.
TEST(FileFinder, NeverListsSymlinkedFolders) {
  TempFolder tmp;
  tmp.write("tree/real/file.txt");
  tmp.write("target.txt");
  ASSERT_EQ(symlink((tmp.path() + "tree").c_str(), (tmp.path() + "tree/real/loop").c_str()), 0);
  ASSERT_EQ(
      symlink((tmp.path() + "target.txt").c_str(), (tmp.path() + "tree/real/link.txt").c_str()), 0);
  ASSERT_EQ(symlink((tmp.path() + "gone").c_str(), (tmp.path() + "tree/real/dangling").c_str()), 0);
  std::vector<FindRecord> records = listAll("C:" + tmp.path() + "tree\\real\\*");
  EXPECT_EQ(names(records), (std::vector<std::string>{".", "..", "file.txt", "link.txt"}));
  // records[3] is link.txt, which is reported as a file rather than as a link.
  EXPECT_EQ(records[3].attributes, kAttributeFile);
}

}  // namespace
}  // namespace os
