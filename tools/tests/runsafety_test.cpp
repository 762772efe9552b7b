// Whole update runs that must leave the game whole: a run either brings the
// install folder from version A to B exactly, or leaves it exactly at A,
// whatever fails on the way and wherever the process is killed; a metamap
// older than the installed game is refused; files from bundles count only
// when they match the metamap; and a host that calls the library from its
// callback and from other threads never deadlocks it. Each row runs nyrahost
// against a scratch install folder and checks the folder byte for byte, the
// run's result, and that nothing appeared outside the folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/ziptestsupport.h"
#include "tools/tests/hostrun.h"
#include "update/tests/upgradedoubletest.h"

namespace {

namespace fs = std::filesystem;
using hostrun::bundleLine;
using hostrun::Files;
using hostrun::HostOptions;
using hostrun::HostRun;
using hostrun::resourceLine;
using hostrun::zipBytes;
using testsupport::readText;
using testsupport::writeText;

// Version A of the game, as installed.
const Files kVersionA = {{"a.txt", "alpha"},
                         {"b.txt", "beta"},
                         {"game.dat", "game 1.0"},
                         {"old.dat", "dropped in 1.1"},
                         {"x.txt", "ex 1.0"}};
// Version B: a changed and a new loose file, a file a patch changes, one it
// deletes (B's metamap no longer lists it) and one it makes (B's metamap
// does not list it), and one a zip brings.
const Files kVersionB = {{"a.txt", "alpha, 1.1"},
                         {"b.txt", "beta"},
                         {"sub/c.txt", "gamma"},
                         {"game.dat", "game 1.1"},
                         {"made.dat", "made by the patch"},
                         {"x.txt", "ex 1.1"}};

ziptest::ZipBuilder::Entry zipEntry(const std::string& name, const std::string& data,
                                    int64_t headerSize = -1) {
  ziptest::ZipBuilder::Entry entry;
  entry.name = name;
  entry.data.assign(data.begin(), data.end());
  entry.uncompressedSizeField = headerSize;
  return entry;
}

class RunSafety : public hostrun::UpdateRunFixture {
 protected:
  // A in place with its metamap; the source offers B, its zip bundle made
  // of `zip` and its metamap with `zipContents` listed in that bundle.
  void offerUpdate(
      const std::vector<ziptest::ZipBuilder::Entry>& zip = {zipEntry("x.txt", "ex 1.1")},
      const std::string& zipContents = resourceLine("x.txt", "ex 1.1", ", bundle data"),
      const std::string& looseName = "sub\\c.txt") {
    install(kVersionA);
    std::string installed;
    for (const auto& [name, data] : kVersionA) installed += resourceLine(name, data);
    publish(metamap(installed, locator()));
    installMetamap();
    m_metamapA = readText(local / "nyrademo.mmz");

    for (const auto& [name, data] : kVersionB) offer(name, data);
    ziptest::ZipBuilder archive;
    for (const auto& entry : zip) archive.add(entry);
    const std::string zipData = zipBytes(archive);
    offer("data.zip", zipData);
    const std::string patch = upgradedouble::patch(
        {{"game.dat", "game 1.1"}, {"made.dat", "made by the patch"}}, {"old.dat"});
    offer("to11.pat", patch);
    publish(
        metamap(resourceLine("a.txt", "alpha, 1.1") + resourceLine("b.txt", "beta") +
                    resourceLine(looseName, "gamma") +
                    bundleLine("data", "data.zip", zipData, "zip", "autoextract") + zipContents +
                    bundleLine("to11[1.1]", "to11.pat", patch, "patch", "autoextract from [1.0]") +
                    resourceLine("game.dat[1.1]", "game 1.1", ", bundle to11"),
                locator(), "1.1"));
    m_metamapB = readText(source / "nyrademo.mmz");
  }

  // The source the metamaps' locator names: the source folder unless a row
  // serves it over HTTP or FTP.
  std::string locator() const { return m_locator.empty() ? fileLocator() : m_locator; }
  // A in place again, as offerUpdate installed it.
  void restoreVersionA() {
    fs::remove_all(local);
    install(kVersionA);
    writeText(local / "nyrademo.mmz", m_metamapA);
  }

  // The game files in the install folder, the metamap and the run's own
  // transfer folder aside.
  Files game() const {
    Files files = installedFiles();
    files.erase("nyrademo.mmz");
    return files;
  }
  void expectVersionA(const Files& extra = {}) {
    Files expected = kVersionA;
    expected.insert(extra.begin(), extra.end());
    EXPECT_EQ(game(), expected);
    EXPECT_EQ(readText(local / "nyrademo.mmz"), m_metamapA) << "the installed metamap stays";
  }
  void expectVersionB() {
    EXPECT_EQ(game(), kVersionB);
    EXPECT_EQ(readText(local / "nyrademo.mmz"), m_metamapB);
    EXPECT_FALSE(fs::exists(local / "_xfer"));
  }

  std::string m_locator;
  std::string m_metamapA;
  std::string m_metamapB;
};

TEST_F(RunSafety, ASuccessfulRunLeavesExactlyB) {
  offerUpdate();
  const Files before = outside();
  const HostRun run = host({"--source", fileSource()});
  EXPECT_EQ(run.result(), 1) << run.output;
  expectVersionB();
  EXPECT_EQ(outside(), before);
  EXPECT_EQ(host({"--check", "--source", fileSource()}, "1.1").result(), 1);
}

// A run that fails anywhere leaves the game exactly at A, its metamap too,
// and no bundle in the install folder.
struct FailureCase {
  const char* label;
  int error;             // the run's error number
  const char* reported;  // the text of a report that says why; null: none checked
  // Prepares the row's fault, given the scratch and the install folder.
  std::function<void(const fs::path&, const fs::path&)> arrange = {};
  std::vector<ziptest::ZipBuilder::Entry> zip = {};
  std::string zipContents = {};
  HostOptions options = {};
  Files extraInA = {};  // files of A besides the game's own
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.label;
}

class FailedRun : public RunSafety, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRun, LeavesExactlyA) {
  const FailureCase& c = GetParam();
  offerUpdate(
      c.zip.empty() ? std::vector{zipEntry("x.txt", "ex 1.1")} : c.zip,
      c.zipContents.empty() ? resourceLine("x.txt", "ex 1.1", ", bundle data") : c.zipContents);
  install(c.extraInA);
  if (c.arrange) c.arrange(root, local);
  if (HasFatalFailure() || IsSkipped()) return;
  const Files before = outside();
  HostOptions options = c.options;
  const HostRun run = host({"--source", fileSource()}, "1.0", options);
  std::system(("chattr -i '" + (local / "a.txt").string() + "' 2>/dev/null").c_str());
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), c.error);
  EXPECT_EQ(run.last().code, -9);
  if (c.reported) {
    bool found = false;
    for (const auto& callback : run.callbacks) found = found || callback.text == c.reported;
    EXPECT_TRUE(found) << "no report \"" << c.reported << "\"\n" << run.output;
  }
  expectVersionA(c.extraInA);
  EXPECT_EQ(outside(), before);
  // Nothing stays that a later run could take for part of the game.
  EXPECT_FALSE(fs::exists(local / "_xfer" / "~replaced"));
  EXPECT_FALSE(fs::exists(local / "_xfer" / "~staged"));
  EXPECT_FALSE(fs::exists(local / "_xfer" / "nyrademo.mmz"));
}

HostOptions withFileSizeLimit(uint64_t bytes) {
  HostOptions options;
  options.fileSizeLimit = bytes;
  return options;
}

const std::string kBomb(16u << 20, '\0');

INSTANTIATE_TEST_SUITE_P(
    RunSafety, FailedRun,
    testing::Values(
        FailureCase{"AFolderWhereANewFileGoes",
                    -13,
                    "error moving file from transfer directory to target directory",
                    nullptr,
                    {},
                    {},
                    {},
                    {{"sub/c.txt/saved.dat", "the player's"}}},
        FailureCase{"AFileThatCannotBeReplaced", -13, nullptr,
                    [](const fs::path&, const fs::path& install) {
                      const std::string file = (install / "a.txt").string();
                      if (std::system(("chattr +i '" + file + "' 2>/dev/null").c_str()) != 0)
                        GTEST_SKIP() << "no immutable files here (needs root and a file system "
                                        "that has them)";
                    }},
        FailureCase{"TheDiskFillingDuringTheUnzip",
                    -14,
                    nullptr,
                    nullptr,
                    {zipEntry("x.txt", "ex 1.1"), zipEntry("big.bin", std::string(4u << 20, 'z'))},
                    {},
                    withFileSizeLimit(1u << 20)},
        FailureCase{"AZipEntryThatLeavesTheFolder",
                    -14,
                    "Extraction of zip file failed: data.zip",
                    nullptr,
                    {zipEntry("x.txt", "ex 1.1"), zipEntry("../../x", "escaped")}},
        FailureCase{"APatchThatFails", -14, "disk full",
                    [](const fs::path& scratch, const fs::path&) {
                      writeText(scratch / "double.script", "return 7\nerror 7 disk full\n");
                    }},
        FailureCase{"AZipBomb",
                    -14,
                    "x.txt in data.zip has 16777216 bytes, the metamap gives 6",
                    nullptr,
                    {zipEntry("x.txt", kBomb)}},
        FailureCase{"AZipBombWithAHeaderThatLies",
                    -14,
                    "x.txt from data.zip does not match its md5 digest",
                    nullptr,
                    {zipEntry("x.txt", kBomb, 6)}},
        FailureCase{"AZipEntryWithOtherBytes",
                    -14,
                    "x.txt from data.zip does not match its md5 digest",
                    nullptr,
                    {zipEntry("x.txt", "ex 9.9")}},
        FailureCase{"AListedFileMissingFromItsZip",
                    -14,
                    "y.txt is missing from data.zip",
                    nullptr,
                    {zipEntry("x.txt", "ex 1.1")},
                    resourceLine("x.txt", "ex 1.1", ", bundle data") +
                        resourceLine("y.txt", "why", ", bundle data")}),
    [](const auto& info) { return std::string(info.param.label); });

// A bundle that brings files under the run's own folder, in any spelling:
// the journal and what the run put aside are never a target, and the run
// fails by a report that names the file.
INSTANTIATE_TEST_SUITE_P(
    OwnFolder, FailedRun,
    testing::Values(
        FailureCase{"AZipEntryOverTheJournal",
                    -14,
                    "refused: the file name \"_xfer\\~staged\\_XFER\\~moves.journal\" leads "
                    "into the update's own folder _xfer",
                    nullptr,
                    {zipEntry("x.txt", "ex 1.1"),
                     zipEntry("_XFER/~moves.journal", "qxnyra move journal 2\n")}},
        FailureCase{"AZipEntryAmongWhatTheRunPutAside",
                    -14,
                    "refused: the file name \"_xfer\\~staged\\_xfer\\~replaced\\a.txt\" leads "
                    "into the update's own folder _xfer",
                    nullptr,
                    {zipEntry("x.txt", "ex 1.1"), zipEntry("_xfer/~replaced/a.txt", "not alpha")}}),
    [](const auto& info) { return std::string(info.param.label); });

// A run killed while it changes the install folder is undone when the next
// run starts; killed once it ended, it leaves B.
struct KilledCase {
  const char* label;
  int pauseAt;  // the code of the report at which the process is killed
  bool leavesB;
};

class KilledRun : public RunSafety, public testing::WithParamInterface<KilledCase> {};

TEST_P(KilledRun, IsUndoneOrCompleteWhenTheNextRunStarts) {
  const KilledCase& c = GetParam();
  offerUpdate();
  const Files before = outside();
  HostOptions killAtPause;
  killAtPause.stopWhen = [&](const std::string& line) {
    return line == "paused at code " + std::to_string(c.pauseAt);
  };
  const HostRun killed = host(
      {"--pause-at-code", std::to_string(c.pauseAt), "--source", fileSource()}, "1.0", killAtPause);
  ASSERT_TRUE(killed.killed) << killed.output;

  const HostRun check = host({"--check", "--source", fileSource()}, c.leavesB ? "1.1" : "1.0");
  if (c.leavesB) {
    EXPECT_EQ(check.result(), 1) << check.output;
    EXPECT_EQ(game(), kVersionB);
  } else {
    EXPECT_EQ(check.result(), 3) << check.output;
    expectVersionA();
  }
  EXPECT_FALSE(fs::exists(local / "_xfer" / "~replaced"));
  EXPECT_FALSE(fs::exists(local / "_xfer" / "~staged"));

  const HostRun again = host({"--source", fileSource()}, c.leavesB ? "1.1" : "1.0");
  EXPECT_EQ(again.result(), 1) << again.output;
  expectVersionB();
  EXPECT_EQ(outside(), before);
}

INSTANTIATE_TEST_SUITE_P(RunSafety, KilledRun,
                         testing::Values(KilledCase{"WhileMovingFiles", 8, false},
                                         KilledCase{"WhileApplyingBundles", 19, false},
                                         // The patch's files moved in, the file it
                                         // deleted put aside.
                                         KilledCase{"WhileVerifyingAgain", 5, false},
                                         KilledCase{"AfterItEnded", 10, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A cancel answered to any report of a run, whatever the run was doing, is
// reported as a cancel: the run's last report is -9 with -18, the
// synchronous result 0 with error number -18, every failure reported on the
// way says canceled (no file is said to have failed its verification), and
// the game stays as it was. A cancel answered to the run's own report of
// its success comes after the run ended and changes nothing.
struct CancelCase {
  const char* label;
  const char* source;  // "file", "http" or "ftp": where the metamaps' locator points
  bool checkOnly;      // of B in place, which the check reads back whole
};

void PrintTo(const CancelCase& c, std::ostream* out) {
  *out << c.label;
}

class CanceledRun : public RunSafety, public testing::WithParamInterface<CancelCase> {};

TEST_P(CanceledRun, IsReportedAsACancelAtEveryReport) {
  const CancelCase& c = GetParam();
  ASSERT_TRUE(c.source == std::string("file") || startSource(c.source, m_locator));
  offerUpdate();
  std::vector<std::string> arguments = {"--source", fileSource()};
  std::string version = "1.0";
  if (c.checkOnly) {
    ASSERT_EQ(host(arguments).result(), 1);
    arguments.push_back("--check");
    version = "1.1";
  }
  const Files before = outside();
  const Files installed = installedFiles();
  const HostRun whole = host(arguments, version);
  ASSERT_EQ(whole.result(), 1) << whole.output;
  ASSERT_NE(whole.find(5), nullptr) << "the run reads back what it leaves in place";

  for (size_t at = 1; at <= whole.callbacks.size(); ++at) {
    const hostrun::Callback& point = whole.callbacks[at - 1];
    SCOPED_TRACE("cancel at report " + std::to_string(at) + " (the first run's: " + point.name +
                 " " + std::to_string(point.code) + " \"" + point.text + "\")");
    if (!c.checkOnly) restoreVersionA();
    std::vector<std::string> canceling = arguments;
    canceling.insert(canceling.end(), {"--cancel-after", std::to_string(at)});
    const HostRun run = host(canceling, version);
    // A run over HTTP or FTP may report more or less often than the first
    // did: what counts is the report the cancel answered in this run.
    if (run.callbacks.size() < at || run.callbacks[at - 1].code == 10) {
      EXPECT_EQ(run.result(), 1) << run.output;
      expectVersionB();
    } else {
      EXPECT_EQ(run.result(), 0) << run.output;
      EXPECT_EQ(run.error(), -18);
      EXPECT_EQ(run.last().code, -9) << run.output;
      EXPECT_EQ(run.last().value, -18);
      for (const hostrun::Callback& report : run.callbacks)
        EXPECT_TRUE(report.code >= 0 || report.value == -18)
            << report.name << " " << report.code << " " << report.value << " " << report.text;
      if (c.checkOnly) {
        EXPECT_EQ(installedFiles(), installed);
        EXPECT_EQ(hostrun::snapshot(local / "_xfer"), Files{}) << "a check fetches no file";
      } else {
        expectVersionA();
      }
    }
    EXPECT_EQ(outside(), before);
    EXPECT_FALSE(fs::exists(local / "_xfer" / "~replaced"));
    EXPECT_FALSE(fs::exists(local / "_xfer" / "~staged"));
    EXPECT_FALSE(fs::exists(local / "_xfer" / "nyrademo.mmz"));
    if (HasFailure()) break;  // the first point that fails tells the story
  }
}

INSTANTIATE_TEST_SUITE_P(RunSafety, CanceledRun,
                         testing::Values(CancelCase{"FromAFolder", "file", false},
                                         CancelCase{"OverHttp", "http", false},
                                         CancelCase{"OverFtp", "ftp", false},
                                         CancelCase{"CheckOnly", "file", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A journal a run left can be damaged, or planted to lead files out of the
// install folder: the next run touches nothing it names outside, sets it
// aside with what it may name, whole, and updates as usual.
TEST_F(RunSafety, AJournalThatIsDamagedOrLeadsOutsideChangesNothing) {
  offerUpdate();
  const std::vector<std::string> journals = {
      "not a journal at all\n",
      "qxnyra move journal 1\nmove\t..\\..\\..\\..\\stolen\ta.txt\t_xfer\\~replaced\\a.txt\n",
      "qxnyra move journal 1\nremove\ta.txt\t..\\..\\elsewhere\n",
  };
  for (const std::string& journal : journals) {
    SCOPED_TRACE(journal);
    writeText(local / "_xfer" / "~moves.journal", journal);
    writeText(local / "_xfer" / "~replaced" / "keep.dat", "put aside by someone");
    writeText(local / "_xfer" / "~staged" / "keep.dat", "staged by someone");
    const Files before = outside();
    const HostRun run = host({"--check", "--source", fileSource()});
    EXPECT_EQ(run.result(), 3) << run.output;
    expectVersionA();
    EXPECT_EQ(outside(), before);
    EXPECT_EQ(readText(local / "_xfer" / "~moves.journal.damaged"), journal);
    EXPECT_EQ(readText(local / "_xfer" / "~replaced.damaged" / "keep.dat"), "put aside by someone")
        << "what a journal that cannot be read may name is kept";
    EXPECT_EQ(readText(local / "_xfer" / "~staged.damaged" / "keep.dat"), "staged by someone");
    fs::remove_all(local / "_xfer");
  }
}

TEST_F(RunSafety, AnOlderMetamapIsRefusedAndChangesNothing) {
  offerUpdate();
  // Validly signed, but for 1.0 while the host is at 1.1.
  publish(metamap(resourceLine("a.txt", "alpha") + resourceLine("b.txt", "beta"), fileLocator(),
                  "1.0"));
  const Files before = outside();
  const Files installedBefore = installedFiles();
  const HostRun run = host({"--source", fileSource()}, "1.1");
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), -20);
  EXPECT_EQ(run.last().code, -9);
  EXPECT_EQ(run.last().text, "metamap refused: older than the installed version (fatal)");
  ASSERT_NE(run.find(-6), nullptr);
  EXPECT_EQ(run.find(-6)->text,
            "metamap refused: its package version 1.0 is older than the installed version 1.1");
  EXPECT_EQ(installedFiles(), installedBefore);
  EXPECT_EQ(outside(), before);
  EXPECT_FALSE(fs::exists(local / "_xfer")) << "the refused metamap is not kept";
}

// Names in a metamap that lead outside the install folder or into the
// update's own places there, or that are longer than a name or a path may be
// here, are refused with a report that names them and says why; the game and its metamap stay as
// they were, and nothing is written anywhere else.
struct RefusedNameCase {
  const char* label;
  std::string packageAttributes;
  std::string resourceName;
  int value;  // of the file's failure report
  std::string text;
};

void PrintTo(const RefusedNameCase& c, std::ostream* out) {
  *out << c.label;
}

class RefusedName : public RunSafety, public testing::WithParamInterface<RefusedNameCase> {};

TEST_P(RefusedName, IsRefusedByNameWithItsReason) {
  const RefusedNameCase& c = GetParam();
  install(kVersionA);
  offer("c.txt", "gamma");
  publish("<?nyra version=\"1.0\"?>\nplatform win = \"Win32\";\nlocator main { source \"" +
          fileLocator() + "\" }\nwin package nyrademo[1.0] { locator main" + c.packageAttributes +
          " }\n" + resourceLine(c.resourceName, "gamma"));
  const Files installed = installedFiles();
  const Files before = outside();
  const HostRun run = host({"--source", fileSource()});
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), -12);
  ASSERT_NE(run.find(-7), nullptr) << run.output;
  EXPECT_EQ(run.find(-7)->name, c.resourceName);
  EXPECT_EQ(run.find(-7)->value, c.value);
  EXPECT_EQ(run.find(-7)->text, c.text);
  EXPECT_EQ(run.last().code, -9);
  EXPECT_EQ(installedFiles(), installed);
  EXPECT_EQ(outside(), before);
}

const std::string kLongName(300, 'n');
const std::string kLongPath = std::string(150, 'a') + "\\" + std::string(150, 'b');
const std::string kDeepPath = [] {
  std::string path;
  for (int depth = 0; depth < 80; ++depth) path += "dir\\";
  return path + "c.txt";
}();
constexpr int kNameTooLong = 38;

INSTANTIATE_TEST_SUITE_P(
    RunSafety, RefusedName,
    testing::Values(
        RefusedNameCase{
            "AFileNameThatLeadsOutside", "", "..\\..\\c.txt", 22,
            "refused: the file name \"..\\..\\c.txt\" leads outside the local root folder"},
        RefusedNameCase{"ARootPathThatLeadsOutside", ", rootpath \"..\\elsewhere\"", "c.txt", 22,
                        "refused: the package's rootpath \"..\\elsewhere\" leads outside the "
                        "local root folder"},
        RefusedNameCase{"AFileNameInTheUpdatesOwnFolder", "", "_XFER\\~moves.journal", 22,
                        "refused: the file name \"_XFER\\~moves.journal\" leads into the "
                        "update's own folder _xfer"},
        RefusedNameCase{"TheUpdatesLockFile", "", "_xfer.lock", 22,
                        "refused: the file name \"_xfer.lock\" leads into the update's own "
                        "file _xfer.lock"},
        RefusedNameCase{"AFileNameInThePackagesTransferFolder", ", rootpath \"pkg\"",
                        "_xfer\\c.txt", 22,
                        "refused: the file name \"_xfer\\c.txt\" leads into the update's own "
                        "folder pkg\\_xfer"},
        RefusedNameCase{"ARootPathInTheUpdatesOwnFolder", ", rootpath \"_Xfer\\pkg\"", "c.txt", 22,
                        "refused: the package's rootpath \"_Xfer\\pkg\" leads into the "
                        "update's own folder _xfer"},
        RefusedNameCase{"ANameLongerThanANameMayBe", "", kLongName, kNameTooLong,
                        "refused: the file name \"" + kLongName + "\" is too long for this system"},
        RefusedNameCase{"APathLongerThanAPathMayBe", "", kLongPath, kNameTooLong,
                        "refused: the file name \"" + kLongPath + "\" is too long for this system"},
        RefusedNameCase{"EightyFoldersDeep", "", kDeepPath, kNameTooLong,
                        "refused: the file name \"" + kDeepPath + "\" is too long for this system"},
        RefusedNameCase{
            "ARootPathTooLongForAnyFile", ", rootpath \"" + kLongPath + "\"", "c.txt", kNameTooLong,
            "refused: the package's rootpath \"" + kLongPath + "\" is too long for this system"}),
    [](const auto& info) { return std::string(info.param.label); });

// Every callback calls the exports, and so does another thread of the host
// all the while: a reset of the verifications among them waits for the next
// run, so this one still ends at B. A deadlock is found in seconds.
TEST_F(RunSafety, ExportsCalledFromCallbacksAndAnotherThreadNeverDeadlock) {
  offerUpdate();
  const Files before = outside();
  HostOptions options;
  options.timeLimitSeconds = 10;
  const HostRun run = host({"--reenter", "--source", fileSource()}, "1.0", options);
  ASSERT_FALSE(run.killed) << "the run hung\n" << run.output;
  EXPECT_EQ(run.updates, (std::vector<std::pair<int, int>>{{1, 0}})) << run.output;
  expectVersionB();
  EXPECT_EQ(outside(), before);
}

// A second host on the same install folder while the first one works,
// whatever it does there and whatever the second is asked: the second
// changes nothing, says why, and the first ends at B.
struct SecondHostCase {
  const char* label;
  int firstPausedAt;  // the code of the first host's report it is held at
  std::vector<std::string> secondArguments;
};

class TwoHosts : public RunSafety, public testing::WithParamInterface<SecondHostCase> {};

TEST_P(TwoHosts, TheSecondChangesNothingAndTheFirstEndsAtB) {
  const SecondHostCase& c = GetParam();
  offerUpdate();
  const Files before = outside();
  std::vector<std::string> second = c.secondArguments;
  second.insert(second.end(), {"--source", fileSource()});
  HostRun secondRun;
  HostOptions holdFirst;
  holdFirst.resumeWhen = [&](const std::string& line) {
    if (line != "paused at code " + std::to_string(c.firstPausedAt)) return false;
    secondRun = host(second);
    return true;
  };
  const HostRun first =
      host({"--pause-at-code", std::to_string(c.firstPausedAt), "--source", fileSource()}, "1.0",
           holdFirst);
  EXPECT_EQ(secondRun.updates, (std::vector<std::pair<int, int>>{{7, 16}})) << secondRun.output;
  ASSERT_EQ(secondRun.callbacks.size(), 1u) << secondRun.output;
  EXPECT_EQ(secondRun.callbacks[0].code, -9);
  EXPECT_EQ(secondRun.callbacks[0].value, 16);
  EXPECT_EQ(secondRun.callbacks[0].text, "another update is running in " + local.string());
  EXPECT_EQ(first.result(), 1) << first.output;
  expectVersionB();
  EXPECT_EQ(outside(), before);
}

INSTANTIATE_TEST_SUITE_P(
    RunSafety, TwoHosts,
    testing::Values(SecondHostCase{"UpdatingWhileTheFirstFetches", 15, {}},
                    SecondHostCase{"UpdatingWhileTheFirstMovesFiles", 8, {}},
                    SecondHostCase{"CheckingWhileTheFirstMovesFiles", 8, {"--check"}},
                    SecondHostCase{"UpdatingWhileTheFirstAppliesBundles", 19, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Links planted where the run keeps its own files: the run is refused
// before anything moves, by a report that names the link, also when a
// journal there names a game file.
struct PlantedCase {
  const char* label;
  const char* place;    // below the install folder
  const char* shown;    // as the report names it
  std::string journal;  // a journal left in _xfer first, if any
};

class PlantedLink : public RunSafety, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLink, RefusesTheRunAndNothingMoves) {
  const PlantedCase& c = GetParam();
  offerUpdate();
  writeText(root / "outside" / "victim.dat", "victim");
  fs::create_directories((local / c.place).parent_path());
  if (!c.journal.empty()) writeText(local / "_xfer" / "~moves.journal", c.journal);
  fs::create_directory_symlink(root / "outside", local / c.place);
  const Files before = outside();
  for (const bool checkOnly : {true, false}) {
    SCOPED_TRACE(checkOnly ? "check only" : "update");
    const HostRun run = host({checkOnly ? "--check" : "--async", "--source", fileSource()});
    EXPECT_EQ(run.updates, (std::vector<std::pair<int, int>>{{0, 13}})) << run.output;
    ASSERT_EQ(run.callbacks.size(), 1u) << run.output;
    EXPECT_EQ(run.callbacks[0].code, -9);
    EXPECT_EQ(run.callbacks[0].value, 13);
    EXPECT_EQ(run.callbacks[0].text, std::string("refused: ") + c.shown +
                                         " in the local root folder is a symbolic link; remove "
                                         "it, then start the update again");
    expectVersionA();
    EXPECT_EQ(outside(), before);
    EXPECT_TRUE(fs::is_symlink(local / c.place));
  }
}

INSTANTIATE_TEST_SUITE_P(
    RunSafety, PlantedLink,
    testing::Values(
        PlantedCase{"TheTransferFolder", "_xfer", "_xfer", ""},
        PlantedCase{"TheStagingFolder", "_xfer/~staged", "_xfer\\~staged", ""},
        PlantedCase{"TheAsideFolder", "_xfer/~replaced", "_xfer\\~replaced", ""},
        PlantedCase{"TheAsideFolderWithAJournalNamingAGameFile", "_xfer/~replaced",
                    "_xfer\\~replaced",
                    "qxnyra move journal 1\nmove\ta.txt\t_xfer\\new\\a.txt\t_xfer\\~replaced\\a."
                    "txt\n"},
        PlantedCase{"TheJournal", "_xfer/~moves.journal", "_xfer\\~moves.journal", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// A run killed while it moved files, whose undo the next start cannot
// finish: that start says which file and why, and where what the run set
// aside is kept, and moves nothing more; once the place holds what the
// journal says, the next start undoes it.
TEST_F(RunSafety, AnUndoThatCannotFinishSaysWhyAndTheNextStartFinishesIt) {
  offerUpdate();
  writeText(local / "a.txt", "alpha, 1.1");
  fs::create_directories(local / "_xfer" / "~replaced" / "a.txt" / "in the way");
  const std::string journal =
      "qxnyra move journal 1\nmove\ta.txt\t_xfer\\a.txt\t_xfer\\~replaced\\a.txt\n";
  writeText(local / "_xfer" / "~moves.journal", journal);
  const Files before = outside();
  const HostRun stuck = host({"--check", "--source", fileSource()});
  EXPECT_EQ(stuck.updates, (std::vector<std::pair<int, int>>{{0, -13}})) << stuck.output;
  ASSERT_EQ(stuck.callbacks.size(), 1u) << stuck.output;
  EXPECT_EQ(stuck.callbacks[0].code, -8);
  EXPECT_EQ(stuck.callbacks[0].value, -13);
  EXPECT_EQ(stuck.callbacks[0].text,
            "the update that was interrupted cannot be undone: a.txt cannot be put back from "
            "_xfer\\~replaced\\a.txt (Is a directory); the files it set aside stay in "
            "_xfer\\~replaced, and no start gets further until someone has looked at a.txt and "
            "_xfer\\~replaced\\a.txt");
  EXPECT_EQ(readText(local / "a.txt"), "alpha, 1.1") << "nothing more moved";
  EXPECT_EQ(readText(local / "_xfer" / "~moves.journal"), journal);

  fs::remove_all(local / "_xfer" / "~replaced" / "a.txt");
  writeText(local / "_xfer" / "~replaced" / "a.txt", "alpha");
  const HostRun again = host({"--source", fileSource()});
  EXPECT_EQ(again.result(), 1) << again.output;
  expectVersionB();
  EXPECT_EQ(outside(), before);
}

// A link of the player's in the game's place of a file B changes: the run
// sets the link aside as the link, and when the run fails later, the link
// comes back as it was, and the next run is not refused.
TEST_F(RunSafety, APlayersLinkThatAFailedRunSetAsideComesBackAsItWas) {
  offerUpdate({zipEntry("x.txt", "ex 1.1")},
              resourceLine("x.txt", "ex 1.1", ", bundle data") +
                  resourceLine("y.txt", "why", ", bundle data"),
              "data\\units.tdf");
  offer("data/units.tdf", "gamma");
  writeText(root / "otherdisk" / "units.tdf", "units 1.0");
  fs::create_directories(local / "data");
  fs::create_symlink(root / "otherdisk" / "units.tdf", local / "data" / "units.tdf");
  const Files installed = installedFiles();
  const Files before = outside();
  const HostRun run = host({"--source", fileSource()});
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), -14);
  EXPECT_NE(run.find(8, "data\\units.tdf"), nullptr) << "B's file moved in\n" << run.output;
  EXPECT_EQ(run.find(-8), nullptr) << run.output;
  EXPECT_EQ(installedFiles(), installed);
  EXPECT_EQ(outside(), before);
  EXPECT_FALSE(fs::exists(local / "_xfer" / "~replaced"));
  const HostRun next = host({"--check", "--source", fileSource()});
  EXPECT_EQ(next.result(), 3) << next.output;
}

// What lies where the journal of a killed run says it put something aside,
// but is not what the journal says it put there, is none of the game's: the
// next start names it, moves nothing and keeps the journal.
struct UnaccountedCase {
  const char* label;
  const char* recorded;  // what the journal says stood in a.txt's place
  std::function<void(const fs::path& aside, const fs::path& scratch)> plant;
};

void PrintTo(const UnaccountedCase& c, std::ostream* out) {
  *out << c.label;
}

class UnaccountedAside : public RunSafety, public testing::WithParamInterface<UnaccountedCase> {};

TEST_P(UnaccountedAside, IsRefusedAndNothingMoves) {
  const UnaccountedCase& c = GetParam();
  offerUpdate();
  writeText(local / "a.txt", "alpha, 1.1");
  writeText(root / "elsewhere" / "a.txt", "not the game's");
  const fs::path aside = local / "_xfer" / "~replaced" / "a.txt";
  fs::create_directories(aside.parent_path());
  c.plant(aside, root);
  const std::string journal = std::string("qxnyra move journal 2\nmove\ta.txt\t_xfer\\a.txt\t") +
                              "_xfer\\~replaced\\a.txt\t" + c.recorded + "\n";
  writeText(local / "_xfer" / "~moves.journal", journal);
  const Files before = outside();
  const Files planted = hostrun::snapshot(local / "_xfer");
  const HostRun run = host({"--check", "--source", fileSource()});
  EXPECT_EQ(run.updates, (std::vector<std::pair<int, int>>{{0, -13}})) << run.output;
  ASSERT_EQ(run.callbacks.size(), 1u) << run.output;
  EXPECT_EQ(run.callbacks[0].text,
            "the update that was interrupted cannot be undone: a.txt cannot be put back from "
            "_xfer\\~replaced\\a.txt (Permission denied); the files it set aside stay in "
            "_xfer\\~replaced, and no start gets further until someone has looked at a.txt and "
            "_xfer\\~replaced\\a.txt");
  EXPECT_EQ(readText(local / "a.txt"), "alpha, 1.1") << "nothing moved";
  EXPECT_EQ(hostrun::snapshot(local / "_xfer"), planted);
  EXPECT_EQ(outside(), before);
}

INSTANTIATE_TEST_SUITE_P(
    RunSafety, UnaccountedAside,
    testing::Values(UnaccountedCase{"ALinkWhereAFileWasPutAside", "file",
                                    [](const fs::path& aside, const fs::path& scratch) {
                                      fs::create_symlink(scratch / "elsewhere" / "a.txt", aside);
                                    }},
                    UnaccountedCase{"AnotherLinkThanTheOnePutAside", "link:../../a.txt",
                                    [](const fs::path& aside, const fs::path& scratch) {
                                      fs::create_symlink(scratch / "elsewhere" / "a.txt", aside);
                                    }},
                    UnaccountedCase{
                        "AFileWhereNothingStood", "none",
                        [](const fs::path& aside, const fs::path&) { writeText(aside, "alpha"); }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
