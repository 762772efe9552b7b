/*
 * Tests process launching: runProcess runs a program and returns its exit status, while
 * spawnProcess and waitProcess split that into start and reap. Arguments must reach the program as
 * separate strings with no shell in between, and failures show as std::nullopt.
 */
#include "platform/os/spawn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace {

TEST(Spawn, ArgumentsReachTheProgramVerbatimWithoutAShell) {
  testsupport::TempFolder tmp;
  const std::string out = tmp / "out";
  // The argument holds separators, command substitution, a backtick and both quote kinds. Any
  // shell parsing would either run touch or split the text.
  const std::string tricky = "a b; touch " + (tmp / "pwned") + " $(id) `id` 'q' \"d\"";
  // printf writes each argument on a line of its own; a shell would have run
  // the commands hidden in the text instead.
  const std::optional<int> code =
      os::runProcess("sh", {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out, tricky, ""});
  // Under sh -c, "$0" is out, and "$@" is tricky plus the empty argument. So the output is tricky,
  // a newline, then one empty line.
  ASSERT_EQ(code, 0);
  EXPECT_EQ(testsupport::readText(out), tricky + "\n\n");
  EXPECT_NE(access((tmp / "pwned").c_str(), F_OK), 0);
}

TEST(Spawn, ExitCodesSignalsAndMissingPrograms) {
  EXPECT_EQ(os::runProcess("false", {}), 1);
  // A child killed by a signal reports 128 plus its number: 128 + 15 = 143 for SIGTERM on Linux.
  EXPECT_EQ(os::runProcess("sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
  // A program that cannot be started gives no code at all, not a made-up exit status.
  EXPECT_EQ(os::runProcess("no-such-program-here", {}), std::nullopt);
  EXPECT_EQ(os::spawnProcess("", {}), std::nullopt);
  const std::optional<int> pid = os::spawnProcess("true", {});
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(os::waitProcess(*pid), 0);
  // The first wait reaped the child, so the pid no longer refers to a child to wait for.
  EXPECT_EQ(os::waitProcess(*pid), std::nullopt) << "already collected";
}

}  // namespace
