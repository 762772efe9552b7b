/*
 * Tests the metamap text builder. Each test writes a metamap text, usually signs it with the demo
 * package's private key through the fixture signer, and feeds it to NyraMapBuilder through a text
 * stream. It then checks the builder's error state (message, code, line, column) or the map taken
 * from it. The Builder fixture owns a scratch folder made current, a manager named for the demo
 * package, and the last stream, builder and map, so tests call parse or parseSigned first and
 * map() afterwards. Two parameterised tables cover build failures and signature outcomes; other
 * tests cover source rotation, stream limits, key reading, threads, the archived fixture and an
 * outside check of the verify equation.
 */
#include "update/metamap/nyrabuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gamefs/packagesignature.h"
#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/opencounter.h"
#include "testsupport/tempfolder.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/md5context.h"
#include "update/metamap/nyrabuildertextstream.h"
#include "update/model/nyramap.h"
#include "update/model/nyraresource.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/tests/heapusage.h"
#include "update/zipman/nyrazipentrystream.h"

namespace fs = std::filesystem;

namespace {

// VENDRAK_SOURCE_DIR comes from the build; the trailing slash lets file names be appended
// directly.
const std::string kData = std::string(VENDRAK_SOURCE_DIR) + "/update/tests/data/";
// Private half of the key whose public half, nyrademo.ElG, each test folder gets; only the fixture
// signer and PackageSignature::Sign read it.
const std::string kPrivateKey = kData + "nyrademo.ElG.key";

// Every test runs in a folder of its own that holds the package's public key
// (the builder's default key folder is the current one) and the same key
// under another package's name.
class Builder : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kData + "nyrademo.ElG", m_folder / "nyrademo.ElG");
    // Same key bytes under a second package name, for the signature row whose text names otherpkg
    // while the manager expects nyrademo.
    fs::copy_file(kData + "nyrademo.ElG", m_folder / "otherpkg.ElG");
    // The manager's package name is matched against the package named in the signature statement,
    // ignoring case; BuilderSignatures sets it per row.
    m_manager.setPackageName("nyrademo");
  }

  // Parses text with a fixed random seed; the builder stays for inspection.
  bool parse(const std::string& text, uint32_t seed = 1) {
    // Stream and builder replace any from an earlier parse in the same test; the builder is given
    // the stream's raw pointer, so the stream is kept as a member beside it.
    m_stream = std::make_unique<NyraTextStream>(text);
    m_builder = std::make_unique<NyraMapBuilder>(&m_manager, m_stream.get());
    // A fixed seed makes the random starting points of indexed and peer sources repeatable; the
    // rotation tests loop over seeds to see several orders.
    m_builder->seedRandom(seed);
    return m_builder->parse();
  }
  // The same text signed with the package's key: its statements are built.
  bool parseSigned(const std::string& text, uint32_t seed = 1) {
    // A signing failure is reported without aborting, and an empty text is then parsed so the test
    // still fails on its own expectations.
    const auto signedText =
        mmzfixture::signMetamap(text, "nyrademo", "ElGamal", kPrivateKey.c_str());
    EXPECT_TRUE(signedText.has_value());
    return parse(signedText.value_or(""), seed);
  }
  // Settings are read once per process, so a test of one loads in a child
  // started afresh (nothing read before counts there) that takes the
  // setting and its own test folder with it when it ends.
  void expectLoadsInFreshProcess(const char* setting, const char* value, const std::string& text) {
    // The threadsafe style re-executes the test binary for the child, so nothing the parent
    // process has already read carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the parse itself; only its exit status reaches the parent, so success is
    // mapped to exit code 0.
    EXPECT_EXIT(
        {
          setenv(setting, value, 1);
          const bool loaded = parse(text);
          std::exit(loaded ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
  // Takes the map from the builder on first use and caches it; tests that parse again must reset
  // m_map first or they would see the earlier map.
  NyraMap& map() {
    if (!m_map) m_map = m_builder->takeMap();
    return *m_map;
  }
  // Returns the locator's source addresses in stored order, the order the rotation tests check;
  // the locator must exist because findLocator's result is used directly.
  std::vector<std::string> locatorSources(const char* locator) {
    std::vector<std::string> uris;
    for (const NyraLocatorPlatform* link : map().findLocator(locator)->sources)
      uris.push_back(link->uri->address.text());
    return uris;
  }

  // Member order matters: the scratch folder exists before m_folder reads it, and the current
  // folder is switched after both, so the builder's default key folder is this test's folder;
  // reverse destruction restores it before the scratch folder goes.
  testsupport::TempFolder m_scratch;
  const fs::path m_folder = m_scratch.folder();
  testsupport::ScopedCurrentFolder m_current{m_folder};
  NyraManager m_manager;
  std::unique_ptr<NyraTextStream> m_stream;
  // Declared after the stream, so it is destroyed before the stream it reads.
  std::unique_ptr<NyraMapBuilder> m_builder;
  std::unique_ptr<NyraMap> m_map;
};

const std::string kHead = R"(<?nyra version="1.0"?>
mime zip = "application/zip";
platform win = "Win32";
platform mac = "MacOS";
locator main { source "http://h/" }
win package nyrademo[1.0] { locator main }
package nover { locator main }
)";

// A 32-character hex digest for well-formed md5 attributes; substr(1) gives a 31-character one,
// refused for bundles but accepted for a resource.
const std::string kMd5 = "6f5902ac237024bdd0c176cb93063dc4";

// One row of the failure table: statements appended to kHead and the exact error message expected.
struct FailureCase {
  std::string statements;  // after kHead
  std::string message;
};

// Rows are named by their number; the failing row prints its text.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.statements;
}

class BuilderFailures : public Builder, public testing::WithParamInterface<FailureCase> {};

TEST_P(BuilderFailures, StopWithTheirText) {
  // Rows are signed so their statements are actually built; a build error sets hasError and leaves
  // errorCode at 0, unlike a signature failure.
  EXPECT_FALSE(parseSigned(kHead + GetParam().statements));
  EXPECT_EQ(m_builder->errorMessage(), GetParam().message);
  EXPECT_TRUE(m_builder->hasError());
  EXPECT_EQ(m_builder->errorCode(), 0);
}

// Notable rows: "MIME Zip" collides with the head's "mime zip", so MIME names match regardless of
// case. [5-5] fails with the same message as [1-22]. A bundle refuses size 0 and 4294967296, while
// 4294967295 builds in a later test. An overlong resource size is reported as 9223372036854775807,
// the largest signed 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Table, BuilderFailures,
    testing::Values(
        FailureCase{"MIME Zip = 'x/y';", "Duplicate entry: Zip"},
        FailureCase{"nyra { win source 'nope' }", "invalid URI: nope"},
        FailureCase{"nyra { mac source 'http://h/' }",
                    "'nyra' locator statement missing source attribute(s)"},
        FailureCase{"locator l2 { mac source 'http://h/' }",
                    "no sources were found for this locator"},
        FailureCase{"locator l2 { mac CD 'x' }", "Unable to add platform for locator.  error: 22"},
        FailureCase{"locator main { source 'http://x/' }", "Duplicate entry: main"},
        FailureCase{"locator l2 { CD '' }", "parser exception adding ROM locator"},
        FailureCase{"locator l2 { indexed 'http://h[5-5]/' }",
                    "index range must be between 1 and 20"},
        FailureCase{"locator l2 { indexed 'http://h[1-22]/' }",
                    "index range must be between 1 and 20"},
        FailureCase{"locator l2 { indexed 'http://h[a-3]/' }", "non-digit in index range start: a"},
        FailureCase{"locator l2 { indexed 'http://h[1-3x]/' }", "non-digit in index range end: x"},
        FailureCase{"locator l2 { indexed 'http://h/' }", "invalid embedded range in URI"},
        FailureCase{"locator l2 { indexed 'http://h[1-3' }", "invalid embedded range in URI"},
        FailureCase{"locator l2 { indexed 'http://" + std::string(260, 'h') + "[1-2]/' }",
                    "indexed locator URI too long"},
        FailureCase{"mac package p { locator main }", "unknown platform: mac"},
        FailureCase{"package p { locator nowhere }", "unknown locator: nowhere"},
        FailureCase{"package p { locator main, map locator main }", "Duplicate entry: main"},
        FailureCase{"package p { product 'x' }", "package missing locator attribute(s)"},
        FailureCase{"package p { locator main, developerurl 'bad' }", "invalid URI: bad"},
        FailureCase{"package p { locator main, mailto SMTP:" + std::string(40, 'a') + "@" +
                        std::string(40, 'b') + " }",
                    "SMTP address too long: see aaaaaaaaaaaaaaaaaaaa@"},
        FailureCase{"bundle b { mime tar }", "unknown MIME type: tar"},
        FailureCase{"bundle b { md5 " + kMd5.substr(1) + " }",
                    "invalid md5 digest: see " + kMd5.substr(1) + "@"},
        FailureCase{"bundle b { size 0 }", "invalid file size: 0"},
        FailureCase{"bundle b { size 4294967296 }", "invalid file size: 4294967296"},
        FailureCase{"resource r { size 99999999999999999999999 }",
                    "invalid file size: 9223372036854775807"},
        FailureCase{"resource a.zip { size 1, md5 0 } bundle b { name a.zip }",
                    "Duplicate entry: a.zip"},
        FailureCase{"bundle b { autoextract, bootstrap }",
                    "bootstrap or autoextract already set for bundle b"},
        FailureCase{"bundle b[1.0] { autoextract from [] }", "invalid 'from' version for bundle b"},
        FailureCase{"bundle b { autoextract from [0.9] }",
                    "bundle version must be specified for bundle b"},
        FailureCase{"bundle b[1.0] { bootstrap from [1.0] }",
                    "'from' version matches bundle version.  See: 1.0"},
        FailureCase{"nover bundle b[1.0] { autoextract from [0.9] }",
                    "package version must be specified for package: nover"},
        FailureCase{"bundle b[1.0] { autoextract from [0.9] group 2 }",
                    "bundle sequence groups not yet implemented"},
        FailureCase{"bundle b { name b.zip }", "MIME type attribute is required for bundles"},
        FailureCase{"bundle b { mime zip }", "bundle missing 'name' attribute"},
        FailureCase{"bundle b { mime zip, name b.zip, size 1 }",
                    "bundle missing 'md5' digest attribute"},
        FailureCase{"bundle b { mime zip, name b.zip, md5 " + kMd5 + " }",
                    "bundle missing 'size' attribute"},
        FailureCase{"bundle b { mime zip, name b.zip }",
                    "unbundled bundles require 'size' and 'md5' attributes"},
        FailureCase{"nope resource r { size 1 }", "unknown package: nope"},
        FailureCase{"resource r { bundle nob }", "unknown bundle: nob"},
        FailureCase{"resource a.exe { size 1, md5 0, procbin } resource b.exe { procbin }",
                    "only one 'procbin' resource is allowed: a.exe"},
        FailureCase{"resource game.Exe { procbin }",
                    "'procbin' resource must be an executable: game.Exe"},
        FailureCase{"resource r { size 1 }", "missing 'md5' digest attribute"},
        FailureCase{"resource r { md5 0 }", "missing 'size' attribute"},
        FailureCase{"bundle b { mime zip, name b.zip, size 1, md5 " + kMd5 +
                        ", autoextract } resource r { bundle b }",
                    "resources in autoextract bundles require 'size' and 'md5' attributes"},
        FailureCase{"resource r { noupdate }",
                    "unbundled resources require 'size' and 'md5' attributes"},
        FailureCase{[] {
                      // Forty-nine indexed sources of twenty-one addresses each expand to 1029,
                      // past the 1024 limit; forty-eight would give 1008 and pass.
                      std::string ranges = "locator many { source 'http://h/'";
                      for (int i = 0; i < 49; ++i)
                        ranges += ", indexed 'http://s[1-21].h/" + std::to_string(i) + "'";
                      return ranges + " }";
                    }(),
                    "indexed sources expand to more than 1024 addresses"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::to_string(info.index); });

// The signature is checked before any statement is built: an unsigned text
// builds nothing, whatever it holds, and fails with -22 even where its
// statements would have failed to build.
TEST_F(Builder, UnsignedTextBuildsNothing) {
  // Holds no signature statement; the duplicate MIME and indexed statements would build or fail,
  // but none is reached.
  EXPECT_FALSE(parse(kHead + "MIME Zip = 'x/y';\nlocator l2 { indexed 'http://s[1-3].h/' }\n"));
  // A signature failure shows only in errorCode, never through hasError.
  EXPECT_FALSE(m_builder->hasError()) << m_builder->errorMessage();
  EXPECT_EQ(m_builder->errorCode(), NyraMapBuilder::kSignatureFailed);
  // All three collections being empty shows that even the head's valid statements were not built.
  EXPECT_TRUE(map().mimeTypes().empty());
  EXPECT_TRUE(map().uris().empty());
  EXPECT_TRUE(map().packages().empty());
}

// Unsigned texts of growing size whose every statement would expand to
// twenty-one sources: refused before they cost more than the text itself.
TEST_F(Builder, UnsignedTextsCostAboutTheirSizeBeforeTheyAreRefused) {
  // Texts of 100 KiB, 400 KiB and 1600 KiB; the heap growth must stay under three times the text
  // plus 64 KiB, which expanding every locator to twenty-one addresses before the signature check
  // would exceed.
  for (const size_t target : {size_t(100) << 10, size_t(400) << 10, size_t(1600) << 10}) {
    std::string text = kHead;
    for (int i = 0; text.size() < target; ++i)
      text += "locator l" + std::to_string(i) + " { indexed 'http://s[1-21].example/p" +
              std::to_string(i) + "/' }\n";
    // A well-formed signature statement with a one-byte value, so parsing reaches the signature
    // check instead of finding no signature.
    text += "nyrademo signature ElGamal { 00 }\n";
    // Stream and builder are locals, so the previous iteration's are freed before this sample is
    // taken.
    const size_t before = heapInUse();
    NyraTextStream stream(text);
    NyraMapBuilder builder(&m_manager, &stream);
    EXPECT_FALSE(builder.parse());
    EXPECT_EQ(builder.errorCode(), NyraMapBuilder::kSignatureFailed);
    EXPECT_LT(heapInUse() - before, 3 * text.size() + (size_t(64) << 10)) << text.size();
  }
}

TEST_F(Builder, RefusedVersionGivesMinusFive) {
  // Signed, so only the version can cause the refusal; the next check shows an older version is
  // refused with the same code.
  EXPECT_FALSE(parseSigned("<?nyra version='2.0'?> mime a = 'b';"));
  EXPECT_EQ(m_builder->errorCode(), NyraMapBuilder::kVersionRefused);
  EXPECT_EQ(m_builder->errorMessage(), "invalid metamap version or XML type: nyra version 2.0");
  EXPECT_FALSE(parseSigned("<?nyra version='0.9'?> mime a = 'b';"));
  EXPECT_EQ(m_builder->errorCode(), NyraMapBuilder::kVersionRefused);
}

TEST_F(Builder, SyntaxErrorKeepsLineColumnAndLineStart) {
  const std::string text = kHead + "mime x 'y';\n";
  EXPECT_FALSE(parse(text));
  EXPECT_EQ(m_builder->errorMessage(), "Unexpected '''");
  EXPECT_EQ(m_builder->errorLine(), 8);
  EXPECT_EQ(m_builder->errorColumn(), 8);
  EXPECT_EQ(m_builder->errorLineStart(), kHead.size());
  EXPECT_EQ(m_builder->errorCode(), 0);
}

// What the grammar cannot say but the builder keeps: accepted statements
// build the expected entries.
TEST_F(Builder, BuildsTheEntriesOfAcceptedStatements) {
  // The source limited to mac is not kept. The CD path becomes a ROM address with the path quoted.
  // The escaped newline after line1 comes out as CRLF before attn's line. A bundle takes size
  // 4294967295, and a resource takes the 31-character digest that bundles refuse.
  const std::string text = kHead + R"(
platform other = "Linux";
locator l2 { mac source "http://skipped/", source "http://kept/", CD "\games/x" }
package p[2.0] { locator l2, map locator main, mailto SMTP:jo@ex.com, product "P",
  developer "D", siteurl "http://s/", supporturl "http://s/", rootpath "r",
  attention "line1\n", attn "line2" }
bundle b[2.0] { mime zip, name b.zip, size 4294967295, md5 )" +
                           kMd5 + R"(, noupdate,
  bootstrap from [1.0] }
bundle plain { mime zip, name p.zip, size 1, md5 )" +
                           kMd5 + R"( }
p resource inside { bundle plain, readonly no }
resource loose { size 1, md5 )" +
                           kMd5.substr(1) + R"(, noupdate }
servers { a "h", b "h" }
)";
  EXPECT_TRUE(parseSigned(text)) << m_builder->errorMessage();

  EXPECT_EQ(map().platforms().size(), 1u);
  EXPECT_EQ(locatorSources("l2"),
            (std::vector<std::string>{"http://kept/", "ROM://\"\\games/x\""}));
  const NyraPackage* p = map().findPackage("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_attention, "line1\r\nline2");
  EXPECT_EQ(p->m_mailto, "jo@ex.com");
  EXPECT_EQ(p->m_siteUrl, p->m_supportUrl);  // one entry per address text
  EXPECT_EQ(p->m_mapLocators.size(), 1u);
  EXPECT_EQ(p->m_rootPath->path, "r");
  const NyraBundle* b = map().findBundle("b");
  EXPECT_TRUE(b->autoextract && b->bootstrap && b->m_noupdate);
  EXPECT_EQ(b->fromVersion, "1.0");
  EXPECT_EQ(b->m_size, 4294967295u);
  const NyraResource* inside = map().findResource("inside");
  // The resource's bundle attribute links to the plain bundle object itself, found by name.
  EXPECT_EQ(inside->m_bundle, map().findBundle("plain"));
  EXPECT_FALSE(inside->m_readonly);
  EXPECT_EQ(map().findResource("loose")->digestText(), kMd5.substr(1));
}

TEST_F(Builder, IndexedSourceAddsTheWholeRangeFromARandomStart) {
  // [1-3] expands to the hosts s1, s2 and s3.
  const std::string text = kHead + "locator l2 { indexed 'http://s[1-3].h/' }";
  std::vector<std::string> starts;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    m_map.reset();
    ASSERT_TRUE(parseSigned(text, seed)) << m_builder->errorMessage();
    std::vector<std::string> sources = locatorSources("l2");
    ASSERT_EQ(sources.size(), 3u);
    starts.push_back(sources[0]);
    // Whatever the start, the range follows in order and wraps.
    const auto first = sources[0][8] - '1';
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(sources[i], "http://s" + std::to_string((first + i) % 3 + 1) + ".h/");
  }
  std::sort(starts.begin(), starts.end());
  // More than one distinct start over twelve seeds shows the start depends on the seed.
  EXPECT_GT(std::unique(starts.begin(), starts.end()) - starts.begin(), 1);
}

TEST_F(Builder, PeersJoinInOneRotationPerGroup) {
  // Peers a, b and c form one group; "peer group" starts another with d and e; the plain source
  // follows them, and f, after it, stays last.
  const std::string text = kHead +
                           "locator l2 { peer 'http://a/', peer 'http://b/', peer 'http://c/', "
                           "peer group 'http://d/', peer 'http://e/', source 'http://s/', "
                           "peer 'http://f/' }";
  bool sawForwards = false, sawBackwards = false;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    m_map.reset();
    ASSERT_TRUE(parseSigned(text, seed)) << m_builder->errorMessage();
    const std::vector<std::string> s = locatorSources("l2");
    ASSERT_EQ(s.size(), 7u);
    // a, b, c in a cyclic order; then d, e; then the plain source; f at the end.
    const std::string abc = s[0].substr(7, 1) + s[1].substr(7, 1) + s[2].substr(7, 1);
    // Exactly one search succeeds: three distinct letters cannot be a rotation of both abc and
    // cba, so the group is kept in order one way or the other.
    EXPECT_NE(std::string("abcabc").find(abc) == std::string::npos,
              std::string("cbacba").find(abc) == std::string::npos)
        << abc;
    sawForwards |= std::string("abcabc").find(abc) != std::string::npos;
    sawBackwards |= std::string("cbacba").find(abc) != std::string::npos;
    std::vector<std::string> de = {s[3], s[4]};
    std::sort(de.begin(), de.end());
    EXPECT_EQ(de, (std::vector<std::string>{"http://d/", "http://e/"}));
    EXPECT_EQ(s[5], "http://s/");
    EXPECT_EQ(s[6], "http://f/");
  }
  // Seeing both directions over sixteen seeds shows the direction is random too.
  EXPECT_TRUE(sawForwards && sawBackwards);
}

TEST_F(Builder, ReadTextRefusesEmptyHugeAndShortStreams) {
  // An empty stream fails with kNoEntry.
  NyraTextStream empty("");
  NyraMapBuilder a(&m_manager, &empty);
  EXPECT_FALSE(a.parse());
  EXPECT_EQ(a.errorCode(), NyraError::kNoEntry);

  // The claimed size is refused before any buffer is made for it.
  NyraTextStream huge("x", NyraMapBuilder::kMaxTextSize + 1);
  NyraMapBuilder b(&m_manager, &huge);
  EXPECT_FALSE(b.parse());
  EXPECT_EQ(b.errorCode(), NyraMapBuilder::kTextTooLarge);

  // Claims 100 bytes but supplies six; the short read is reported as kIllegalSequence.
  NyraTextStream shortRead("<?nyra", 100);
  NyraMapBuilder c(&m_manager, &shortRead);
  EXPECT_FALSE(c.parse());
  EXPECT_EQ(c.errorCode(), NyraError::kIllegalSequence);
}

// ---- signatures ----

std::string lowerHex(const uint8_t* bytes, size_t count) {
  // Two lowercase digits per byte, e.g. bytes 0x0a, 0xff give "0aff"; the three-char buffer holds
  // two digits and the terminator.
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

std::string signedText(const std::string& package = "nyrademo") {
  // The optional is dereferenced directly, so signing must succeed; with "nokey" the text is still
  // signed with the demo private key but names another package.
  return *mmzfixture::signMetamap(kHead + "resource f { size 1, md5 0 }\n", package, "ElGamal",
                                  kPrivateKey.c_str());
}

// what names the generated test, managerPackage is set on the manager before parsing, and valid is
// the expected parse result.
struct SignatureCase {
  const char* what;
  std::string text;
  std::string managerPackage;
  bool valid;
};

class BuilderSignatures : public Builder, public testing::WithParamInterface<SignatureCase> {};

TEST_P(BuilderSignatures, VerifyOrFailWithMinus22) {
  m_manager.setPackageName(GetParam().managerPackage.c_str());
  EXPECT_EQ(parse(GetParam().text), GetParam().valid);
  // Signature outcomes, valid or not, never set hasError.
  EXPECT_FALSE(m_builder->hasError()) << m_builder->errorMessage();
  EXPECT_EQ(m_builder->errorCode(), GetParam().valid ? 0 : NyraMapBuilder::kSignatureFailed);
}

std::string flipped(std::string text, const std::string& from, const std::string& to) {
  // Replaces the first occurrence only; from must be present, since replace at npos throws.
  return text.replace(text.find(from), from.size(), to);
}

std::string withoutHexDigits(std::string text, size_t count) {
  // Removes count characters just before the last " }", the signature's final hex digits: one
  // leaves an odd digit count, two removes a whole byte.
  return text.erase(text.rfind(" }") - count, count);
}

// A comment after the signature passes while a statement after it fails, and the manager's package
// name matches regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Table, BuilderSignatures,
    testing::Values(
        SignatureCase{"valid", signedText(), "nyrademo", true},
        SignatureCase{"package name in another case", signedText(), "NyraDemo", true},
        SignatureCase{"one byte of the span changed",
                      flipped(signedText(), "http://h/", "http://i/"), "nyrademo", false},
        SignatureCase{"statement after the signature", signedText() + "mime x = 'y';\n", "nyrademo",
                      false},
        SignatureCase{"comment after the signature", signedText() + "// done\n", "nyrademo", true},
        SignatureCase{"odd number of hex digits", withoutHexDigits(signedText(), 1), "nyrademo",
                      false},
        SignatureCase{"length other than the key's", withoutHexDigits(signedText(), 2), "nyrademo",
                      false},
        SignatureCase{"no signature statement", kHead, "nyrademo", false},
        SignatureCase{"missing key file", signedText("nokey"), "nokey", false},
        SignatureCase{"another package's key", signedText("otherpkg"), "nyrademo", false}),
    [](const testing::TestParamInfo<SignatureCase>& info) {
      // Test names may hold only letters, digits and underscores, so spaces become underscores and
      // the apostrophe of "key's" is dropped.
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
      return name;
    });

TEST_F(Builder, SignatureSpanEndsAtTheBraceEvenAfterAComment) {
  std::string text = signedText();
  // A comment between the key type and "{" belongs to the signed span.
  const size_t brace = text.rfind('{');
  // A comment inserted before the brace changes the signed bytes, so the signer's signature no
  // longer matches.
  const std::string unsignedComment = text.substr(0, brace) + "/* c */ " + text.substr(brace);
  EXPECT_FALSE(parse(unsignedComment));
  EXPECT_EQ(m_builder->errorCode(), NyraMapBuilder::kSignatureFailed);

  const std::string head = kHead + "resource f { size 1, md5 0 }\n";
  const std::string body = head + "nyrademo signature ElGamal /* c */ ";
  // Here the comment is present when the MD5 is taken, so a hand-made signature over it verifies.
  Md5Context md5;
  md5.update(body.data(), body.size());
  const auto digest = md5.final();
  // GetLength gives the signature's byte count for this key; it is written as twice that many hex
  // digits.
  std::vector<uint8_t> signature(PackageSignature::GetLength(kPrivateKey.c_str()));
  ASSERT_TRUE(PackageSignature::Sign(digest.data(), digest.size(), signature.data(),
                                     signature.size(), kPrivateKey.c_str()));
  // The hex sits directly inside the braces, without the spaces of the signer's form, and still
  // parses.
  EXPECT_TRUE(parse(body + "{" + lowerHex(signature.data(), signature.size()) + "}"));
}

// The signature length and the check come from one reading of the key file.
TEST_F(Builder, SignatureCheckReadsTheKeyFileOnce) {
  const std::string text = signedText();
  // Created after signedText, so only opens during the parse count; the signer reads the private
  // key, not this file.
  testsupport::OpenCounter keyOpens((m_folder / "nyrademo.ElG").string());
  EXPECT_TRUE(parse(text));
  EXPECT_EQ(keyOpens.take(), 1);
}

TEST_F(Builder, KeyFolderSettingNamesWhereKeysAre) {
  // With the key gone from the current folder, the load can succeed only if QXNYRA_KEY_DIR sends
  // the builder to kData, which holds the same public key.
  fs::remove(m_folder / "nyrademo.ElG");
  expectLoadsInFreshProcess("QXNYRA_KEY_DIR", kData.c_str(), signedText());
}

TEST_F(Builder, ProcessBinaryOtherThanTheProgramIsRefused) {
  const std::string text =
      *mmzfixture::signMetamap(kHead + "resource game.exe { size 1, md5 0, procbin }\n", "nyrademo",
                               "ElGamal", kPrivateKey.c_str());
  // game.exe is not the running test program, so the signed procbin resource is refused with its
  // own code.
  EXPECT_FALSE(parse(text));
  EXPECT_EQ(m_builder->errorCode(), NyraMapBuilder::kProcessBinaryRefused);
}

TEST_F(Builder, ProcessBinaryMarkerLetsTestProgramsPass) {
  const std::string text =
      *mmzfixture::signMetamap(kHead + "resource game.exe { size 1, md5 0, procbin }\n", "nyrademo",
                               "ElGamal", kPrivateKey.c_str());
  // The same text loads once the marker setting is present, which must happen in a fresh process
  // because settings are read once per process.
  expectLoadsInFreshProcess("QXNYRA_PROCBIN_MARKER", "XNYRA", text);
}

// Loads on several threads at once: each builder keeps its own text and map,
// and parses queue for the parser.
TEST_F(Builder, LoadsOnSeveralThreadsAtOnce) {
  // Signed once, outside the threads; each thread only reads the shared text and manager.
  const std::string text = signedText();
  std::atomic<int> loaded{0};
  std::vector<std::thread> threads;
  // Four threads of four parses each, so every load must succeed to reach sixteen.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        NyraTextStream stream(text);
        NyraMapBuilder builder(&m_manager, &stream);
        // A non-null first package shows each map was built, not only parsed.
        if (builder.parse() && builder.takeMap()->firstPackage()) ++loaded;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(loaded, 16);
}

// The committed fixture as the update engine will read it: the .mmm entry of
// the .mmz archive.
TEST_F(Builder, CommittedFixtureLoadsFromItsArchive) {
  NyraZipEntryStream entry;
  // Mounted relative to the data folder so the archive is found by its bare name.
  entry.fileManager().setBaseFolder(kData.c_str());
  ASSERT_TRUE(entry.fileManager().mount("nyrademo.mmz"));
  ASSERT_TRUE(entry.open("nyrademo.mmm", NyraStream::kReadExisting));
  NyraMapBuilder builder(&m_manager, &entry);
  // Code and message are both printed on failure, since either alone may not explain it.
  ASSERT_TRUE(builder.parse()) << builder.errorCode() << " " << builder.errorMessage();
  const std::unique_ptr<NyraMap> loaded = builder.takeMap();
  EXPECT_EQ(loaded->firstPackage()->m_name, "nyrademo");
  EXPECT_EQ(loaded->firstPackage()->m_attention, "Demo update\r\nfor tests");
}

// The verify equation checked outside Crypto++: r = ((g^s * y^r mod p) + m)
// mod q, with m the signed 24-byte digest of the span's MD5.
TEST_F(Builder, PythonAgreesWithTheVerifyEquation) {
  const std::string text = signedText();
  const size_t brace = text.rfind('{');
  Md5Context md5;
  // The signed span is every byte before the last '{'.
  md5.update(text.data(), brace);
  const auto digest = md5.final();
  SignatureDigest signedDigest;
  // MakeDigest turns the MD5 into the value m the equation uses; ToBytes writes its kByteSize
  // bytes for hex encoding.
  PackageSignature::MakeDigest(digest.data(), digest.size(), signedDigest);
  uint8_t bytes[SignatureDigest::kByteSize];
  signedDigest.ToBytes(bytes);
  const std::string m = lowerHex(bytes, sizeof bytes);
  // Skips "{ " and stops before " }", leaving only the signature's hex digits.
  const std::string hex = text.substr(brace + 2, text.rfind(" }") - brace - 2);
  // The script reads DER lengths in short and long form, takes the first four integers of the
  // outer sequence as p, q, g and y, and splits the signature into halves r and s. It checks both
  // ranges before the equation.
  const std::string script = R"(
import sys
der = open(sys.argv[1], 'rb').read()
def item(b, i):
    n = b[i + 1]; i += 2
    if n & 0x80:
        k = n & 0x7f; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return b[i:i + n], i + n
body, _ = item(der, 0)
ints, i = [], 0
while i < len(body):
    v, i = item(body, i); ints.append(int.from_bytes(v, 'big'))
p, q, g, y = ints[:4]
sig = bytes.fromhex(sys.argv[2]); half = len(sig) // 2
r, s = int.from_bytes(sig[:half], 'big'), int.from_bytes(sig[half:], 'big')
m = int(sys.argv[3], 16)
print('valid' if 0 < r < q and 0 <= s < q and r == (pow(g, s, p) * pow(y, r, p) % p + m) % q else 'invalid')
)";
  const std::string scriptPath = (m_folder / "verify.py").string();
  testsupport::writeText(scriptPath, script);
  // Arguments are the public key file, the signature hex and m.
  const std::string command =
      "/usr/bin/python3 " + scriptPath + " " + kData + "nyrademo.ElG " + hex + " " + m;
  EXPECT_EQ(testsupport::commandOutput(command), "valid\n");

  // and a changed m does not pass
  const std::string wrong = command.substr(0, command.size() - 1) + (m.back() == '0' ? "1" : "0");
  EXPECT_EQ(testsupport::commandOutput(wrong), "invalid\n");
}

}  // namespace
