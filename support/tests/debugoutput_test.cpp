/*
 * Checks the library's debug aids: the error box and its caption, the abort call and its exit when
 * SIGABRT is ignored, the floating-point exception masks chosen by switches, and the debug helper,
 * run through the probe program with a stub library that logs the number it was called with.
 */
#include "support/debugoutput.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "support/tests/probe.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/tempfolder.h"

namespace {

TEST(DebugAids, ErrorBoxIsCaptionedVendrak) {
  testsupport::ScopedMessageBoxes boxes;
  Vendrak_ErrorBox("Something failed\n");
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Something failed\n");
  EXPECT_EQ(boxes.shown()[0].caption, "Vendrak");
  EXPECT_EQ(Vendrak_GetLibraryVersion(), 1000);
  EXPECT_FALSE(Vendrak_IsDebuggerPresent());
}

TEST(DebugAidsDeathTest, AbortProgramRaisesTheAbortSignal) {
  EXPECT_EXIT(Vendrak_AbortProgram(), testing::KilledBySignal(SIGABRT), "");
  // EXPECT_EXIT runs the statement in a child, so ignoring SIGABRT there stays in that child; with
  // the signal ignored the program ends with code 3 instead.
  EXPECT_EXIT((std::signal(SIGABRT, SIG_IGN), Vendrak_AbortProgram()), testing::ExitedWithCode(3),
              "");
}

TEST(DebugAids, FloatingPointExceptionsFollowTheSwitches) {
  struct Case {
    std::vector<std::string> switches;
    const char* unmasked;
  };
  // A later -fpunofussy undoes -fpufussy, leaving both exceptions masked.
  const Case cases[] = {{{}, "0"}, {{"-fpufussy"}, "1"}, {{"-fpufussy", "-fpunofussy"}, "0"}};
  for (const Case& c : cases) {
    const ProbeRun run = runProbe("fpu", c.switches);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["divbyzero"], c.unmasked) << testing::PrintToString(c.switches);
    EXPECT_EQ(run["invalid"], c.unmasked);
  }
}

TEST(DebugAids, DebugHelperRunsThenTheProgramEnds) {
  testsupport::TempFolder folder;
  const std::string log = folder / "log";
  setenv("DEBUG_HELPER_LOG", log.c_str(), 1);
  // Lets the probe find the stub library, which writes the number it gets, here 7, to
  // DEBUG_HELPER_LOG.
  setenv("LD_LIBRARY_PATH", VENDRAK_TEST_BINARY_DIR, 1);

  EXPECT_EQ(runProbe("debughelper", {}).exitCode, 128 + SIGABRT);
  std::ifstream in(log);
  std::string number;
  in >> number;
  EXPECT_EQ(number, "7");
  // The log is removed so the check below shows the older helper wrote nothing.
  unlink(log.c_str());

  // The older helper is not installed: an error box, and the end all the same.
  EXPECT_EQ(runProbe("debughelperold", {}).exitCode, 128 + SIGABRT);
  EXPECT_NE(access(log.c_str(), F_OK), 0);
}

}  // namespace
