// Whole update runs, each row a scenario: nyrahost loads libqxnyra.so and
// updates a package in a scratch folder from a file, HTTP (nginx) or FTP
// (pyftpdlib) source on loopback. Metamaps are signed with the committed test
// key; the patch library is the tests' stand-in.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/files.h"
#include "tools/tests/hostrun.h"
#include "update/tests/upgradedoubletest.h"

namespace {

namespace fs = std::filesystem;
using hostrun::bundleLine;
using hostrun::HostRun;
using hostrun::resourceLine;
using hostrun::zipBytes;
using testsupport::readText;
using testsupport::writeText;

using UpdateRun = hostrun::UpdateRunFixture;

// A check-only run against a metamap whose files already match the local copies: result 1, the run
// ends with the code-10 "package update succeeded" report, and no code-26 "update needed" report
// appears at all. The metamap names sub\b.txt with a backslash while the local copy lies at
// sub/b.txt, so the check finds the file through the backslash.
TEST_F(UpdateRun, UpToDateCheckOnlySucceeds) {
  for (const auto& [name, data] :
       {std::pair<std::string, std::string>{"a.txt", "alpha"}, {"sub/b.txt", "beta"}}) {
    offer(name, data);
    writeText(local / name, data);
  }
  publish(
      metamap(resourceLine("a.txt", "alpha") + resourceLine("sub\\b.txt", "beta"), fileLocator()));
  const HostRun run = host({"--check", "--source", fileSource()});
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_EQ(run.last().code, 10);
  EXPECT_EQ(run.last().name, "nyrademo");
  EXPECT_EQ(run.last().text, "package update succeeded");
  EXPECT_EQ(run.find(26), nullptr);
}

// Parameterised by source kind, "file", "http" or "ftp", which the branch in the test body turns
// into a source address.
class UpdateFrom : public UpdateRun, public testing::WithParamInterface<const char*> {};

// a.txt already matches, c.txt differs and new\b.txt is missing, so only the last two should be
// fetched, verified and moved, whatever the source kind.
TEST_P(UpdateFrom, AMissingAndAChangedFileAreFetchedAndMoved) {
  const std::string kind = GetParam();
  offer("a.txt", "alpha");
  // A file copy turns the metamap's backslash into a folder; HTTP and FTP
  // servers take the name as it is written.
  offer("new/b.txt", "beta");
  offer("new\\b.txt", "beta");
  offer("c.txt", "gamma, new");
  writeText(local / "a.txt", "alpha");
  writeText(local / "c.txt", "gamma, old");
  std::string address;
  if (kind == "file") {
    address = fileSource();
  } else if (kind == "http") {
    ASSERT_TRUE(startHttp());
    address = httpSource();
  } else {
    ASSERT_TRUE(startFtp());
    address = ftpSource();
  }
  // A file source is published with fileLocator() as its locator, a network source with its own
  // address, so the metamap sends the run back to the server it was started against.
  publish(metamap(resourceLine("a.txt", "alpha") + resourceLine("new\\b.txt", "beta") +
                      resourceLine("c.txt", "gamma, new"),
                  kind == "file" ? fileLocator() : address));
  const HostRun run = host({"--source", address});
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_EQ(run.last().code, 10) << run.output;
  // The reports name the file as the metamap writes it, with the backslash, although it lands at
  // new/b.txt.
  EXPECT_NE(run.find(15, "new\\b.txt"), nullptr) << "verified after the transfer";
  EXPECT_NE(run.find(8, "new\\b.txt"), nullptr) << "moved into place";
  EXPECT_NE(run.find(8, "c.txt"), nullptr);
  // a.txt matched before the run, so it gets no code-8 move report.
  EXPECT_EQ(run.find(8, "a.txt"), nullptr);
  EXPECT_EQ(readText(local / "new/b.txt"), "beta");
  EXPECT_EQ(readText(local / "c.txt"), "gamma, new");
  // The published metamap is kept in the install folder byte for byte as the installed one.
  EXPECT_EQ(readText(local / "nyrademo.mmz"), readText(source / "nyrademo.mmz"));
  // A successful run removes its transfer folder.
  EXPECT_FALSE(fs::exists(local / "_xfer"));
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateFrom, testing::Values("file", "http", "ftp"),
                         [](const auto& info) { return std::string(info.param); });

// A check with b.txt missing counts files=1 because a.txt already matches, and value and bytes are
// 5, the length of "beta!". No code-3 copy of b.txt begins and no transfer folder appears, so a
// check downloads nothing.
TEST_F(UpdateRun, CheckOnlyWithAMissingFileFetchesNothing) {
  offer("a.txt", "alpha");
  offer("b.txt", "beta!");
  writeText(local / "a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha") + resourceLine("b.txt", "beta!"), fileLocator()));
  const HostRun run = host({"--check", "--source", fileSource()});
  // Result 3 goes with the code-26 "package update needed" report.
  EXPECT_EQ(run.result(), 3) << run.output;
  EXPECT_EQ(run.last().code, 26);
  EXPECT_EQ(run.last().value, 5);
  EXPECT_EQ(run.last().text, "package update needed. files=1, bytes=5, moves=0, autoextracts=0");
  EXPECT_EQ(run.find(3, "b.txt"), nullptr);
  EXPECT_FALSE(fs::exists(local / "b.txt"));
  EXPECT_FALSE(fs::exists(local / "_xfer"));
}

// A bootstrap bundle that already lies in the install folder, with nothing offered at the source,
// still makes a check return 4 with code 18: autoextracts=1 and zero files, bytes and moves.
TEST_F(UpdateRun, ABootstrapBundleInPlaceNeedsABootstrapUpdate) {
  ziptest::ZipBuilder archive;
  archive.add("setup.bin", "setup");
  const std::string bytes = zipBytes(archive);
  writeText(local / "boot.zip", bytes);
  publish(metamap(bundleLine("boot", "boot.zip", bytes, "zip", "bootstrap"), fileLocator()));
  const HostRun run = host({"--check", "--source", fileSource()});
  EXPECT_EQ(run.result(), 4) << run.output;
  EXPECT_EQ(run.last().code, 18);
  EXPECT_EQ(run.last().text, "bootstrap update needed. files=0, bytes=0, moves=0, autoextracts=1");
}

// --cancel-after 3 makes the host answer false at its third callback.
TEST_F(UpdateRun, ACallbackAnsweringFalseCancels) {
  offer("a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  // Callbacks 1 and 2 are the metamap's copy; 3 begins the copy of a.txt.
  const HostRun run = host({"--cancel-after", "3", "--source", fileSource()});
  // Index 2 is the third callback, which must be the code-3 start of a.txt's copy, so the cancel
  // lands on the first package file.
  ASSERT_GE(run.callbacks.size(), 3u) << run.output;
  EXPECT_EQ(run.callbacks[2].code, 3);
  EXPECT_EQ(run.callbacks[2].name, "a.txt");
  // The cancel shows as result 0 and error -18, and the final -9 report carries -18 as its value.
  EXPECT_EQ(run.result(), 0);
  EXPECT_EQ(run.error(), -18);
  ASSERT_NE(run.find(-9), nullptr);
  EXPECT_EQ(run.find(-9)->value, -18);
  // The cancelled copy leaves no a.txt behind.
  EXPECT_FALSE(fs::exists(local / "a.txt"));
}

// A host that asks for every file to be verified again has the next run
// read every file, also those the same process fetched and verified itself:
// a file rewritten since with bytes of the same size and its modification
// time put back (as cp -p or touch -r leave it) is found changed and counted
// as needed. Without the reset, the run would take the word of its earlier
// verification and count nothing.
TEST_F(UpdateRun, AResetOfTheVerificationsReadsFetchedFilesAgain) {
  writeText(local / "a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  // Version A's metamap is made the installed one before 1.1 is published, so the first start has
  // a.txt to change and sub/c.txt to add.
  installMetamap();
  offer("a.txt", "alpha, 1.1");
  offer("sub/c.txt", "gamma");
  publish(metamap(resourceLine("a.txt", "alpha, 1.1") + resourceLine("sub\\c.txt", "gamma"),
                  fileLocator(), "1.1"));
  const hostrun::Files before = outside();
  hostrun::HostOptions options;
  // resumeWhen is given the host's output lines. It returns true only on the pause after the first
  // update's code-10 report, and before that it changes sub/c.txt in place.
  options.resumeWhen = [&](const std::string& line) {
    if (line != "paused at code 10") return false;
    // The update is in place: a file it fetched is changed where it lies.
    const fs::path file = local / "sub" / "c.txt";
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    // An fstream opened for in and out does not truncate, so "GAMMA" overwrites "gamma" and the
    // size stays 5 bytes.
    std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "GAMMA";
    // The access and modification times read before the write are put back, so size and mtime both
    // match what the first update saw.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    return true;
  };
  // --then chains a second start in the same process: version 1.1, check only, with
  // --reset-verifies.
  const HostRun run = host({"--pause-at-code", "10", "--source", fileSource(), "--then",
                            "--version", "1.1", "--check", "--reset-verifies"},
                           "1.0", options);
  ASSERT_EQ(run.updates.size(), 2u) << run.output;
  // The first update completes with 1; the second must find work and return 3.
  EXPECT_EQ(run.updates[0].first, 1);
  EXPECT_EQ(run.updates[1].first, 3) << run.output;
  EXPECT_EQ(run.last().code, 26);
  // files=1, bytes=5 is the 5-byte sub/c.txt alone; a.txt still matches.
  EXPECT_EQ(run.last().text, "package update needed. files=1, bytes=5, moves=0, autoextracts=0");
  EXPECT_EQ(readText(local / "a.txt"), "alpha, 1.1");
  EXPECT_EQ(readText(local / "sub/c.txt"), "GAMMA");
  // Neither start wrote anything outside the install folder.
  EXPECT_EQ(outside(), before);
}

TEST_F(UpdateRun, AFailedMoveEndsTheRun) {
  offer("a.txt", "alpha");
  // writeText creates a.txt as a folder holding user.dat, so the move of the fetched a.txt cannot
  // take its place.
  writeText(local / "a.txt" / "user.dat", "kept");  // a folder where the file belongs
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  const HostRun run = host({"--source", fileSource()});
  EXPECT_EQ(run.result(), 0) << run.output;
  // A blocked move gives error -13, a -8 report, and a final -9 report whose value is -13 and
  // whose text names the move.
  EXPECT_EQ(run.error(), -13);
  ASSERT_NE(run.find(-8), nullptr);
  ASSERT_NE(run.find(-9), nullptr);
  EXPECT_EQ(run.find(-9)->value, -13);
  EXPECT_EQ(run.find(-9)->text,
            "package update failed - a resource could not be moved to the target directory");
  // The user's file inside the blocking folder is untouched.
  EXPECT_EQ(readText(local / "a.txt" / "user.dat"), "kept");
}

// A run that fails after its moves and cannot undo one of them names the
// file and the place it cannot come back from, as the next start does.
TEST_F(UpdateRun, AnUndoThatFailsInTheRunNamesTheFile) {
  writeText(local / "a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  // With 1.0 installed, the 1.1 run replaces a.txt and sets the old copy aside under
  // _xfer\~replaced.
  installMetamap();
  offer("a.txt", "alpha, 1.1");
  ziptest::ZipBuilder archive;
  archive.add("x.txt", "ex");
  const std::string zip = zipBytes(archive);
  offer("data.zip", zip);
  // The bundle lacks a file its metamap lists: the run fails after the moves.
  publish(metamap(resourceLine("a.txt", "alpha, 1.1") +
                      bundleLine("data", "data.zip", zip, "zip", "autoextract") +
                      resourceLine("x.txt", "ex", ", bundle data") +
                      resourceLine("y.txt", "why", ", bundle data"),
                  fileLocator(), "1.1"));
  hostrun::HostOptions options;
  options.resumeWhen = [&](const std::string& line) {
    // Pausing at code 8 stops the run just after a move, before the bundle fault ends it.
    if (line != "paused at code 8") return false;
    // a.txt is in place, the one it replaced aside: a folder takes that place.
    const fs::path aside = local / "_xfer" / "~replaced" / "a.txt";
    // The set-aside file is removed and a folder of the same name, holding one file, is written in
    // its place, so putting a.txt back fails with "Is a directory".
    fs::remove(aside);
    writeText(aside / "in the way", "");
    return true;
  };
  const HostRun run = host({"--pause-at-code", "8", "--source", fileSource()}, "1.0", options);
  EXPECT_EQ(run.result(), 0) << run.output;
  // -14 is also the error the escaping zip entry test expects for a bundle fault.
  EXPECT_EQ(run.error(), -14);
  const hostrun::Callback* undo = run.find(-8);
  ASSERT_NE(undo, nullptr) << run.output;
  // The undo report carries value 21, and its text gives both paths with backslashes and names the
  // folder that keeps what was set aside.
  EXPECT_EQ(undo->value, 21);
  EXPECT_EQ(undo->text,
            "unable to put back what the run replaced: a.txt cannot be put back from "
            "_xfer\\~replaced\\a.txt (Is a directory); the files it set aside stay in "
            "_xfer\\~replaced, and no start gets further until someone has looked at a.txt and "
            "_xfer\\~replaced\\a.txt");
  // The run still ends with the -9 failure report after the failed undo.
  EXPECT_EQ(run.last().code, -9);
}

TEST_F(UpdateRun, WithoutASourceTheStartIsRefusedAndTheNextWorks) {
  offer("a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  // Nothing precedes --then, so the first start has no source; the second start gets one.
  const HostRun run = host({"--then", "--source", fileSource()});
  ASSERT_EQ(run.updates.size(), 2u) << run.output;
  // The refused first start ends with 8, and the following start succeeds with 1 and fetches
  // a.txt.
  EXPECT_EQ(run.updates[0].first, 8);
  EXPECT_EQ(run.updates[1].first, 1);
  EXPECT_EQ(readText(local / "a.txt"), "alpha");
}

TEST_F(UpdateRun, ASecondStartWhileOneRunsIsBusy) {
  offer("a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  // --start-twice makes the host start again while its first run is still going.
  const HostRun run = host({"--start-twice", "--source", fileSource()});
  ASSERT_EQ(run.updates.size(), 2u) << run.output;
  // The two entries are 2 and then 7, and the run still ends with code 10 and a.txt fetched, so
  // the second start does not disturb the one already running.
  EXPECT_EQ(run.updates[0].first, 2);
  EXPECT_EQ(run.updates[1].first, 7);
  EXPECT_EQ(run.last().code, 10);
  EXPECT_EQ(readText(local / "a.txt"), "alpha");
}

// label chooses how the published metamap is spoiled in the test body; value is the expected error
// and the -9 report's value; text is that report's text.
struct RefusedCase {
  const char* label;
  int value;
  const char* text;
};

class RefusedMetamap : public UpdateRun, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMetamap, EndsTheRunAndLeavesEveryLocalFileAlone) {
  const RefusedCase& c = GetParam();
  writeText(local / "a.txt", "alpha");
  writeText(local / "b.txt", "beta, installed");
  offer("a.txt", "alpha, changed");
  offer("b.txt", "beta, new");
  offer("c.txt", "gamma");
  const std::string installed =
      metamap(resourceLine("a.txt", "alpha") + resourceLine("b.txt", "beta, new"), fileLocator());
  publish(installed);
  // The first metamap is installed before the spoiled next one is published, so the refused run
  // has an installed state to leave alone.
  installMetamap();
  const std::string next =
      metamap(resourceLine("a.txt", "alpha, changed") + resourceLine("b.txt", "beta, new") +
                  resourceLine("c.txt", "gamma"),
              fileLocator());
  const std::string label = c.label;
  if (label == "tampered") {
    publish(next);
    std::string bytes = readText(source / "nyrademo.mmz");
    // "c.txt" becomes "d.txt" in the signed bytes, same length, so only the signature check can
    // catch the change.
    bytes.replace(bytes.find("c.txt"), 5, "d.txt");
    writeText(source / "nyrademo.mmz", bytes);
  } else if (label == "another_packages_key") {
    // A correctly formed metamap signed with another package's test key is refused just like a
    // changed one, with -22.
    publish(next, std::string(VENDRAK_SOURCE_DIR) + "/gamefs/tests/data/package.key");
  } else {
    publish(next);
    const std::string bytes = readText(source / "nyrademo.mmz");
    // Half the file is cut off, which fails loading with -20 instead of failing the signature
    // check.
    writeText(source / "nyrademo.mmz", bytes.substr(0, bytes.size() / 2));
  }
  const auto before = installedFiles();
  const HostRun run = host({"--source", fileSource()});
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), c.value);
  EXPECT_EQ(run.last().code, -9);
  EXPECT_EQ(run.last().value, c.value);
  EXPECT_EQ(run.last().text, c.text);
  // Refused before any transfer: c.txt's copy never begins.
  EXPECT_EQ(run.find(3, "c.txt"), nullptr);
  // Every local file is as it was before the run.
  EXPECT_EQ(installedFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateRun, RefusedMetamap,
    testing::Values(RefusedCase{"tampered", -22, "signature verification failed (fatal)"},
                    RefusedCase{"another_packages_key", -22,
                                "signature verification failed (fatal)"},
                    RefusedCase{"truncated", -20, "metamap load failed (fatal)"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UpdateRun, AZipBundleIsExtractedIntoPlaceAndRemoved) {
  ziptest::ZipBuilder archive;
  archive.add("x.txt", "ex");
  archive.add("sub/y.txt", "why");
  const std::string bytes = zipBytes(archive);
  offer("data.zip", bytes);
  publish(metamap(bundleLine("data", "data.zip", bytes, "zip", "autoextract") +
                      resourceLine("x.txt", "ex", ", bundle data") +
                      resourceLine("sub\\y.txt", "why", ", bundle data"),
                  fileLocator()));
  // Code 17 with "unzip processing" reports the extraction; each entry lands at its path and the
  // archive itself is removed.
  HostRun run = host({"--source", fileSource()});
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_NE(run.find(17, "unzip processing"), nullptr);
  EXPECT_EQ(readText(local / "x.txt"), "ex");
  EXPECT_EQ(readText(local / "sub/y.txt"), "why");
  EXPECT_FALSE(fs::exists(local / "data.zip"));
  // What the bundle brought is in place: nothing left to do.
  run = host({"--check", "--source", fileSource()});
  EXPECT_EQ(run.result(), 1) << run.output;
}

TEST_F(UpdateRun, AZipEntryThatLeavesTheRootStopsTheRun) {
  ziptest::ZipBuilder archive;
  archive.add("ok.txt", "ok");
  // An entry with "../../" would land outside the install folder if extracted as named.
  archive.add("../../escaped.txt", "escaped");
  const std::string bytes = zipBytes(archive);
  offer("evil.zip", bytes);
  publish(metamap(bundleLine("evil", "evil.zip", bytes, "zip", "autoextract") +
                      resourceLine("ok.txt", "ok", ", bundle evil"),
                  fileLocator()));
  const hostrun::Files before = outside();
  const HostRun run = host({"--source", fileSource()});
  // The run fails with -14 and the bundle processing error text.
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), -14);
  EXPECT_EQ(run.last().text, "package update failed (bundle processing error)");
  EXPECT_EQ(outside(), before);
  EXPECT_FALSE(fs::exists(local / "escaped.txt"));
  // ok.txt, a sound entry of the same archive, is not left in place either, so the bundle is not
  // partly applied.
  EXPECT_FALSE(fs::exists(local / "ok.txt"));
}

TEST_F(UpdateRun, APatchBundleGoesThroughThePatchLibrary) {
  writeText(local / "game.dat", "version 1.0");
  const std::string patch = upgradedouble::patch({{"game.dat", "version 1.1"}});
  offer("to11.pat", patch);
  // The patch bundle and its resource are tagged [1.1] and extract only "from [1.0]", which
  // matches the host version "1.0" passed below.
  publish(metamap(bundleLine("to11[1.1]", "to11.pat", patch, "patch", "autoextract from [1.0]") +
                      resourceLine("game.dat[1.1]", "version 1.1", ", bundle to11"),
                  fileLocator(), "1.1"));
  const HostRun run = host({"--source", fileSource()}, "1.0");
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_EQ(readText(local / "game.dat"), "version 1.1");
  EXPECT_FALSE(fs::exists(local / "to11.pat"));
  ASSERT_NE(run.find(16, "patch process"), nullptr);
  // Code 16 for "patch process" announces one patch in its sequence.
  EXPECT_EQ(run.find(16, "patch process")->text, "1 patches: begin patch sequence");
  // Applied from its transfer copy to a copy of the game in staging.
  EXPECT_EQ(readText(root / "double.log"), "PatchFiles " + (local / "_xfer/to11.pat").string() +
                                               " " + (local / "_xfer/~staged").string() + "\n");
}

TEST_F(UpdateRun, ABootstrapIsHandedToThePatchLibrarysRestart) {
  ziptest::ZipBuilder archive;
  archive.add("setup.bin", "setup");
  const std::string bytes = zipBytes(archive);
  offer("boot.zip", bytes);
  publish(metamap(bundleLine("boot", "boot.zip", bytes, "zip", "bootstrap") +
                      resourceLine("setup.bin", "setup", ", bundle boot"),
                  fileLocator()));
  // --restart passes "game --updated" as the command to run after the bootstrap.
  const HostRun run = host({"--restart", "game --updated", "--source", fileSource()});
  EXPECT_EQ(run.result(), 4) << run.output;
  EXPECT_EQ(run.last().code, 18);
  EXPECT_EQ(run.last().text, "bootstrap update is needed");
  // The patch library's log shows one restart call with that command and one pair from boot.zip to
  // the install folder.
  EXPECT_EQ(readText(root / "double.log"), "PatchFilesWithRestart 1 game --updated\npair " +
                                               (local / "boot.zip").string() + " " +
                                               local.string() + "\n");
  // boot.zip stays where it was fetched and setup.bin is not extracted by the run; both are left
  // to the restart.
  EXPECT_TRUE(fs::exists(local / "boot.zip"));
  EXPECT_FALSE(fs::exists(local / "setup.bin"));
}

}  // namespace
