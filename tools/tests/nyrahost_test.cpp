/*
 * Runs nyrahost against the built library through a shell command, with stderr merged into stdout.
 * It checks printed lines and exit codes for a configured package, an unusable source and a
 * library that cannot be loaded.
 */
#include <gtest/gtest.h>

#include <string>

#include "testsupport/command.h"

namespace {

// Local to this file; hostrun::HostRun is a different type.
struct HostRun {
  std::string output;
  int exitCode = -1;
};

// Runs nyrahost on the built library with fixed, quoted arguments.
HostRun runHost(const std::string& arguments) {
  // Only the two built paths are quoted here. arguments go to the shell as written, so callers
  // quote them themselves.
  const std::string command = std::string("'") + NYRAHOST_FILE + "' --library '" +
                              QXNYRA_LIBRARY_FILE + "' " + arguments + " 2>&1";
  HostRun run;
  run.output = testsupport::commandOutput(command, &run.exitCode);
  return run;
}

// A line of the host's output that begins with start.
bool has(const HostRun& run, const std::string& start) {
  // rfind(start, 0) tests for a prefix at the very start; otherwise start must follow a newline.
  // Given "a\nQX -> 1", a start of "QX" matches.
  return run.output.rfind(start, 0) == 0 || run.output.find("\n" + start) != std::string::npos;
}

TEST(NyraHost, LoadsTheLibraryAndConfiguresAPackage) {
  const HostRun run = runHost(
      "--package Demo --version 1.0 --root /tmp/demo --server Mirror "
      "--restart 'demo -x' --reset-verifies --source http://h/demo");
  EXPECT_TRUE(has(run, "QXNyra_GetDLLVersion -> 1 errno=0")) << run.output;
  EXPECT_TRUE(has(run, "QXNyra_Initialize -> 1 errno=0")) << run.output;
  EXPECT_TRUE(has(run, "version \"1.0\"\n")) << run.output;
  EXPECT_TRUE(has(run, "QXNyra_SetPackageName -> 1 errno=0")) << run.output;
  EXPECT_TRUE(has(run, "QXNyra_SetServerPriority -> 1 errno=0")) << run.output;
  EXPECT_TRUE(has(run, "QXNyra_ResetLocalVerifies -> 5 errno=0")) << run.output;
  EXPECT_TRUE(has(run, "attention \"\"\n")) << run.output;
  EXPECT_TRUE(has(run, "QXNyra_Destroy -> 1 ")) << run.output;
}

TEST(NyraHost, ABogusSourceEndsWithNoUsableSource) {
  const HostRun run = runHost("--package Demo --source bogus --check");
  EXPECT_TRUE(has(run, "QXNyra_SetSourceURI -> 1 errno=0")) << run.output;
  EXPECT_TRUE(has(run, "QXNyra_UpdatePackageSync -> 8 ")) << run.output;
  EXPECT_EQ(run.exitCode, 1);
}

TEST(NyraHost, RefusesAMissingLibrary) {
  // This --library comes after the built one on the command line; the expected exit code is 2,
  // with a message naming the path.
  const HostRun run = runHost("--library /nonexistent/libqxnyra.so");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("cannot load /nonexistent/libqxnyra.so"), std::string::npos);
}

}  // namespace
