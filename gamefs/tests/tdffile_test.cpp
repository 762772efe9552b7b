/*
 * Exercises the TDF parser and its node accessors: selecting sections, reading keys and values
 * around comments, key order, the typed getters, independence from the process locale, deep
 * nesting, fatal and non-fatal parse errors, and loading through the game file system. Most tests
 * parse a literal through the local helper and then inspect the root or its children. Parsing
 * again into the same TdfFile replaces the earlier document, which the key-order test relies on.
 * Fatal cases run as death tests with a started game app, because a parse error there ends the
 * process with exit code 1.
 */
#include "gamefs/tdffile.h"
#include "engine/gameapp.h"
#include "gamefs/qovafilesystem.h"
#include "testsupport/gamefsfiles.h"
#include "testsupport/locale.h"
#include "testsupport/scratchapp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

using namespace gamefstest;

namespace {

void parse(TdfFile& file, const std::string& text) {
  // The length comes from the std::string, so text made from a C string ends at its first zero
  // byte, as in the last field case.
  file.Parse(text.c_str(), int64_t(text.size()), "test.tdf");
  ASSERT_NE(file.GetRoot(), nullptr);
}

}  // namespace

// Names match without regard to case. A selection searches inside the current section, and a
// failed one leaves no current section, so the next search starts from the root.
TEST(TdfFile, SelectionsNestAndAFailedOneStartsAgainAtTheRoot) {
  TdfFile file;
  parse(file, "[A]{x=1;}\n[B]{y=2;}");
  EXPECT_EQ(file.GetRoot()->GetChildCount(), 2);
  ASSERT_TRUE(file.SelectSection("a"));
  EXPECT_STREQ(file.GetCurrentSection()->GetValue("X"), "1");
  // B is a sibling of A, not its child, so it is not found from inside A.
  EXPECT_FALSE(file.SelectSection("B"));
  EXPECT_EQ(file.GetCurrentSection(), nullptr);
  ASSERT_TRUE(file.SelectSection("B"));
  EXPECT_EQ(file.GetCurrentSection()->GetInt("y", 0), 2);
  file.ResetSection();
  // With two sections, index 1 is the last valid one and 5 is refused.
  EXPECT_TRUE(file.SelectSectionByIndex(1));
  EXPECT_FALSE(file.SelectSectionByIndex(5));
}

// One document, a key to look up at its root, and the value expected there.
struct FieldCase {
  const char* text;
  const char* key;
  const char* value;  // null: absent
};

// Failures are labelled by key, because the texts hold newlines and tabs.
void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << "key '" << c.key << "'";
}

class TdfFieldCases : public testing::TestWithParam<FieldCase> {};

TEST_P(TdfFieldCases, ReadAsTheFormatSays) {
  TdfFile file;
  parse(file, GetParam().text);
  const char* value = file.GetRoot()->GetValue(GetParam().key);
  if (!GetParam().value)
    EXPECT_EQ(value, nullptr);
  else
    EXPECT_STREQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    TdfFile, TdfFieldCases,
    testing::Values(FieldCase{"  name  =  two words \t;", "name", "two words"},
                    FieldCase{"a=1; a=3;", "a", "3"}, FieldCase{"a=1; A=2; a=3;", "A", "3"},
                    FieldCase{"v = [x] {y} \n z;", "v", "[x] {y} \n z"},
                    FieldCase{"= empty key;", "", "empty key"},
                    FieldCase{"v=abc // ; gone\n def;", "v", "abc          \n def"},
                    FieldCase{"v=a/*;*/b;", "v", "a     b"}, FieldCase{"x=1; } y=2;", "y", nullptr},
                    FieldCase{"x=1; /* never closed ; y=2;", "y", nullptr},
                    FieldCase{"v=a/b*c;", "v", "a/b*c"},
                    FieldCase{"v=a/*/;*/b;", "v", "a      b"},  // "/*/" does not close itself
                    FieldCase{"v=1;//", "v", "1"}, FieldCase{"x=1;\0y=2;", "y", nullptr}));

TEST(TdfFile, KeysDifferingInCaseStayLatestFirst) {
  TdfFile file;
  parse(file, "a=1; A=2; a=3;");
  const TdfNode* root = file.GetRoot();
  // Three entries remain because a new field replaces only an entry with exactly the same case.
  // Lookup ignores case and finds the latest, "3".
  ASSERT_EQ(root->GetValueCount(), 3);
  EXPECT_STREQ(root->GetKey(0), "a");
  EXPECT_STREQ(root->GetValue("a"), "3");
  EXPECT_STREQ(root->GetKey(1), "A");
  EXPECT_STREQ(root->GetKey(2), "a");
  EXPECT_EQ(root->GetKey(3), nullptr);
  // A repeat replaces only the first of its equals, which is the latest.
  parse(file, "a=1; A=2; A=3;");
  // A=3 replaced A=2, so only two entries are left.
  ASSERT_EQ(file.GetRoot()->GetValueCount(), 2);
  EXPECT_STREQ(file.GetRoot()->GetKey(0), "A");
  EXPECT_STREQ(file.GetRoot()->GetValue("a"), "3");
  EXPECT_STREQ(file.GetRoot()->GetKey(1), "a");
  // The underscore sorts before the letters.
  parse(file, "b=1; _=2;");
  EXPECT_STREQ(file.GetRoot()->GetKey(0), "_");
}

// Keys start at 1000000 so all have the same width, which makes their text order match their
// numeric order. Entries written in descending order must still come out ascending.
TEST(TdfFile, LargeSectionInReverseOrderSorts) {
  constexpr int kFields = 200000;
  std::string text = "[big]{";
  for (int i = kFields - 1; i >= 0; --i)
    text += "k" + std::to_string(1000000 + i) + "=" + std::to_string(i) + ";";
  text += "}";
  TdfFile file;
  parse(file, text);
  const TdfNode* big = file.GetRoot()->GetChild(0);
  ASSERT_EQ(big->GetValueCount(), kFields);
  EXPECT_STREQ(big->GetKey(0), "k1000000");
  EXPECT_STREQ(big->GetKey(kFields - 1), "k1199999");
  // The lookup is upper case and still finds "k1123456".
  EXPECT_EQ(big->GetInt("K1123456", -1), 123456);
}

// Traced results: colors read three space-separated numbers, keeping the low byte of each. So 300
// gives 44, -1 gives 255, and a comma stops after the first number. Fixed values scale by 65536
// and saturate: 1.5 gives 98304. "yes" reads false, "1" reads true and "2" gives back the default.
// Integers read leading digits and clamp to 32 bits. GetString returns 1 when the key is found and
// 0 when the default is used. It writes at most size bytes including the terminator, and nothing
// when size is zero or below.
TEST(TdfFile, TypedGetters) {
  TdfFile file;
  parse(file,
        "c1=255 128 0; c2=255,128,0; c3=300 -1 0; c4=99999999999 0 0; f1=1.5; f2=-0.00001; f3=1e30;"
        "b1=yes; b2=2; b3=1; i1=12abc; i2=99999999999; i3=-99999999999; d=2.5e1x; s=abcdef;");
  const TdfNode& n = *file.GetRoot();
  const auto color = [&](const char* key) {
    const TdfColor c = n.GetColor(key, nullptr);
    return std::vector<int>{c.red, c.green, c.blue, c.unused};
  };
  EXPECT_EQ(color("c1"), (std::vector<int>{255, 128, 0, 0}));
  EXPECT_EQ(color("c2"), (std::vector<int>{255, 0, 0, 0}));
  EXPECT_EQ(color("c3"), (std::vector<int>{44, 255, 0, 0}));
  EXPECT_EQ(color("c4"),
            (std::vector<int>{255, 0, 0, 0}));  // clamped to 32 bits, then the low byte
  const TdfColor fallback{1, 2, 3, 4};
  EXPECT_EQ(n.GetColor("none", &fallback).unused, 4);
  EXPECT_EQ(color("none"), (std::vector<int>{0, 0, 0, 0}));

  EXPECT_EQ(n.GetFixed("f1", 0), 98304);
  EXPECT_EQ(n.GetFixed("f2", 0), 0);
  EXPECT_EQ(n.GetFixed("f3", 0), INT32_MAX);
  EXPECT_EQ(n.GetFixed("none", 77), 77);

  EXPECT_FALSE(n.GetBool("b1", true));
  EXPECT_TRUE(n.GetBool("b2", true));
  EXPECT_FALSE(n.GetBool("b2", false));
  EXPECT_TRUE(n.GetBool("b3", false));

  EXPECT_EQ(n.GetInt("i1", 0), 12);
  EXPECT_EQ(n.GetInt("i2", 0), INT32_MAX);
  EXPECT_EQ(n.GetInt("i3", 0), INT32_MIN);
  EXPECT_EQ(n.GetInt("none", -5), -5);
  EXPECT_DOUBLE_EQ(n.GetDouble("d", 0), 25.0);

  // Filling with 'X' shows which bytes GetString writes.
  char buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(n.GetString(buffer, "s", 4, nullptr), 1);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(n.GetString(buffer, "none", 3, "default"), 0);
  EXPECT_STREQ(buffer, "de");
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(n.GetString(buffer, "s", 0, nullptr), 1);
  EXPECT_EQ(n.GetString(buffer, "s", -3, nullptr), 1);
  EXPECT_EQ(buffer[0], 'X');
}

// Numbers in TDF text always use the decimal point, whatever locale the program
// runs in.
TEST(TdfFile, NumbersIgnoreTheProcessLocale) {
  const testsupport::ScopedLocale german("de_DE", "ISO-8859-1");
  if (!german.active()) GTEST_SKIP() << "no comma-decimal locale could be made";
  // Confirms strtod now takes a comma, so the checks below really run under a comma-decimal
  // locale.
  ASSERT_EQ(std::strtod("2,5", nullptr), 2.5);  // the locale is really in force

  TdfFile file;
  parse(file, "d=2.5; f=1.5; c=2,5;");
  const TdfNode& n = *file.GetRoot();
  EXPECT_DOUBLE_EQ(n.GetDouble("d", 0), 2.5);
  EXPECT_EQ(n.GetFixed("f", 0), 98304);
  // The comma ends the number, so "2,5" reads as 2.
  EXPECT_DOUBLE_EQ(n.GetDouble("c", 0), 2.0);
}

// Spaces inside the brackets are trimmed from node names. GetName zero-fills the rest of the
// buffer, and leaves out the terminator when the name fills it. FindChild returns the first child
// whose name matches without regard to case.
TEST(TdfFile, NodeNamesAndChildren) {
  TdfFile file;
  parse(file, "[ Unit Info ] { [Weapon]{} [weapon]{ range = 4; } }");
  const TdfNode* unit = file.GetRoot()->GetChild(0);
  ASSERT_NE(unit, nullptr);
  char name[16];
  std::memset(name, 'X', sizeof name);
  unit->GetName(name, 15);
  EXPECT_STREQ(name, "Unit Info");
  EXPECT_EQ(name[14], '\0');  // zero-filled
  char shortName[4] = {'X', 'X', 'X', 'X'};
  unit->GetName(shortName, 4);
  EXPECT_EQ(std::string(shortName, 4), "Unit");  // not terminated
  EXPECT_EQ(unit->FindChild("WEAPON"), unit->GetChild(0));
  // Only two children exist, so index 2 and negative indices give null.
  EXPECT_EQ(unit->GetChild(2), nullptr);
  EXPECT_EQ(unit->GetChild(-1), nullptr);
}

TEST(TdfFile, AnyNestingDepthParsesAndFrees) {
  // The test requires that a chain 200000 sections deep is parsed, walked to its leaf and
  // destroyed when file leaves scope.
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "[s]{";
  text += "leaf=1;";
  text.append(size_t(kDepth), '}');
  TdfFile file;
  parse(file, text);
  const TdfNode* node = file.GetRoot();
  for (int i = 0; i < kDepth; ++i) node = node->GetChild(0);
  EXPECT_STREQ(node->GetValue("leaf"), "1");
}

struct FatalCase {
  const char* text;
  const char* message;
};

void PrintTo(const FatalCase& c, std::ostream* out) {
  *out << c.message;
}

class TdfFatalDeathTest : public testing::TestWithParam<FatalCase> {};

TEST_P(TdfFatalDeathTest, EndsTheProcessWithTheParseMessage) {
  // The framework is started inside the death-test statement, so the fatal report runs in the
  // child process. That child must exit with code 1 and print the message.
  EXPECT_EXIT(
      {
        testsupport::StartedGameApp started;
        TdfFile file;
        file.Parse(GetParam().text, int64_t(std::strlen(GetParam().text)), "units\\arm.tdf");
      },
      testing::ExitedWithCode(1), testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    TdfFile, TdfFatalDeathTest,
    testing::Values(
        FatalCase{"[unit]{ x=1; [inner]{ y=2; }",
                  "Parse error in .TDF File! End of file - nextblock not zero - name = 'unit' from "
                  "file units\\arm.tdf"},
        FatalCase{"[unit{ x=1; }", "Sub-record - closing ']' not found - name = 'root'"},
        FatalCase{"[unit] x=1; }", "Sub-record - opening '{' not found - name = 'root'"},
        FatalCase{"[unit]{ x 1; }", "Data field - '=' not found - name = 'unit'"},
        FatalCase{"[unit]{ x=1 }", "Data field - ';' not found - name = 'unit'"}));

TEST(TdfFile, TryParseReportsWithoutEndingTheProcess) {
  TdfFile file;
  parse(file, "keep=1;");
  std::string error;
  // TryParse reports the same message as the fatal path, but through the error string.
  EXPECT_FALSE(file.TryParse("[a]{", 4, "x.tdf", &error));
  EXPECT_EQ(
      error,
      "Parse error in .TDF File! End of file - nextblock not zero - name = 'a' from file x.tdf");
  // The earlier "keep=1;" document is dropped, not kept.
  EXPECT_EQ(file.GetRoot(), nullptr);  // no partial tree
}

TEST(TdfFile, LoadsThroughTheFileSystem) {
  TempFolder folder;
  testsupport::StartedGameApp started;
  writeBytes(folder / "side.tdf", bytesOf("[SIDE0]{name=Arm;}"));
  writeBytes(folder / "empty.tdf", {});
  TdfFile file;
  // The upper-case name opens the lower-case file.
  ASSERT_TRUE(file.Load((folder / "SIDE.TDF").c_str(), true));
  EXPECT_TRUE(file.SelectSection("side0"));
  EXPECT_FALSE(file.Load((folder / "missing.tdf").c_str(), true));
  // A missing file and an empty file both fail, and the document already loaded stays.
  EXPECT_FALSE(file.Load((folder / "empty.tdf").c_str(), true));
  ASSERT_NE(file.GetRoot(), nullptr);  // failed loads keep the document
  EXPECT_EQ(file.GetRoot()->GetChildCount(), 1);
}
