// A cancel from another thread at the very end of each phase of a run: once
// the phase's wait has ended, after the run has counted the phase's failures
// and before it looks for a cancel. A cancel counts a failure too, so a run
// that looked for the cancel first would see that failure without its cancel.
// The run ends as canceled, no report on the way calls the cancel anything
// else, and the game is as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files.h"
#include "update/model/nyrarun.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/tests/mapload_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;
using transfertest::md5Text;

using Files = std::map<std::string, std::string>;

const Files kVersionA = {{"a.txt", "alpha"}, {"b.txt", "beta"}};
const Files kVersionB = {{"a.txt", "alpha, 1.1"}, {"b.txt", "beta"}, {"sub/c.txt", "gamma"}};

struct CancelCase {
  const char* label;
  int phase;       // at whose end the cancel comes
  bool checkOnly;  // a check of B in place when inB, else of A
  bool inB;
};

void PrintTo(const CancelCase& c, std::ostream* out) {
  *out << c.label;
}

class CanceledAtAPhasesEnd : public maploadtest::MetamapFolder,
                             public testing::WithParamInterface<CancelCase> {
 protected:
  // The package's metamap: its files, from the source folder.
  std::string metamap(const Files& files, const std::string& version) const {
    std::string source = m_source.string();
    std::replace(source.begin(), source.end(), '/', '\\');
    std::string text =
        "<?nyra version=\"1.0\"?>\nplatform win = \"Win32\";\nlocator main { source "
        "\"file://" +
        source + "\" }\nwin package nyrademo[" + version + "] { locator main }\n";
    for (const auto& [path, data] : files) {
      std::string name = path;
      std::replace(name.begin(), name.end(), '/', '\\');
      text += "resource " + name + " { size " + std::to_string(data.size()) + ", md5 " +
              md5Text(data) + " }\n";
    }
    return text;
  }
  Files game() const {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(m_local)) {
      const std::string name = fs::relative(entry.path(), m_local).string();
      if (entry.is_regular_file() && name != "nyrademo.mmz" && name.rfind("_xfer", 0) != 0)
        files[name] = readText(entry.path());
    }
    return files;
  }
};

TEST_P(CanceledAtAPhasesEnd, EndsAsCanceledAndLeavesTheGameAsItWas) {
  const CancelCase& c = GetParam();
  const Files& installed = c.inB ? kVersionB : kVersionA;
  for (const auto& [name, data] : installed) writeText(m_local / name, data);
  writeLocal(metamap(installed, c.inB ? "1.1" : "1.0"));
  const std::string installedMetamap = readText(m_local / "nyrademo.mmz");
  for (const auto& [name, data] : kVersionB) writeText(m_source / name, data);
  writeText(m_source / "nyrademo.mmz", signedArchive(metamap(kVersionB, "1.1")));
  m_manager.setPackageVersion(c.inB ? "1.1" : "1.0");
  m_manager.setSourceAddress(("file://\"" + m_source.string() + "\"").c_str());

  std::atomic<bool> canceled{false};
  m_manager.run().onPhaseWaited([&](int phase) {
    if (phase != c.phase || canceled.exchange(true)) return;
    std::thread([&] { m_manager.cancel(); }).join();
  });
  const int result = m_manager.updatePackage(c.checkOnly, true);
  const int error = nyraErrorNumber();
  m_manager.run().onPhaseWaited(nullptr);

  ASSERT_TRUE(canceled) << "the phase did not end";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, -18);
  const std::vector<transfertest::Report> reports = m_monitor.reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().code, -9);
  EXPECT_EQ(reports.back().value, -18) << reports.back().text;
  for (const transfertest::Report& report : reports)
    EXPECT_TRUE(report.code >= 0 || report.value == -18)
        << report.name << " " << report.code << " " << report.value << " " << report.text;
  EXPECT_EQ(game(), installed);
  EXPECT_EQ(readText(m_local / "nyrademo.mmz"), installedMetamap);
  EXPECT_FALSE(fs::exists(m_local / "_xfer" / "~replaced"));
  EXPECT_FALSE(fs::exists(m_local / "_xfer" / "~moves.journal"));
}

INSTANTIATE_TEST_SUITE_P(
    Run, CanceledAtAPhasesEnd,
    testing::Values(CancelCase{"UpdateVerify", NyraRun::kPhaseVerify, false, false},
                    CancelCase{"UpdateFetch", NyraRun::kPhaseFetch, false, false},
                    CancelCase{"UpdateMove", NyraRun::kPhaseMove, false, false},
                    CancelCase{"UpdatePostverify", NyraRun::kPhasePostverify, false, false},
                    CancelCase{"CheckVerify", NyraRun::kPhaseVerify, true, false},
                    CancelCase{"CheckCount", NyraRun::kPhaseCount, true, false},
                    CancelCase{"CheckMove", NyraRun::kPhaseMove, true, true},
                    CancelCase{"CheckPostverify", NyraRun::kPhasePostverify, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
