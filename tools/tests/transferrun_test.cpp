// Whole update runs through nyrahost whose downloads fail, at a server that
// goes silent or drips, on a disk that fills up, or for bytes that are not
// the file's: each run is refused with its reason, the install folder stays
// as it was byte for byte, nothing is left in the transfer folder and
// nothing appears outside the install folder. And FTP progress as a host
// sees it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "testsupport/files.h"
#include "testsupport/hostilepeer.h"
#include "tools/tests/hostrun.h"

namespace {

namespace fs = std::filesystem;
using hostrun::HostOptions;
using hostrun::HostRun;
using hostrun::resourceLine;
using testsupport::HostilePeer;
using testsupport::writeText;

// Short limits, so that a stalled server is given up on within seconds.
HostOptions shortLimits() {
  HostOptions options;
  options.environment = {
      {"QXNYRA_IDLE_SECONDS", "2"}, {"QXNYRA_MIN_RATE", "100"}, {"QXNYRA_RATE_WINDOW", "3"}};
  return options;
}

// Version A is installed; version B changes a.txt and adds big.bin.
class TransferRun : public hostrun::UpdateRunFixture {
 protected:
  void SetUp() override {
    UpdateRunFixture::SetUp();
    writeText(local / "a.txt", "alpha, version A");
    offer("a.txt", "alpha, version B");
  }
  void publishB(const std::string& bigData, const std::string& locator) {
    offer("big.bin", bigData);
    publish(metamap(resourceLine("a.txt", "alpha, version B") + resourceLine("big.bin", bigData),
                    locator));
  }
  // A refused run: the install folder as it was, nothing partial or refused
  // left of the downloads, nothing written elsewhere, and no progress below
  // zero.
  void expectRefused(const HostRun& run, const hostrun::Files& installed,
                     const hostrun::Files& elsewhere) {
    EXPECT_EQ(run.result(), 0) << run.output;
    EXPECT_EQ(run.last().code, -9) << run.output;
    EXPECT_EQ(installedFiles(), installed);
    // What stays for the next run was fetched whole and is B's.
    for (const auto& [name, data] : hostrun::snapshot(local / "_xfer"))
      EXPECT_TRUE(data == testsupport::readText(source / name)) << name;
    EXPECT_EQ(outside(), elsewhere);
    for (const hostrun::Callback& c : run.callbacks)
      EXPECT_TRUE(c.code != 4 || c.value >= 0) << c.name << ": " << c.value << " " << c.text;
  }
};

const std::string kSilent = "the server sent nothing for 2 s";
const std::string kSlow = "the server sent less than 100 bytes per second over 3 s";

// Downloads that fail: at a server that gives up on the run (silent before
// the metamap, dripping a package file: the hostile servers themselves are
// the transfers' table in update/tests), on this side when the disk fills up
// half way (nyrahost may not write files past 1 MiB), and for a file of the
// declared size whose bytes are not the ones the metamap describes. The run
// ends with the reason in the failed file's report, and nothing of the
// download stays in the transfer folder.
struct DownloadCase {
  const char* what;
  const char* kind;
  const char* hostile;  // how the server treats big.bin (null: it serves it well)
  bool diskFull;
  bool otherBytes;
  const char* failed;  // the file whose failure report says why
  int code;
  int value;
  std::string reason;  // in that report's text; empty: not looked at
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
  *out << c.what;
}

class FailedDownload : public TransferRun, public testing::WithParamInterface<DownloadCase> {};

TEST_P(FailedDownload, LeavesNothingOfIt) {
  const DownloadCase& c = GetParam();
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 % 251);
  std::unique_ptr<HostilePeer> hostile;
  std::string address;
  if (c.hostile) {
    hostile = std::make_unique<HostilePeer>(
        c.kind == std::string("http") ? HostilePeer::Protocol::kHttp : HostilePeer::Protocol::kFtp,
        served, c.hostile, "big.bin");
    ASSERT_GT(hostile->port(), 0);
    address = hostile->address() + "/pkg";
  } else {
    ASSERT_TRUE(startSource(c.kind, address));
  }
  publishB(big, address);
  if (c.otherBytes) {
    big[big.size() / 2] ^= 0x5a;
    offer("big.bin", big);
  }
  const hostrun::Files installed = installedFiles();
  const hostrun::Files elsewhere = outside();
  HostOptions options = shortLimits();
  if (c.diskFull) options.fileSizeLimit = 1 << 20;
  const HostRun run = host({"--source", address}, "1.0", options);
  expectRefused(run, installed, elsewhere);
  EXPECT_FALSE(fs::exists(local / "_xfer" / "big.bin"));
  const hostrun::Callback* failure = run.find(c.code, c.failed);
  ASSERT_NE(failure, nullptr) << run.output;
  EXPECT_EQ(failure->value, c.value);
  EXPECT_NE(failure->text.find(c.reason), std::string::npos) << failure->text;
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, FailedDownload,
    testing::Values(
        DownloadCase{"http never answers", "http", "silent", false, false, "nyrademo.mmz", -7, -3,
                     kSilent},
        DownloadCase{"ftp drips", "ftp", "drip", false, false, "big.bin", -7, -3, kSlow},
        DownloadCase{"http disk full", "http", nullptr, true, false, "big.bin", -7, EFBIG, ""},
        DownloadCase{"ftp disk full", "ftp", nullptr, true, false, "big.bin", -7, EFBIG, ""},
        DownloadCase{"http other bytes", "http", nullptr, false, true, "big.bin", -15, -8, ""},
        DownloadCase{"ftp other bytes", "ftp", nullptr, false, true, "big.bin", -15, -8, ""}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// FTP progress never goes below zero or backwards: a file's remainder only
// falls and its share only rises; the metamap archive, which has no declared
// size, counts the bytes received.
TEST_F(TransferRun, FtpProgressNeverGoesBelowZeroOrBackwards) {
  std::string address;
  ASSERT_TRUE(startSource("ftp", address));
  std::string big(600 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 % 251);
  publishB(big, address);
  const HostRun run = host({"--source", address});
  EXPECT_EQ(run.result(), 1) << run.output;
  struct Seen {
    int remaining = INT32_MAX;
    long long count = -1;  // the percentage or the bytes of the text
    size_t reports = 0;
  };
  std::map<std::string, Seen> seen;
  for (const hostrun::Callback& c : run.callbacks) {
    if (c.code != 4) continue;
    SCOPED_TRACE(c.name + ": " + std::to_string(c.value) + " " + c.text);
    Seen& file = seen[c.name];
    EXPECT_GE(c.value, 0);
    EXPECT_LE(c.value, file.remaining);
    const long long count = std::atoll(c.text.c_str());
    EXPECT_GE(count, file.count);
    file = {c.value, count, file.reports + 1};
    if (c.name == "nyrademo.mmz") {
      EXPECT_EQ(c.value, 0);
      EXPECT_NE(c.text.find(" bytes transferred"), std::string::npos);
    }
  }
  EXPECT_GT(seen["nyrademo.mmz"].reports, 0u) << run.output;
  EXPECT_GT(seen["big.bin"].reports, 1u) << run.output;
  EXPECT_EQ(testsupport::readText(local / "big.bin"), big);
}

}  // namespace
