/*
 * Tests parseMetamap by handing it a RecordingActions that turns every callback into one
 * "name|arg|arg" string, then comparing either the whole recorded sequence or the message, line
 * and column the parser reported. A table of syntax cases checks for each input whether it is
 * accepted or where it stopped. One large metamap checks the order of actions for every statement
 * and keyword spelling. Smaller tests cover the end offset of the signature span, an action that
 * fails mid-parse, very long lists, and the capacity limits of NyraStringStack.
 */
#include "update/metamap/nyraparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/metamap/nyralexer.h"

namespace {

// Records every action as one line of text, so tests compare the whole
// sequence the parser drives.
class RecordingActions : public MetamapActions {
 public:
  // One entry per action, in the order the parser drove them, built by add; a failing action is
  // still recorded before it raises.
  std::vector<std::string> calls;
  std::string message;
  // These keep -1 and 0 unless report was called, so a test can tell an accepted parse from one
  // that reported.
  int line = -1, column = -1;
  size_t position = 0;
  // When set, the action of that name fails with this text.
  std::string failOn, failText;

  void setVersion(const char* t, const char* v) override { add("version", {t, v}); }
  void addMime(const char* i, const char* t) override { add("mime", {i, t}); }
  void addPlatform(const char* i, const char* t) override { add("platform", {i, t}); }
  void nyraSource(const char* p, const char* u) override { add("nyra", {p, u}); }
  void endNyra() override { add("endNyra", {}); }
  void startLocator(const char* n) override { add("locator", {n}); }
  void plainSource(const char* p, const char* u) override { add("source", {p, u}); }
  void indexedSource(const char* p, const char* u) override { add("indexed", {p, u}); }
  void peerSource(const char* p, bool g, const char* u) override {
    add("peer", {p, g ? "group" : "-", u});
  }
  void romSource(const char* p, const char* path) override { add("rom", {p, path}); }
  void endLocator() override { add("endLocator", {}); }
  void startPackage(const char* p, const char* n, const char* v) override {
    add("package", {p, n, v});
  }
  // The flag picks the recorded name, so "map locator l" records as mapLocator and a plain
  // "locator l" as pkgLocator.
  void packageLocator(const char* n, bool m) override { add(m ? "mapLocator" : "pkgLocator", {n}); }
  // A null domain is recorded as "(whole)"; in the coverage test the quoted 'whole@x' address
  // arrives whole, with no domain.
  void packageMailto(const char* l, const char* d) override {
    add("mailto", {l, d ? d : "(whole)"});
  }
  // The enum is recorded by its integer value, so the coverage test sees product through attention
  // as text0 through text7.
  void packageText(PackageText which, const char* t) override {
    add("text" + std::to_string(int(which)), {t});
  }
  void endPackage() override { add("endPackage", {}); }
  void startBundle(const char* p, const char* n, const char* v) override {
    add("bundle", {p, n, v});
  }
  void bundleMime(const char* i) override { add("bMime", {i}); }
  void bundleName(const char* f) override { add("bName", {f}); }
  void bundleMd5(const char* h) override { add("bMd5", {h}); }
  // Recorded in decimal, so the source text "+42" shows up as "bSize|42".
  void bundleSize(int64_t s) override { add("bSize", {std::to_string(s)}); }
  void bundleNoupdate() override { add("bNoupdate", {}); }
  // A null "from" version is recorded as "(none)"; a plain "bootstrap" arrives with group 0.
  void bundleKind(bool b, const char* f, int64_t g) override {
    add(b ? "bootstrap" : "autoextract", {f ? f : "(none)", std::to_string(g)});
  }
  void endBundle() override { add("endBundle", {}); }
  void startResource(const char* p, const char* n, const char* v) override {
    add("resource", {p, n, v});
  }
  void resourceSize(int64_t s) override { add("rSize", {std::to_string(s)}); }
  void resourceMd5(const char* h) override { add("rMd5", {h}); }
  void resourceBundle(const char* b) override { add("rBundle", {b}); }
  void resourceNoupdate() override { add("rNoupdate", {}); }
  void resourceReadonly(bool r) override { add("rReadonly", {r ? "1" : "0"}); }
  void resourceProcbin() override { add("rProcbin", {}); }
  void endResource() override { add("endResource", {}); }
  void startServers() override { add("servers", {}); }
  void serverEntry(const char* n, const char* a) override { add("server", {n, a}); }
  void endServers() override { add("endServers", {}); }
  // end is a byte offset into the parsed text, and the tests compare it with the offset of the
  // signature's opening brace.
  void signature(const char* p, const char* k, const char* h, size_t end) override {
    add("signature", {p, k, h, std::to_string(end)});
  }
  // Only the last report is kept, and nothing is appended to calls, so calls holds only the
  // actions that ran before the parse stopped.
  void report(const char* m, int l, int c, size_t p) override {
    message = m;
    line = l;
    column = c;
    position = p;
  }

 private:
  void add(const std::string& name, std::vector<std::string> args) {
    std::string call = name;
    for (const std::string& a : args) call += "|" + a;
    calls.push_back(call);
    if (name == failOn) raiseError(failText.c_str());
  }
};

const std::string kTag = "<?nyra version=\"1.0\"?>\n";

// line and column are checked only when message is non-empty, so accepted rows carry 0, 0.
struct SyntaxCase {
  const char* what;
  std::string text;
  std::string message;  // empty when accepted
  int line, column;
};

// Rows are named by what they test; the failing row prints its text.
void PrintTo(const SyntaxCase& c, std::ostream* out) {
  *out << c.text;
}

class Syntax : public testing::TestWithParam<SyntaxCase> {};

// A row passes when acceptance matches an empty message, the message matches exactly, and, for
// rejected rows, the position matches.
TEST_P(Syntax, AcceptsOrReportsWhereItStopped) {
  const SyntaxCase& c = GetParam();
  RecordingActions actions;
  const bool accepted = parseMetamap(actions, c.text.c_str());
  // Printing the message shows why a row that should pass was rejected.
  EXPECT_EQ(accepted, c.message.empty()) << actions.message;
  EXPECT_EQ(actions.message, c.message);
  if (!c.message.empty()) {
    EXPECT_EQ(actions.line, c.line);
    EXPECT_EQ(actions.column, c.column);
  }
}

// Positions are columns counted from 1. The tag is 22 characters, so "tag line only" ends at
// column 23. A tab moves the column to the next multiple of 8 plus 1, so "\tmime a 'b';" puts the
// quote at 9+4+1+1+1 = 16. The overflow rows report the column just past the over-long token. For
// the name, "mime " takes columns 1 to 5 and the 600 x columns 6 to 605, giving 606. For the
// literal, the closing quote falls at 611, giving 612.
INSTANTIATE_TEST_SUITE_P(
    Table, Syntax,
    testing::Values(
        SyntaxCase{"tag line only", "<?nyra version=\"1.0\"?>", "Unexpected eof", 1, 23},
        SyntaxCase{"empty text", "", "Unexpected eof", 1, 1},
        SyntaxCase{"text before the tag line", "nyra", "Missing xml tag begin", 1, 1},
        SyntaxCase{"line comment at the end without line feed",
                   kTag + "mime zip = 'application/zip'; // c", "Unexpected eof", 2, 35},
        SyntaxCase{"line comment with its line feed", kTag + "mime zip = 'application/zip'; // c\n",
                   "", 0, 0},
        SyntaxCase{"comments before the tag line", "/* a\n b */ // c\n" + kTag + "mime a='b';", "",
                   0, 0},
        SyntaxCase{"open block comment", kTag + "mime a='b'; /* x", "Unexpected eof", 2, 17},
        SyntaxCase{"unquoted tag version", "<?nyra version=1.0?>", "Missing string literal", 1, 16},
        SyntaxCase{"mime without equals", kTag + "mime zip \"application/zip\";", "Unexpected '\"'",
                   2, 10},
        SyntaxCase{"text ends before the semicolon", kTag + "mime zip = 'a'", "Unexpected eof", 2,
                   15},
        SyntaxCase{"mime without semicolon", kTag + "mime zip = 'a'\nmime b = 'c';",
                   "Missing endstatement", 3, 1},
        SyntaxCase{"block followed by semicolon", kTag + "servers { a \"h\" };", "Unexpected ';'",
                   2, 18},
        SyntaxCase{"trailing comma", kTag + "servers { a \"h\", }", "Unexpected '}'", 2, 18},
        SyntaxCase{"empty block", kTag + "servers { }", "Unexpected '}'", 2, 11},
        SyntaxCase{"upper-case MIME", kTag + "MIME a = 'b';", "", 0, 0},
        SyntaxCase{"Mime is no keyword", kTag + "Mime a = 'b';", "Unexpected 'a'", 2, 6},
        SyntaxCase{"keyword needs a word boundary", kTag + "mimex a = 'b';", "Unexpected 'a'", 2,
                   7},
        SyntaxCase{"string holding its own quote", kTag + "mime a = 'it's';",
                   "Missing endstatement", 2, 14},
        SyntaxCase{"double quotes around a single quote", kTag + "mime a = \"it's\";", "", 0, 0},
        SyntaxCase{"string across a line", kTag + "mime a = 'x\ny';", "Unexpected input", 2, 12},
        SyntaxCase{"unquoted resource name with a space", kTag + "resource my file { size 1 }",
                   "Missing startblock", 2, 13},
        SyntaxCase{"unquoted name with backslash and colon",
                   kTag + "resource C:\\dir\\f.txt { size 1 }", "", 0, 0},
        SyntaxCase{"quoted resource name with a space", kTag + "resource \"my file\" { size 1 }",
                   "", 0, 0},
        SyntaxCase{"star in a quoted name", kTag + "resource \"a*\" { size 1 }", "Unexpected '*'",
                   2, 12},
        SyntaxCase{"space inside a version", kTag + "package p[1 0] { locator l }",
                   "Unexpected ' '", 2, 12},
        SyntaxCase{"empty version", kTag + "package p[] { locator l }", "", 0, 0},
        SyntaxCase{"tab advances to the next multiple of 8 plus 1", kTag + "\tmime a 'b';",
                   "Unexpected '''", 2, 16},
        SyntaxCase{"carriage return takes no column", kTag + "mime\r a 'b';", "Unexpected '''", 2,
                   8},
        SyntaxCase{"control character", kTag + "\x01", "Unexpected input", 2, 1},
        SyntaxCase{"backslash is not shown", kTag + "\\", "Unexpected input", 2, 1},
        SyntaxCase{"signature needs its key type", kTag + "p signature { 0 }",
                   "Missing keytype identifier", 2, 13},
        SyntaxCase{"map needs locator", kTag + "package p { map l }", "Missing locator keyword", 2,
                   17},
        SyntaxCase{"hex expected", kTag + "bundle b { md5 xyz }", "Missing hex string", 2, 16},
        SyntaxCase{"integer expected", kTag + "bundle b { size x }", "Missing integer constant", 2,
                   17},
        SyntaxCase{"literal buffer overflow", kTag + "mime a = '" + std::string(600, 'x') + "';",
                   "Literal buffer overflow", 2, 612},
        SyntaxCase{"name buffer overflow", kTag + "mime " + std::string(600, 'x') + " = 'a';",
                   "Name string buffer overflow", 2, 606},
        SyntaxCase{"address buffer overflow",
                   kTag + "package p { mailto SMTP:" + std::string(600, 'x') + "@h }",
                   "Addr string buffer overflow", 2, 625}),
    [](const testing::TestParamInfo<SyntaxCase>& info) {
      // Any character that isWordChar rejects becomes '_', so the row description can serve as a
      // test name.
      std::string name = info.param.what;
      for (char& c : name)
        if (!isWordChar(static_cast<unsigned char>(c)) || c == '_') c = '_';
      return name;
    });

// One metamap with every statement and every keyword spelling, against the
// actions it must drive, in order.
TEST(ParserCoverage, EveryStatementAndSpelling) {
  const std::string text = kTag + R"(
MIME zip = "application/zip";
mime rtp = 'application/rtpatch';
platform w = "Win32";
nyra { w source "http://h/m.mmz", x source 'ftp://h/m.mmz' }
locator l {
  source "http://a/", * source "http://b/", w source "http://c/",
  indexed "http://s[1-3]/", peer "http://p1/", w peer group "http://p2/",
  CD "\games", cd "c", DVD "d", * dvd "e"
}
w package pkg[1.0] {
  locator l, map locator l, mailto SMTP:jo.do@ex-1.com,
  mailto SMTP:"Jo Do"@host, mailto SMTP:'whole@x',
  product "P", developer "D", developerurl "http://d/", developerURL "http://d/",
  siteurl "http://s/", siteURL "http://s/", supporturl "http://u/", supportURL "http://u/",
  sourcepath "src dir", sourcePath "", rootpath "r", rootPath "r2",
  attention "a\nb", attn 'c'
}
* package q { locator l }
package r { locator l }
bundle b1[2.0] { mime zip, name b1.zip, md5 0aF9, size +42, noupdate,
  autoextract, bootstrap from [1.0] group 3, autoextract from [x] }
pkg bundle b2 { name "b 2.zip", bootstrap }
resource game.exe[1.0] { size 7, md5 abc, bundle b1, noupdate, readonly, READONLY true,
  readonly TRUE, readonly yes, readonly YES, readonly y, readonly Y, readonly false,
  readonly FALSE, readonly no, readonly NO, readonly n, readonly N, procbin, PROCBIN }
pkg res * { size 1 }
servers { main "http://m/", "quoted name" 'http://q/' }
pkg signature ElGamal { 0123abCD }
)";
  RecordingActions actions;
  // ASSERT stops here, so the calls are not compared after a failed parse; the line shows where
  // the parse stopped.
  ASSERT_TRUE(parseMetamap(actions, text.c_str())) << actions.message << " " << actions.line;
  // In this list, a statement without a platform prefix records "*". CD, cd, DVD and dvd all
  // record as rom. A missing version records as empty. "attention "a\nb"" keeps the backslash and
  // n as two characters.
  const std::vector<std::string> expected = {
      "version|nyra|1.0",
      "mime|zip|application/zip",
      "mime|rtp|application/rtpatch",
      "platform|w|Win32",
      "nyra|w|http://h/m.mmz",
      "nyra|x|ftp://h/m.mmz",
      "endNyra",
      "locator|l",
      "source|*|http://a/",
      "source|*|http://b/",
      "source|w|http://c/",
      "indexed|*|http://s[1-3]/",
      "peer|*|-|http://p1/",
      "peer|w|group|http://p2/",
      "rom|*|\\games",
      "rom|*|c",
      "rom|*|d",
      "rom|*|e",
      "endLocator",
      "package|w|pkg|1.0",
      "pkgLocator|l",
      "mapLocator|l",
      "mailto|jo.do|ex-1.com",
      "mailto|Jo Do|host",
      "mailto|whole@x|(whole)",
      "text0|P",
      "text1|D",
      "text2|http://d/",
      "text2|http://d/",
      "text3|http://s/",
      "text3|http://s/",
      "text4|http://u/",
      "text4|http://u/",
      "text5|src dir",
      "text5|",
      "text6|r",
      "text6|r2",
      "text7|a\\nb",
      "text7|c",
      "endPackage",
      "package|*|q|",
      "pkgLocator|l",
      "endPackage",
      "package|*|r|",
      "pkgLocator|l",
      "endPackage",
      "bundle|*|b1|2.0",
      "bMime|zip",
      "bName|b1.zip",
      "bMd5|0aF9",
      "bSize|42",
      "bNoupdate",
      "autoextract|(none)|0",
      "bootstrap|1.0|3",
      "autoextract|x|0",
      "endBundle",
      "bundle|pkg|b2|",
      "bName|b 2.zip",
      "bootstrap|(none)|0",
      "endBundle",
      "resource|*|game.exe|1.0",
      "rSize|7",
      "rMd5|abc",
      "rBundle|b1",
      "rNoupdate",
      "rReadonly|1",
      "rReadonly|1",
      "rReadonly|1",
      "rReadonly|1",
      "rReadonly|1",
      "rReadonly|1",
      "rReadonly|1",
      "rReadonly|0",
      "rReadonly|0",
      "rReadonly|0",
      "rReadonly|0",
      "rReadonly|0",
      "rReadonly|0",
      "rProcbin",
      "rProcbin",
      "endResource",
      "resource|pkg|*|",
      "rSize|1",
      "endResource",
      "servers",
      "server|main|http://m/",
      "server|quoted name|http://q/",
      "endServers",
      "signature|pkg|ElGamal|0123abCD|" + std::to_string(text.find("{ 0123abCD")),
  };
  // Comparing the sizes first keeps the loop below from indexing past the end of calls.
  ASSERT_EQ(actions.calls.size(), expected.size());
  // The index is printed with each mismatch, so the first out-of-order action can be found in the
  // expected list.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(actions.calls[i], expected[i]) << "call " << i;
}

// A comment between the key type and the brace does not move the span end. It is the offset of the
// '{', which rfind finds because no later brace follows.
TEST(ParserSignature, SpanEndsAtTheBraceAfterAComment) {
  const std::string text = kTag + "mime a='b';\np signature ElG /* not signed */\n{ 0a }";
  RecordingActions actions;
  ASSERT_TRUE(parseMetamap(actions, text.c_str()));
  EXPECT_EQ(actions.calls.back(), "signature|p|ElG|0a|" + std::to_string(text.rfind('{')));
}

// The first mime action raises a 120-character text. The parse stops, and the reported message is
// cut to 95 characters.
TEST(ParserActions, AnActionErrorStopsTheParseCutTo95Characters) {
  RecordingActions actions;
  actions.failOn = "mime";
  actions.failText = std::string(120, 'e');
  const std::string text = kTag + "mime a = 'b';\nmime c = 'd';";
  EXPECT_FALSE(parseMetamap(actions, text.c_str()));
  EXPECT_EQ(actions.message, std::string(95, 'e'));
  EXPECT_EQ(actions.line, 2);
  // "mime a = 'b';" is 13 characters, so column 14 is the first column after its semicolon.
  EXPECT_EQ(actions.column, 14);  // after the statement's ";"
  // Only the version and the first mime are recorded; the second mime statement is never reached.
  EXPECT_EQ(actions.calls.size(), 2u);
}

// Builds one servers block with 5000 entries, followed by 5000 mime statements.
TEST(ParserLists, ThousandsOfStatementsAndItemsParse) {
  std::string text = kTag + "servers { s0 'h'";
  for (int i = 1; i < 5000; ++i) text += ", s" + std::to_string(i) + " 'h'";
  text += " }\n";
  for (int i = 0; i < 5000; ++i) text += "mime m" + std::to_string(i) + " = 't';\n";
  RecordingActions actions;
  EXPECT_TRUE(parseMetamap(actions, text.c_str())) << actions.message;
  // 1 for the version, 5002 for servers, its 5000 entries and endServers, and 5000 for the mime
  // statements.
  EXPECT_EQ(actions.calls.size(), 1u + 5002u + 5000u);
}

// The stack holds 32 strings. A 33rd push returns null with the stack message, the third
// constructor argument. A string that does not fit the buffer returns null with the buffer
// message, the second.
TEST(StringStack, RefusesTheStringPastItsCapacityOrBuffer) {
  NyraStringStack stack(32, "Literal buffer overflow", "Literal stack overflow");
  for (int i = 0; i < 32; ++i) ASSERT_NE(stack.push("s"), nullptr);
  EXPECT_EQ(stack.push("s"), nullptr);
  EXPECT_STREQ(stack.overflowMessage(), "Literal stack overflow");

  // truncate(0) empties the stack, so each buffer check below starts with no strings held.
  stack.truncate(0);
  EXPECT_NE(stack.push(std::string(511, 'x')), nullptr);  // 511 characters and the terminator
  stack.truncate(0);
  // 512 characters need 513 bytes with the terminator, one more than fits.
  EXPECT_EQ(stack.push(std::string(512, 'x')), nullptr);
  EXPECT_STREQ(stack.overflowMessage(), "Literal buffer overflow");
}

}  // namespace
