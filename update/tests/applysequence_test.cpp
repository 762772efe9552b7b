// The patch and unzip sequences, with the stand-in patch library. The folder
// of the library (QXNYRA_PATCH_DIR) is read once per process; every test runs
// in a process of its own.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ziptestsupport.h"
#include "update/localfiles/nyrastaging.h"
#include "update/model/nyrapatchsequence.h"
#include "update/model/nyraunzipsequence.h"
#include "update/nyraerrors.h"
#include "update/nyraresult.h"
#include "update/tests/transfertestsupport.h"
#include "update/tests/upgradedoubletest.h"

namespace {

using namespace transfertest;

// This is the package fixture for the sequence tests. It steers the patch library through a script
// file and reads its calls back from a log file. It also builds verified bundles and one staging
// folder for the sequences to work on.
class Sequences : public PackageFixture {
 protected:
  // Both variables name files under the fixture root. calls() reads the log and script() writes
  // the script, so every test sees only its own calls.
  void SetUp() override {
    PackageFixture::SetUp();
    setenv("UPGRADE_DOUBLE_LOG", (m_root / "double.log").c_str(), 1);
    setenv("UPGRADE_DOUBLE_SCRIPT", (m_root / "double.script").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("UPGRADE_DOUBLE_LOG");
    unsetenv("UPGRADE_DOUBLE_SCRIPT");
    PackageFixture::TearDown();
  }

  // The folder is read once per process, so this must come before the test's first sequence run.
  // Without it the library is looked for nowhere, which the Nowhere case below expects to fail
  // with 2.
  static void useLibraryIn(const std::string& folder) {
    setenv("QXNYRA_PATCH_DIR", folder.c_str(), 1);
  }
  void script(const std::string& text) { writeText(m_root / "double.script", text); }
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::istringstream in(readText(m_root / "double.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The type is looked up first and added only when missing, so bundles of one type share a single
  // entry.
  NyraMimeType* mimeType(const char* type) {
    if (NyraMimeType* known = m_map->addMimeType(nullptr, type)) return known;
    return m_map->addMimeType(type, type);
  }
  // An automatically extracted bundle, verified in place in the package
  // folder.
  NyraBundle* bundle(const std::string& name, const std::string& data, const char* type,
                     bool bootstrap = false) {
    // Size and MD5 are taken from the data written below, and the target is marked verified, so a
    // sequence takes the file from the package folder without transferring it.
    NyraBundle* entry = m_map->addBundle(name.c_str(), "*", "1", true);
    m_map->checkUniqueName(entry, name.c_str());
    entry->m_size = uint32_t(data.size());
    entry->setDigest(NyraDigest::kMd5, md5Text(data).c_str());
    entry->mime = mimeType(type);
    entry->bootstrap = bootstrap;
    writeText(inTarget(name), data);
    target(entry)->setVerified(true, false);
    return entry;
  }
  NyraBundle* patch(const std::string& name, const std::string& data, bool bootstrap = false) {
    return bundle(name, data, "application/rtpatch", bootstrap);
  }
  NyraBundle* zip(const std::string& name, const ziptest::ZipBuilder& archive,
                  bool bootstrap = false) {
    const std::vector<uint8_t> bytes = archive.finish();
    return bundle(name, std::string(bytes.begin(), bytes.end()), "application/zip", bootstrap);
  }

  std::string managerRoot() const { return m_local.string() + "/"; }
  // Where the sequences apply bundles, and a file of the package there.
  NyraStaging* staging() {
    // The staging object is created on first use and shared by every sequence of a test, so later
    // checks see what all of them staged. The last test resets it to start over.
    if (!m_staging) m_staging = std::make_unique<NyraStaging>(m_manager);
    return m_staging.get();
  }
  fs::path staged(const std::string& name) const {
    return m_local / "_xfer" / "~staged" / "game" / name;
  }
  std::vector<Report> reportsFrom(size_t first) const {
    const std::vector<Report> all = m_monitor.reports();
    // first is clamped to the number of reports, so a start past the end gives an empty list
    // instead of an invalid iterator.
    return {all.begin() + std::ptrdiff_t(std::min(first, all.size())), all.end()};
  }

  std::unique_ptr<NyraStaging> m_staging;
};

TEST_F(Sequences, PatchesApplyInOrderAndLeaveNoPatchBehind) {
  useLibraryIn(upgradedouble::folder("full"));
  NyraPatchSequence sequence(*m_run, managerRoot(), "restart me", staging());
  // Both patches write game/a.txt. Applying them in add order leaves the second one's "two" in the
  // staging folder.
  sequence.add(patch("p1.pat", upgradedouble::patch({{"game/a.txt", "one"}})));
  sequence.add(patch("p2.pat", upgradedouble::patch({{"game/a.txt", "two"}, {"game/b.txt", "b"}})));
  std::vector<NyraRestartPair> pairs;
  EXPECT_EQ(sequence.run(false, pairs), kNyraOk);

  EXPECT_EQ(readText(staged("a.txt")), "two");
  EXPECT_EQ(readText(staged("b.txt")), "b");
  EXPECT_FALSE(fs::exists(inTarget("a.txt"))) << "the package folder waits for the run's moves";
  // Patches applied from the package folder go with the run's moves.
  EXPECT_EQ(staging()->removals(), (std::vector<std::string>{(m_local / "game\\p1.pat").string(),
                                                             (m_local / "game\\p2.pat").string()}));
  // Each patch is handed to the library with the staging folder as destination, one call per patch
  // in add order.
  const std::string folder = (m_local / "_xfer" / "~staged").string();
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"PatchFiles " + inTarget("p1.pat").string() + " " + folder,
                                      "PatchFiles " + inTarget("p2.pat").string() + " " + folder}));
  const std::vector<Report> reports = m_monitor.reports();
  // 16 opens the sequence, 19 opens a patch, 20 is one file's progress and 17 closes. p1 has one
  // file and p2 has two, so p2's first progress, 1 of 2, is the 50 percent of reports[4]. The
  // closing value 2 counts the patches.
  ASSERT_EQ(m_monitor.codes(), (std::vector<int>{16, 19, 20, 19, 20, 20, 17}));
  EXPECT_EQ(reports[0].text, "2 patches: begin patch sequence");
  EXPECT_EQ(reports[1].text, "begin processing patch: p1.pat");
  EXPECT_EQ(reports[4].text, "2 1 (50 percent complete.  total files this patch: 2, completed: 1");
  EXPECT_EQ(reports[4].value, 50);
  EXPECT_EQ(reports[6].text, "end patch sequence");
  EXPECT_EQ(reports[6].value, 2);
  for (const Report& report : reports) EXPECT_EQ(report.name, "patch process");
}

TEST_F(Sequences, StatusesOfThePatchLibraryBecomeReports) {
  useLibraryIn(upgradedouble::folder("full"));
  // Each script line makes the library give one status or progress callback, and the last one sets
  // its return value.
  script(
      "status 1 files: 12\n"
      "status 2   Patching x  \n"
      "status 3 code 27\n"
      "status 4 done\n"
      "status 0\n"
      "status 7 seven\n"
      "status 10 ten\n"
      "status 11 eleven\n"
      "progress 3 4 75\n"
      "return 0\n");
  NyraPatchSequence sequence(*m_run, managerRoot(), "", staging());
  sequence.add(patch("p.pat", "not read"));
  std::vector<NyraRestartPair> pairs;
  ASSERT_EQ(sequence.run(false, pairs), kNyraOk);
  struct Expected {
    int code;
    int value;
    std::string text;
  };
  // Statuses carry numbers into later ones. The 12 of status 1 comes back with status 2 as 12 *
  // 65536 + 1 = 786433, and the 27 of status 3 comes back with status 4. The text of status 2
  // loses its surrounding spaces.
  const std::vector<Expected> expected = {
      {25, 0, ""},
      {23, 12 * 65536 + 1, "Patching x"},
      {25, 0, ""},
      {21, 27 * 65536 + 1, "done"},
      {25, 1, ""},
      {24, 0x70001, "seven"},
      {22, 0x90001, "ten"},
      {24, 11 * 65536 + 1, "Unknown status result: 11\n"},
      {20, 75, "4 3 (75 percent complete.  total files this patch: 4, completed: 3"},
  };
  const std::vector<Report> reports = reportsFrom(2);  // after 16 and 19
  ASSERT_EQ(reports.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].code, expected[i].code);
    EXPECT_EQ(reports[i].value, expected[i].value);
    EXPECT_EQ(reports[i].text, expected[i].text);
  }
  EXPECT_EQ(reports.back().code, 17);
}

TEST_F(Sequences, APatchThatFailsKeepsItsFileAndSaysWhy) {
  useLibraryIn(upgradedouble::folder("full"));
  struct Case {
    const char* script;
    int result;
    const char* text;  // of the failure report; null: none
  };
  // Return 5 ends as a cancel with no failure report. Any other nonzero return is an external
  // error, and its text is the library's error text when there is one. -3 shows as 4294967293,
  // which is 2^32 - 3.
  const Case cases[] = {
      {"return 5\n", kNyraCanceled, nullptr},
      {"return 7\nerror 7 disk full\n", kNyraExternalError, "disk full"},
      {"return 7\n", kNyraExternalError, "Undefined external error: 7"},
      {"return -3\n", kNyraExternalError, "Undefined external error: 4294967293"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    script(c.script);
    const size_t before = m_monitor.reports().size();
    NyraPatchSequence sequence(*m_run, managerRoot(), "", staging());
    // A static counter gives each case its own patch file, p1.pat, p2.pat and so on, so no case
    // reuses an earlier case's file.
    static int number = 0;
    const std::string name = "p" + std::to_string(++number) + ".pat";
    sequence.add(patch(name, "x"));
    std::vector<NyraRestartPair> pairs;
    setNyraErrorNumber(0);
    EXPECT_EQ(sequence.run(false, pairs), c.result);
    EXPECT_TRUE(fs::exists(inTarget(name)));
    const std::vector<Report> reports = reportsFrom(before);
    if (!c.text) {
      EXPECT_EQ(reports.back().code, 19);
      continue;
    }
    EXPECT_EQ(nyraErrorNumber(), -14);
    EXPECT_EQ(reports.back().code, -16);
    EXPECT_EQ(reports.back().value, -14);
    EXPECT_EQ(reports.back().text, c.text);
  }
}

TEST_F(Sequences, ACancelStopsThePatchAtTheLibrarysNextCallback) {
  useLibraryIn(upgradedouble::folder("full"));
  script("progress 1 2 50\n");
  NyraPatchSequence sequence(*m_run, managerRoot(), "", staging());
  sequence.add(patch("p.pat", upgradedouble::patch({{"game/a.txt", "new"}})));
  // The cancel comes before the run and takes hold at the library's first progress callback, so no
  // file is staged and the patch file stays.
  m_run->cancel();
  std::vector<NyraRestartPair> pairs;
  EXPECT_EQ(sequence.run(false, pairs), kNyraCanceled);
  EXPECT_FALSE(fs::exists(staged("a.txt")));
  EXPECT_TRUE(fs::exists(inTarget("p.pat")));
}

// One way the patch library can be unusable. The fields are a label that names the test instance,
// the folder variant, the error number expected in errno and in the report, and whether the report
// names the library's full path.
struct UnusableCase {
  const char* label;
  const char* variant;  // null: no folder set
  int value;
  bool namesTheFile;
};

class UnusablePatchLibrary : public Sequences, public testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusablePatchLibrary, IsReportedOnceAndNothingIsApplied) {
  const UnusableCase& c = GetParam();
  if (c.variant) useLibraryIn(upgradedouble::folder(c.variant));
  NyraPatchSequence sequence(*m_run, managerRoot(), "", staging());
  sequence.add(patch("p.pat", upgradedouble::patch({{"game/a.txt", "new"}})));
  std::vector<NyraRestartPair> pairs;
  // An unusable library fails the sequence with kNyraFailed and exactly one -16 report, with no 16
  // or 19 report before it.
  EXPECT_EQ(sequence.run(false, pairs), kNyraFailed);
  EXPECT_EQ(nyraErrorNumber(), c.value);
  ASSERT_EQ(m_monitor.codes(), std::vector<int>{-16});
  const Report report = m_monitor.reports()[0];
  EXPECT_EQ(report.value, c.value);
  EXPECT_EQ(report.text, c.namesTheFile ? "unable to map function address(s) to " +
                                              upgradedouble::folder(c.variant) + "/libupgrade.so"
                                        : std::string("unable to open libupgrade.so"));
  EXPECT_FALSE(fs::exists(staged("a.txt")));
}

// No folder and an unloadable library both give 2 with the generic text. A library that loads but
// lacks an export gives -16 and names its path.
INSTANTIATE_TEST_SUITE_P(Sequences, UnusablePatchLibrary,
                         testing::Values(UnusableCase{"Nowhere", nullptr, 2, false},
                                         UnusableCase{"NotLoadable", "unloadable", 2, false},
                                         UnusableCase{"MissingExport", "noerrortext", -16, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The package folder is written by the update: a library there loads only as
// a resource of the metamap whose bytes match it.
TEST_F(Sequences, ALibraryInTheLocalRootLoadsOnlyAsAMatchingResource) {
  // The library's exact bytes are copied into the package folder, and the patch folder is pointed
  // there.
  const std::string library = readText(upgradedouble::folder("full") + "/libupgrade.so");
  writeText(inTarget("tools/libupgrade.so"), library);
  useLibraryIn(inTarget("tools").string());
  NyraBundle* p = patch("p.pat", upgradedouble::patch({{"game/a.txt", "new"}}));
  auto runPatch = [&] {
    NyraPatchSequence sequence(*m_run, managerRoot(), "", staging());
    sequence.add(p);
    std::vector<NyraRestartPair> pairs;
    return sequence.run(false, pairs);
  };
  EXPECT_EQ(runPatch(), kNyraFailed);
  EXPECT_EQ(m_monitor.reports().back().text, "unable to open libupgrade.so");

  NyraResource* shipped = resource("tools\\libupgrade.so", library + "other bytes");
  // The size matches the library while the digest is of other bytes, so only the digest can reject
  // it.
  shipped->m_size = uint32_t(library.size());
  target(shipped)->setVerified(true, false);
  EXPECT_EQ(runPatch(), kNyraFailed) << "the digest does not match";

  // Once the MD5 matches the file, the library loads and the patch applies.
  shipped->setDigest(NyraDigest::kMd5, md5Text(library).c_str());
  EXPECT_EQ(runPatch(), kNyraOk);
  EXPECT_EQ(readText(staged("a.txt")), "new");
}

TEST_F(Sequences, BootstrapBundlesOfBothKindsGoToOneRestartCall) {
  useLibraryIn(upgradedouble::folder("full"));
  NyraPatchSequence patches(*m_run, managerRoot(), "host --again");
  patches.add(patch("boot.pat", "patch bytes", true));
  ziptest::ZipBuilder archive;
  archive.add("game/new.txt", "new");
  NyraUnzipSequence zips(*m_run, managerRoot(), "host --again");
  zips.add(zip("boot.zip", archive, true));

  std::vector<NyraRestartPair> pairs;
  // Run with true, the patch sequence leaves its pair in the vector and makes no library call. The
  // zip sequence, run with false, adds its own pair and makes one restart call carrying both,
  // hence the count 2, then empties the vector.
  EXPECT_EQ(patches.run(true, pairs), kNyraBootstrapUpdateNeeded);
  EXPECT_EQ(nyraErrorNumber(), -17);
  EXPECT_EQ(pairs.size(), 1u);
  EXPECT_EQ(zips.run(false, pairs), kNyraBootstrapUpdateNeeded);
  EXPECT_TRUE(pairs.empty());
  // The restart call receives the command line given to the sequences, and each pair joins a
  // bundle file with the local root.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "PatchFilesWithRestart 2 host --again",
                         "pair " + inTarget("boot.pat").string() + " " + m_local.string(),
                         "pair " + inTarget("boot.zip").string() + " " + m_local.string()}));
  EXPECT_EQ(m_monitor.codes(), (std::vector<int>{18, 18}));
  EXPECT_EQ(m_monitor.reports()[1].text, "bootstrap update is needed");
  EXPECT_EQ(m_monitor.reports()[1].name, "unzip processing");
  EXPECT_FALSE(fs::exists(inTarget("new.txt"))) << "applied only after the host ends";

  // A failing restart call gives an external error and a -16 report with the library's error text.
  script("restart 3\nerror 3 cannot restart\n");
  EXPECT_EQ(zips.run(false, pairs), kNyraExternalError);
  EXPECT_EQ(m_monitor.reports().back().code, -16);
  EXPECT_EQ(m_monitor.reports().back().text, "cannot restart");
}

TEST_F(Sequences, ZipsExtractIntoTheStagingFolder) {
  ziptest::ZipBuilder first;
  first.add("game/x.txt", "x");
  first.add("top.txt", "top");
  ziptest::ZipBuilder second;
  second.add("game/sub/y.txt", "y");
  // Paths inside an archive are relative to the local root, not to the zip's own folder.
  // sub/two.zip puts game/sub/y.txt at staged("sub/y.txt"), and top.txt lands at the staging root.
  NyraUnzipSequence sequence(*m_run, managerRoot(), "", staging());
  sequence.add(zip("one.zip", first));
  sequence.add(zip("sub/two.zip", second));
  std::vector<NyraRestartPair> pairs;
  EXPECT_EQ(sequence.run(false, pairs), kNyraOk);
  EXPECT_EQ(readText(staged("x.txt")), "x");
  EXPECT_EQ(readText(m_local / "_xfer" / "~staged" / "top.txt"), "top");
  EXPECT_EQ(readText(staged("sub/y.txt")), "y");
  std::string refusal;
  // survey accepts the staged files. The two zips are queued for removal and the three extracted
  // files for moves.
  ASSERT_TRUE(staging()->survey(refusal)) << refusal;
  EXPECT_EQ(staging()->removals().size(), 2u) << "the zips go with the run's moves";
  EXPECT_EQ(staging()->moves().size(), 3u);
  const std::vector<Report> reports = m_monitor.reports();
  // There is one 20 per extracted file. The first zip's second file is 2 of 2, which reports[3]
  // shows as 100.
  ASSERT_EQ(m_monitor.codes(), (std::vector<int>{16, 19, 20, 20, 19, 20, 17}));
  EXPECT_EQ(reports[0].text, "2 zips: begin unzip sequence");
  EXPECT_EQ(reports[0].name, "unzip processing");
  EXPECT_EQ(reports[4].name, "sub/two.zip");
  EXPECT_EQ(reports[4].text, "begin processing zip: sub/two.zip");
  EXPECT_EQ(reports[3].text, "2 2 (total files this zip: 2, completed: 2");
  EXPECT_EQ(reports[3].value, 100);
  EXPECT_EQ(reports[6].value, 2);
}

TEST_F(Sequences, AZipThatFailsStopsTheSequence) {
  ziptest::ZipBuilder escaping;
  escaping.add("game/fine.txt", "fine");
  escaping.add("../evil.txt", "evil");
  struct Case {
    const char* label;
    std::string data;
    int value;
    std::string text;
  };
  const std::vector<uint8_t> escapingBytes = escaping.finish();
  // Both cases keep the zip and report -16 under the zip's name. The corrupt file's text ends in
  // its target path, and the escaping one's text ends in its name.
  const Case cases[] = {
      {"not a zip", "plain text", 9, "Invalid or corrupted zip file: "},
      {"leaves the root", std::string(escapingBytes.begin(), escapingBytes.end()), 22,
       "Extraction of zip file failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = std::string(c.label[0] == 'n' ? "a" : "b") + ".zip";
    NyraUnzipSequence sequence(*m_run, managerRoot(), "", staging());
    NyraBundle* entry = bundle(name, c.data, "application/zip");
    sequence.add(entry);
    std::vector<NyraRestartPair> pairs;
    EXPECT_EQ(sequence.run(false, pairs), kNyraExternalError);
    EXPECT_EQ(nyraErrorNumber(), -14);
    const Report failure = m_monitor.reports().back();
    EXPECT_EQ(failure.code, -16);
    EXPECT_EQ(failure.value, c.value);
    EXPECT_EQ(failure.name, name);
    EXPECT_EQ(failure.text,
              c.text + (c.value == 9 ? std::string(entry->target()->targetPath()) : name));
    EXPECT_TRUE(fs::exists(inTarget(name)));
  }
  // The archive's first entry is harmless, yet nothing of it is extracted: the whole archive is
  // refused, not just the escaping entry.
  EXPECT_FALSE(fs::exists(m_root / "evil.txt"));
  EXPECT_FALSE(fs::exists(m_local / "evil.txt"));
  EXPECT_FALSE(fs::exists(staged("fine.txt"))) << "nothing of an archive that leaves the root";
}

// Reports "stop" to the run once the first file is out.
class CancelingMonitor : public RecordingMonitor {
 public:
  explicit CancelingMonitor(NyraRun& run) : m_run(run) {}
  void report(const char* name, NyraStatus* status) override {
    RecordingMonitor::report(name, status);
    // 20 is the progress after one file, so the cancel lands right after the first file is
    // extracted.
    if (status->code == 20) m_run.cancel();
  }

 private:
  NyraRun& m_run;
};

// A cancel is no failure of the zip: the sequence ends as canceled, with no
// report that the zip could not be extracted, whether the cancel cut an
// extraction short or came before a zip started.
TEST_F(Sequences, ACancelDuringExtractionEndsItAsCanceled) {
  CancelingMonitor canceling(*m_run);
  // This monitor is a local of the test, so the fixture's monitor is put back at the end.
  m_manager.setMonitor(&canceling);
  ziptest::ZipBuilder archive;
  archive.add("game/1.txt", "1");
  archive.add("game/2.txt", "2");
  NyraUnzipSequence sequence(*m_run, managerRoot(), "", staging());
  sequence.add(zip("a.zip", archive));
  sequence.add(zip("b.zip", archive));
  std::vector<NyraRestartPair> pairs;
  // The cancel after a.zip's first file ends the sequence before its second file and before b.zip.
  EXPECT_EQ(sequence.run(false, pairs), kNyraCanceled);
  EXPECT_EQ(canceling.reports().back().code, 20) << "the file extracted, and no failure";
  EXPECT_FALSE(fs::exists(staged("2.txt")));

  NyraUnzipSequence next(*m_run, managerRoot(), "", staging());
  next.add(zip("c.zip", archive));
  const size_t before = canceling.reports().size();
  // The run stays canceled, so a new sequence stops before opening its zip.
  EXPECT_EQ(next.run(false, pairs), kNyraCanceled);
  EXPECT_EQ(canceling.reports().size(), before + 1);  // only "begin unzip sequence"
  m_manager.setMonitor(&m_monitor);
}

TEST_F(Sequences, AnEmptySequenceHasNothingToDo) {
  std::vector<NyraRestartPair> pairs;
  // With nothing added, both sequences answer kNyraLogicError and report nothing, not even 16.
  EXPECT_EQ(NyraPatchSequence(*m_run, managerRoot(), "").run(false, pairs), kNyraLogicError);
  EXPECT_EQ(NyraUnzipSequence(*m_run, managerRoot(), "").run(false, pairs), kNyraLogicError);
  EXPECT_TRUE(m_monitor.reports().empty());
}

}  // namespace

// The staging folder is written by outside code: what moves in from it is a
// plain file under a name that stays below the local root, or the run fails
// naming what it found.
TEST_F(Sequences, OnlyPlainFilesMoveInFromTheStagingFolder) {
  const fs::path folder = m_local / "_xfer" / "~staged";
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { fs::create_symlink("/etc/passwd", folder / "game" / "link"); },
       "refused: _xfer\\~staged\\game\\link is a symbolic link"},
      {[&] { writeText(folder / "game" / "..\\..\\up.txt", "up"); },
       "refused: the file name \"_xfer\\~staged\\game\\..\\..\\up.txt\" leads outside the local "
       "root folder"},
      {[&] { ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0); },
       "refused: _xfer\\~staged\\pipe is not a plain file"},
  };
  // Each case starts from a fresh staging object and folder and plants one bad entry next to a
  // good file. It then expects survey to refuse, naming the entry relative to the local root in
  // backslash form.
  for (const auto& [plant, refused] : cases) {
    SCOPED_TRACE(refused);
    m_staging.reset();
    fs::remove_all(folder);
    staging();
    writeText(folder / "game" / "ok.txt", "ok");
    plant();
    std::string refusal;
    EXPECT_FALSE(staging()->survey(refusal));
    EXPECT_EQ(refusal, refused);
    // Not even ok.txt is queued: one refused entry stops every move.
    EXPECT_TRUE(staging()->moves().empty());
  }
}
