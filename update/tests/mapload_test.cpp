/*
 * Tests how the manager loads the local metamap archive in the package folder that MetamapFolder
 * prepares. A good archive loads and is kept across calls. A missing file, a refused major
 * version, bad syntax, a missing signature, another package's name, an unsupported bundle form or
 * an oversized hostile archive each fail with a fixed result, error number and monitor report, and
 * leave a map without packages. Each test writes the archive under the local folder and then calls
 * ensureMap. The last tests cover removing the transfer folder and refusing a metamap resource
 * whose package name climbs out of the root.
 */
#include <gtest/gtest.h>

#include <string>

#include "testsupport/ziptestsupport.h"
#include "update/nyraerrors.h"
#include "update/nyraresult.h"
#include "update/tests/heapusage.h"
#include "update/tests/mapload_support.h"

namespace {

using namespace maploadtest;

using MapLoad = MetamapFolder;

// The archive comes prepared from the test data instead of being signed by signedArchive, so
// loading works on a file that is already in place.
TEST_F(MapLoad, CommittedArchiveLoadsAsTheLocalMetamap) {
  fs::copy_file(kData + "nyrademo.mmz", m_local / "nyrademo.mmz");
  ASSERT_EQ(m_manager.ensureMap(), kNyraOk) << nyraErrorNumber();
  const std::shared_ptr<NyraMap> map = m_manager.map();
  ASSERT_NE(map->firstPackage(), nullptr);
  EXPECT_EQ(map->firstPackage()->m_name, "nyrademo");
  // The attention text is news only in a freshly fetched metamap.
  EXPECT_EQ(map->firstPackage()->m_attention, "");
  EXPECT_NE(map->findResource("README.TXT"), nullptr);
  // The run builds its metamap resource for the local archive and does not take it from the
  // metamap, so m_fromMetamap is false. Its target path joins folder and file with a slash, and
  // its transfer path puts a backslash after _xfer.
  NyraResource* file = m_manager.run().metamapResource();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->m_fromMetamap);
  EXPECT_EQ(std::string(file->target()->targetPath()), m_local.string() + "/nyrademo.mmz");
  EXPECT_EQ(std::string(file->target()->transferPath()), m_local.string() + "/_xfer\\nyrademo.mmz");
  // A second call finds the package and loads nothing.
  EXPECT_EQ(m_manager.ensureMap(), kNyraOk);
  // Equal shared pointers show that the second ensureMap kept the same map object.
  EXPECT_EQ(m_manager.map(), map);
}

TEST_F(MapLoad, PackageNameDifferingInCaseLoads) {
  // The manager's name differs from the archive's "nyrademo" only in case, so matching the package
  // must ignore case.
  m_manager.setPackageName("NyraDemo");
  writeLocal(metamapText(""));
  EXPECT_EQ(m_manager.ensureMap(), kNyraOk) << nyraErrorNumber();
  EXPECT_NE(m_manager.map()->firstPackage(), nullptr);
}

TEST_F(MapLoad, MissingLocalMetamapFailsWithoutReport) {
  // No archive is written, so the load fails and sets an error number but sends the monitor no
  // report. map() still returns a map, which is why firstPackage can be called on it.
  EXPECT_EQ(m_manager.ensureMap(), kNyraFailed);
  EXPECT_NE(nyraErrorNumber(), 0);
  EXPECT_EQ(m_manager.map()->firstPackage(), nullptr);
  EXPECT_TRUE(m_monitor.reports().empty());
}

struct VersionCase {
  const char* version;
  bool accepted;
};

class MapLoadVersions : public MetamapFolder, public testing::WithParamInterface<VersionCase> {};

// "1.7" shares the major number of the default "1.0" and loads. "2.0" and "0.9" change the major
// number and are refused.
TEST_P(MapLoadVersions, MajorVersionDecides) {
  writeLocal(metamapText("", GetParam().version));
  const int result = m_manager.ensureMap();
  if (GetParam().accepted) {
    EXPECT_EQ(result, kNyraOk);
    return;
  }
  EXPECT_EQ(result, kNyraFailed);
  EXPECT_EQ(nyraErrorNumber(), -5);
  // The report carries the refused version in its text, the error number as its value and the
  // archive's full path as its name.
  const Report report = m_monitor.find(-6);
  EXPECT_EQ(report.value, -5);
  EXPECT_EQ(report.text, "metamap version error.  nyra vers '" + std::string(GetParam().version) +
                             "', xml type 'nyra'");
  EXPECT_EQ(report.name, m_local.string() + "/nyrademo.mmz");
}

INSTANTIATE_TEST_SUITE_P(Versions, MapLoadVersions,
                         testing::Values(VersionCase{"2.0", false}, VersionCase{"0.9", false},
                                         VersionCase{"1.7", true}));

// checkVersion gives the same verdicts as loading, without a map or a file.
TEST(MapLoadVersion, CheckVersionFollowsTheBuilder) {
  EXPECT_TRUE(NyraMap::checkVersion("", "1.7"));
  EXPECT_FALSE(NyraMap::checkVersion("", "2.0"));
  EXPECT_FALSE(NyraMap::checkVersion("", "0.9"));
}

// Each row describes one broken archive: whether it is signed, the result ensureMap must return,
// the error number expected when that result is kNyraFailed, the start of the report text and the
// report's value.
struct FailureCase {
  const char* name;
  std::string text;
  bool sign;
  int result;
  int error;  // checked when result is 0
  const char* report;
  int value;
};

class MapLoadFailures : public MetamapFolder, public testing::WithParamInterface<FailureCase> {};

TEST_P(MapLoadFailures, ReportAndResult) {
  const FailureCase& c = GetParam();
  // Unsigned rows store the plain text in the archive without any signature statement.
  if (c.sign)
    writeLocal(c.text);
  else
    writeText(m_local / "nyrademo.mmz", mmzfixture::storedZip("nyrademo.mmm", c.text));
  EXPECT_EQ(m_manager.ensureMap(), c.result);
  if (c.result == kNyraFailed) {
    EXPECT_EQ(nyraErrorNumber(), c.error);
  }
  const Report report = m_monitor.find(-6);
  // Only the start of the report is compared, because the syntax report continues after "syntax
  // error: " with text this table does not fix.
  EXPECT_EQ(report.text.substr(0, std::string(c.report).size()), c.report);
  EXPECT_EQ(report.value, c.value);
  EXPECT_EQ(m_manager.map()->firstPackage(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapLoadFailures,
    testing::Values(FailureCase{"syntax", metamapText("resource a.txt { size 1 md5 }\n"), false,
                                kNyraMapSyntaxError, 0, "Line 7 syntax error: ", -11},
                    FailureCase{"unsigned", metamapText(""), false, kNyraFailed, -22,
                                "metamap corrupted or signature missing", -22},
                    FailureCase{"name mismatch", metamapText("", "1.0", "other"), true, kNyraFailed,
                                -15, "metamap package name mismatch", -15},
                    FailureCase{"sequence",
                                metamapText("bundle p[1.2] { mime zip, name p.zip, size 1, "
                                            "md5 6f5902ac237024bdd0c176cb93063dc4, autoextract "
                                            "from [1.1] }\n"),
                                true, kNyraMapIntegrity, 0,
                                "Unsupported sequence bundle type: application/zip", -11}),
    [](const auto& info) {
      // Spaces become underscores because gtest parameter names may hold only letters, digits and
      // underscores.
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// A hostile metamap archive, refused before its text builds anything:
// thousands of entries with long, distinct, deep folder names beside an
// unsigned text of about 1.6 MB of indexed locators, each of which would
// expand to twenty-one sources. The peak of resident memory while it is
// mounted, read and refused stays a small multiple of the archive.
TEST_F(MapLoad, HostileArchiveIsRefusedWithinASmallMultipleOfItsSize) {
  // Each of the 3000 entries gets a distinct name that keeps growing by folder segments until it
  // passes 460 characters, then "/f.txt" with empty contents.
  ziptest::ZipBuilder builder;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "r" + std::to_string(i);
    while (name.size() < 460)
      name += "/folder-" + std::to_string(i) + "-" + std::to_string(name.size());
    builder.add(name + "/f.txt", "", 0);
  }
  std::string text = metamapText("");
  // Locators are appended until the text reaches 1600 << 10 = 1,638,400 bytes. The "[1-21]" range
  // in each one is what would expand to twenty-one sources.
  for (int i = 0; text.size() < (size_t(1600) << 10); ++i)
    text += "locator l" + std::to_string(i) + " { indexed 'http://s[1-21].example/p" +
            std::to_string(i) + "/' }\n";
  // The signature statement holds no valid signature, so every round must end in the
  // corrupted-or-unsigned refusal.
  builder.add("nyrademo.mmm", text + "nyrademo signature ElGamal { 00 }\n", 0);
  builder.writeTo(m_local / "nyrademo.mmz");
  const size_t size = fs::file_size(m_local / "nyrademo.mmz");

  // The first load brings the code it runs into memory; the second is measured.
  for (int round = 0; round < 2; ++round) {
    // Only the second round resets the peak. A zero return means the peak cannot be reset here,
    // and the test is skipped instead of measured.
    const size_t before = round == 1 ? startPeakResident() : 0;
    if (round == 1 && before == 0) GTEST_SKIP() << "no peak of resident memory to reset";
    EXPECT_EQ(m_manager.ensureMap(), kNyraFailed);
    EXPECT_EQ(nyraErrorNumber(), -22);
    EXPECT_EQ(m_monitor.find(-6).text, "metamap corrupted or signature missing");
    if (round == 1) {
      // The rise of VmHWM, the kernel's peak resident figure, over the starting value must stay
      // below three times the archive's size on disk.
      EXPECT_LT(residentBytes("VmHWM") - before, 3 * size) << size << " bytes";
    }
  }
}

// No archive exists, so this ensureMap fails, and its result is not checked.
TEST_F(MapLoad, TransferFolderIsRemovedOnlyWhenEmpty) {
  m_manager.ensureMap();
  fs::create_directories(m_local / "_xfer" / "sub" / "deeper");
  // A tree that holds only empty folders is removed whole, and the call returns 0.
  EXPECT_EQ(m_manager.removeTransferDirectory(), 0);
  EXPECT_FALSE(fs::exists(m_local / "_xfer"));

  // A leftover file stays with the folders above it; one below the first
  // level makes the removal of the folder itself fail.
  writeText(m_local / "_xfer" / "left.bin", "x");
  fs::create_directories(m_local / "_xfer" / "empty");
  EXPECT_EQ(m_manager.removeTransferDirectory(), 0);
  EXPECT_TRUE(fs::exists(m_local / "_xfer" / "left.bin"));
  fs::remove(m_local / "_xfer" / "left.bin");
  writeText(m_local / "_xfer" / "sub" / "left.bin", "x");
  // A file one level down stops the removal: the call returns -1, sets kFolderNotEmpty and keeps
  // the file.
  EXPECT_EQ(m_manager.removeTransferDirectory(), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kFolderNotEmpty);
  EXPECT_TRUE(fs::exists(m_local / "_xfer" / "sub" / "left.bin"));
  // Nothing to do is no failure either.
  fs::remove_all(m_local / "_xfer");
  // When there is no _xfer folder at all, the call still returns 0.
  EXPECT_EQ(m_manager.removeTransferDirectory(), 0);
}

TEST_F(MapLoad, MetamapResourceRefusesAPackageNameThatLeavesTheRoot) {
  // A name with ".." and a backslash would place the metamap outside the local root.
  // createMetamapResource returns 0, sets the error number kNoMemory and leaves no resource.
  m_manager.setPackageName("..\\outside");
  m_manager.ensureMap();
  EXPECT_EQ(m_manager.run().createMetamapResource(), 0);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kNoMemory);
  EXPECT_EQ(m_manager.run().metamapResource(), nullptr);
}

}  // namespace
