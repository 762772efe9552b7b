#include "editortestapp.h"
#include "platform/os/spawn.h"

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The probe runs from a scratch folder of its own, so its report lands there.
TEST(LandrithEntry, AFaultOnTheMainThreadWritesOneReportTaggedMainThread) {
  editortest::UseOwnRegistry();
  const fs::path folder = editortest::ScratchFolder();
  const fs::path probe = folder / "landrith_crashprobe";
  fs::copy_file(VENDRAK_TEST_BINARY_DIR "/landrith_crashprobe", probe);
  const std::optional<int> code = os::runProcess(probe.string(), {});
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(128 + SIGSEGV, *code);
  std::ifstream in(folder / "ErrorLog.txt");
  ASSERT_TRUE(in) << "no report beside the program";
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("Exception handler called in Main Thread."));
}

}  // namespace
