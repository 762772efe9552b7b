#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "testsupport/probefolder.h"
#include "testsupport/scratchsettings.h"

namespace {

// The probe runs from a scratch folder of its own, so its report lands there.
TEST(LandrithEntry, AFaultOnTheMainThreadWritesOneReportTaggedMainThread) {
  testsupport::ScratchSettings settings;
  const testsupport::ProbeFolder probe("landrith_crashprobe");
  EXPECT_EQ(128 + SIGSEGV, probe.run({}));
  const std::string report = probe.read("ErrorLog.txt");
  ASSERT_FALSE(report.empty()) << "no report beside the program";
  EXPECT_NE(std::string::npos, report.find("Exception handler called in Main Thread."));
}

}  // namespace
