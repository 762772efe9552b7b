// Whole update runs through nyrahost against HTTP and FTP servers that stall,
// drip, never finish or send far more than the metamap declares, and against
// a disk that fills up: each run is refused with its reason, the install
// folder stays as it was byte for byte, nothing is left in the transfer
// folder and nothing appears outside the install folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

struct HostileCase {
  const char* what;
  HostilePeer::Protocol protocol;
  const char* behaviour;  // of the server, for big.bin ("silent": for everything)
  size_t declared;        // bytes the metamap declares for big.bin
  const char* failed;     // the file whose failure report names the reason
  std::string reason;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.what;
}

class HostileSource : public TransferRun, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSource, IsRefusedAndTheGameStaysAsItWas) {
  const HostileCase& c = GetParam();
  HostilePeer peer(c.protocol, served, c.behaviour, "big.bin");
  ASSERT_GT(peer.port(), 0);
  const std::string address = peer.address() + "/pkg";
  publishB(std::string(c.declared, 'b'), address);
  const hostrun::Files installed = installedFiles();
  const hostrun::Files elsewhere = outside();
  const HostRun run = host({"--source", address}, "1.0", shortLimits());
  expectRefused(run, installed, elsewhere);
  const hostrun::Callback* failure = run.find(-7, c.failed);
  ASSERT_NE(failure, nullptr) << run.output;
  EXPECT_NE(failure->text.find(c.reason), std::string::npos) << failure->text;
}

const std::string kSilent = "the server sent nothing for 2 s";
const std::string kSlow = "the server sent less than 100 bytes per second over 3 s";
constexpr auto kHttp = HostilePeer::Protocol::kHttp;
constexpr auto kFtp = HostilePeer::Protocol::kFtp;

INSTANTIATE_TEST_SUITE_P(
    Stalls, HostileSource,
    testing::Values(
        HostileCase{"http never answers", kHttp, "silent", 100, "nyrademo.mmz", kSilent},
        HostileCase{"http drips", kHttp, "drip", 100, "big.bin", kSlow},
        HostileCase{"http stalls half way", kHttp, "stall", 100, "big.bin", kSilent},
        HostileCase{"http announces 64 MiB for 37 bytes", kHttp, "flood", 37, "big.bin",
                    "the server announced 67108864 bytes, more than the 37 bytes"},
        HostileCase{"ftp never greets", kFtp, "silent", 100, "nyrademo.mmz", kSilent},
        HostileCase{"ftp never answers PASV", kFtp, "mute", 100, "nyrademo.mmz", kSilent},
        HostileCase{"ftp drips", kFtp, "drip", 100, "big.bin", kSlow},
        HostileCase{"ftp never sends 226", kFtp, "no226", 100, "big.bin", kSilent},
        HostileCase{"ftp sends 64 MiB for 37 bytes", kFtp, "flood", 37, "big.bin",
                    "the server sent more than the 37 bytes"}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// Downloads that fail on this side: a disk that fills up half way (nyrahost
// may not write files past 1 MiB), and a file of the declared size whose
// bytes are not the ones the metamap describes. Neither stays in the
// transfer folder.
struct DownloadCase {
  const char* what;
  const char* kind;
  bool diskFull;  // else the source holds other bytes of the same size
  int code;       // of big.bin's failure report
  int value;
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
  *out << c.what;
}

class FailedDownload : public TransferRun, public testing::WithParamInterface<DownloadCase> {};

TEST_P(FailedDownload, LeavesNothingOfIt) {
  const DownloadCase& c = GetParam();
  std::string address;
  ASSERT_TRUE(startSource(c.kind, address));
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 % 251);
  publishB(big, address);
  if (!c.diskFull) {
    big[big.size() / 2] ^= 0x5a;
    offer("big.bin", big);
  }
  const hostrun::Files installed = installedFiles();
  const hostrun::Files elsewhere = outside();
  HostOptions options;
  if (c.diskFull) options.fileSizeLimit = 1 << 20;
  const HostRun run = host({"--source", address}, "1.0", options);
  expectRefused(run, installed, elsewhere);
  EXPECT_FALSE(fs::exists(local / "_xfer" / "big.bin"));
  const hostrun::Callback* failure = run.find(c.code, "big.bin");
  ASSERT_NE(failure, nullptr) << run.output;
  EXPECT_EQ(failure->value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Downloads, FailedDownload,
                         testing::Values(DownloadCase{"http disk full", "http", true, -7, EFBIG},
                                         DownloadCase{"ftp disk full", "ftp", true, -7, EFBIG},
                                         DownloadCase{"http other bytes", "http", false, -15, -8},
                                         DownloadCase{"ftp other bytes", "ftp", false, -15, -8}),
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
