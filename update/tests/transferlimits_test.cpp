// Time and size limits of the HTTP and FTP transfers: the stall watch on a
// clock of the test's own, the settings, and both transfers against servers
// that never answer, drip, stall, never complete or send far too much.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "testsupport/hostilepeer.h"
#include "update/tests/transfertestsupport.h"
#include "update/transfer/nyratimelimits.h"

using namespace transfertest;

namespace {

using namespace std::chrono_literals;
using testsupport::HostilePeer;
using Clock = NyraStallWatch::Clock;

NyraTimeLimits limits(int32_t idle, int64_t rate, int32_t window) {
  NyraTimeLimits l;
  l.idleSeconds = idle;
  l.minBytesPerSecond = rate;
  l.rateWindowSeconds = window;
  return l;
}

TEST(StallWatch, JudgesSilenceAndRateOverEachWindow) {
  struct Event {
    int atMs;
    int64_t bytes;  // -1: check only
  };
  struct Case {
    const char* what;
    NyraTimeLimits limits;
    std::vector<Event> events;
    NyraStallWatch::Verdict verdict;  // of a check at the last event
  } cases[] = {
      {"quiet for less than the idle limit", limits(2, 0, 60), {{1900, -1}}, NyraStallWatch::kFine},
      {"quiet for the idle limit", limits(2, 0, 60), {{2000, -1}}, NyraStallWatch::kSilent},
      {"a byte restarts the silence",
       limits(2, 0, 60),
       {{1500, 1}, {3400, -1}},
       NyraStallWatch::kFine},
      {"a sign of life without bytes counts",
       limits(2, 0, 60),
       {{1500, 0}, {3400, -1}},
       NyraStallWatch::kFine},
      {"a drip below the rate",
       limits(2, 100, 3),
       {{500, 1}, {1000, 1}, {1500, 1}, {2000, 1}, {2500, 1}, {3000, -1}},
       NyraStallWatch::kTooSlow},
      {"the rate met over the window",
       limits(2, 100, 3),
       {{1000, 150}, {2000, 150}, {3000, -1}},
       NyraStallWatch::kFine},
      {"each window is judged on its own",
       limits(2, 100, 3),
       {{1000, 150}, {2500, 150}, {3000, -1}, {4000, 10}, {5500, 10}, {6000, -1}},
       NyraStallWatch::kTooSlow},
      {"no minimum rate",
       limits(2, 0, 3),
       {{1000, 1}, {2000, 1}, {3000, 1}, {9000, 1}, {9500, -1}},
       NyraStallWatch::kFine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NyraStallWatch watch(c.limits);
    const Clock::time_point start{};
    watch.start(start);
    NyraStallWatch::Verdict verdict = NyraStallWatch::kFine;
    for (const Event& e : c.events) {
      const Clock::time_point now = start + std::chrono::milliseconds(e.atMs);
      if (e.bytes >= 0)
        watch.note(e.bytes, now);
      else
        verdict = watch.check(now);
    }
    EXPECT_EQ(verdict, c.verdict);
  }
}

TEST(StallWatch, FindsNoFaultWhileNothingIsAwaited) {
  NyraStallWatch watch(limits(1, 100, 1));
  const Clock::time_point start{};
  EXPECT_EQ(watch.check(start + 1h), NyraStallWatch::kFine);
  watch.start(start);
  watch.stop();
  EXPECT_EQ(watch.check(start + 1h), NyraStallWatch::kFine);
  watch.start(start + 1h);
  EXPECT_EQ(watch.check(start + 1h + 500ms), NyraStallWatch::kFine);
}

TEST(TimeLimitSettings, AreReadFromTheEnvironmentAndBadValuesKeepTheDefaults) {
  setenv("QXNYRA_IDLE_SECONDS", "7", 1);
  setenv("QXNYRA_MIN_RATE", "12x", 1);
  setenv("QXNYRA_RATE_WINDOW", "0", 1);
  const NyraTimeLimits settings = NyraTimeLimits::fromEnvironment();
  unsetenv("QXNYRA_IDLE_SECONDS");
  unsetenv("QXNYRA_MIN_RATE");
  unsetenv("QXNYRA_RATE_WINDOW");
  EXPECT_EQ(settings.idleSeconds, 7);
  EXPECT_EQ(settings.minBytesPerSecond, NyraTimeLimits().minBytesPerSecond);
  EXPECT_EQ(settings.rateWindowSeconds, NyraTimeLimits().rateWindowSeconds);
  EXPECT_EQ(nyraTimeLimitText(NyraStallWatch::kSilent, settings),
            "the server sent nothing for 7 s");
}

struct HostileCase {
  const char* what;
  HostilePeer::Protocol protocol;
  const char* behaviour;
  size_t declaredSize;  // of the file the metamap lists, and the server holds
  NyraFetchResult result;
  int error;
  std::string refusal;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.what;
}

// Short limits for the transfers the test makes, whatever the process read
// before.
class HostileServers : public PackageFixture, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    NyraTimeLimits::replaceForTests(limits(2, 100, 3));
    useFtpLogin();
    PackageFixture::SetUp();
  }
  void TearDown() override {
    PackageFixture::TearDown();
    NyraTimeLimits::replaceForTests(std::nullopt);
  }
};

// The one table of hostile servers, at the level of the transfer that must
// give up on them: each server is given up on (or refused) with the reason
// in words, leaves nothing in the transfer folder and is not tried again
// for later files. (The whole runs of tools/tests show a stalled download
// ending a run with its reason in the host's report.)
TEST_P(HostileServers, AreGivenUpOnAndLeaveNothingBehind) {
  const HostileCase& c = GetParam();
  const std::string data(c.declaredSize, 'h');
  writeText(m_root / "served" / "f.bin", data);
  HostilePeer peer(c.protocol, m_root / "served", c.behaviour, "f.bin");
  ASSERT_GT(peer.port(), 0);
  NyraTransferTask* task = addSource(peer.address());
  EXPECT_EQ(task->run(target(resource("f.bin", data))), c.result);
  EXPECT_EQ(nyraErrorNumber(), c.error);
  EXPECT_EQ(nyraTransferRefusal(), c.refusal);
  EXPECT_FALSE(fs::exists(inTransfer("f.bin")));
  EXPECT_FALSE(task->usable());
  for (const Report& r : m_monitor.reports()) {
    if (r.code == 4) {
      EXPECT_GE(r.value, 0);
    }
  }
}

const std::string kSilent = "the server sent nothing for 2 s";
const std::string kSlow = "the server sent less than 100 bytes per second over 3 s";
constexpr auto kHttp = HostilePeer::Protocol::kHttp;
constexpr auto kFtp = HostilePeer::Protocol::kFtp;

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServers,
    ::testing::Values(
        HostileCase{"http never answers", kHttp, "silent", 10, kFetchUnreachable, ETIMEDOUT,
                    kSilent},
        HostileCase{"http silent after the header", kHttp, "stall", 1, kFetchUnreachable, ETIMEDOUT,
                    kSilent},
        HostileCase{"http stalls half way", kHttp, "stall", 100, kFetchUnreachable, ETIMEDOUT,
                    kSilent},
        HostileCase{"http drips", kHttp, "drip", 100, kFetchUnreachable, ETIMEDOUT, kSlow},
        HostileCase{"http announces far more", kHttp, "flood", 37, kFetchSourceFailed, EFBIG,
                    "the server announced 67108864 bytes, more than the 37 bytes the file may "
                    "have"},
        HostileCase{"ftp never greets", kFtp, "silent", 10, kFetchUnreachable, ETIMEDOUT, kSilent},
        HostileCase{"ftp never answers PASV", kFtp, "mute", 10, kFetchUnreachable, ETIMEDOUT,
                    kSilent},
        HostileCase{"ftp stalls half way", kFtp, "stall", 100, kFetchUnreachable, ETIMEDOUT,
                    kSilent},
        HostileCase{"ftp drips", kFtp, "drip", 100, kFetchUnreachable, ETIMEDOUT, kSlow},
        HostileCase{"ftp never sends 226", kFtp, "no226", 100, kFetchUnreachable, ETIMEDOUT,
                    kSilent},
        HostileCase{"ftp sends far more", kFtp, "flood", 37, kFetchSourceFailed, EFBIG,
                    "the server sent more than the 37 bytes the file may have"}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

}  // namespace
