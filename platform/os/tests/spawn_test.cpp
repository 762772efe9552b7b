#include "platform/os/spawn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(Spawn, ArgumentsReachTheProgramVerbatimWithoutAShell) {
  char folder[] = "/tmp/spawn_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string out = std::string(folder) + "/out";
  const std::string tricky = "a b; touch " + std::string(folder) + "/pwned $(id) `id` 'q' \"d\"";
  // printf writes each argument on a line of its own; a shell would have run
  // the commands hidden in the text instead.
  const std::optional<int> code =
      os::runProcess("sh", {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out, tricky, ""});
  ASSERT_EQ(code, 0);
  std::ifstream in(out);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, tricky + "\n\n");
  EXPECT_NE(access((std::string(folder) + "/pwned").c_str(), F_OK), 0);
  std::system(("rm -rf " + std::string(folder)).c_str());
}

TEST(Spawn, ExitCodesSignalsAndMissingPrograms) {
  EXPECT_EQ(os::runProcess("false", {}), 1);
  EXPECT_EQ(os::runProcess("sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
  EXPECT_EQ(os::runProcess("no-such-program-here", {}), std::nullopt);
  EXPECT_EQ(os::spawnProcess("", {}), std::nullopt);
  const std::optional<int> pid = os::spawnProcess("true", {});
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(os::waitProcess(*pid), 0);
  EXPECT_EQ(os::waitProcess(*pid), std::nullopt) << "already collected";
}

}  // namespace
