/*
 * Tests the timer clock and its nesting indent, the event-counter selection that timers report
 * from, the stored performance settings, and the process-wide timer map. CounterTest works on
 * scratch settings with a FakeCounterDriver that records each register write as an (address,
 * value) pair. useProcessor installs fake processor facts of a chosen family, and TearDown removes
 * both the driver and the facts so later tests see neither. Reports land in the timer map and are
 * read back by name, under the map's lock, through reportOf.
 */
#include "support/vendraktimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/eventcounters.h"
#include "support/performance.h"
#include "support/perfsettings.h"
#include "support/registrykey.h"
#include "support/tests/fakecounterdriver.h"
#include "support/tests/scratchsettings.h"
#include "support/timermap.h"

namespace {

class CounterTest : public ScratchSettingsTest {
 protected:
  void TearDown() override {
    Vendrak_SetCounterDriver(nullptr);
    Vendrak_SetProcessorFacts(nullptr);
  }
  // The default vendor has counters. The other vendor string used below has none.
  void useProcessor(uint32_t family, const char* vendor = "GenuineIntel") {
    useFakeProcessor(family, vendor, m_driver);
  }
  void storeSettings(uint32_t enabled, uint32_t event0, uint32_t event1) {
    CVendrakRegistryKey key(false, "PerformanceSettings", VENDRAK_LIBRARY_GROUP);
    key.WriteULong("EnabledInRelease", enabled);
    key.WriteULong("Event0", event0);
    key.WriteULong("Event1", event1);
  }
  std::string reportOf(const char* name) {
    std::lock_guard guard(Vendrak_GetTimerMapLock());
    const auto& entries = Vendrak_GetTimerMap().entries();
    auto found = entries.find(name);
    return found == entries.end() ? std::string("<none>") : found->second;
  }

  FakeCounterDriver m_driver;
};

// Digits are grouped in threes from the right, and numbers below 1000 get no comma.
TEST(TimerText, CountsAreGroupedByThousands) {
  EXPECT_EQ(vendrak::groupDigits(1234567), "1,234,567");
  EXPECT_EQ(vendrak::groupDigits(0), "0");
  EXPECT_EQ(vendrak::groupDigits(999), "999");
  EXPECT_EQ(vendrak::groupDigits(1000), "1,000");
}

// A paused timer holds whatever Reset, Set and Subtract give it (5.0 - 2.0 = 3.0), and a resume
// followed by a pause can only add to that. Each live timer adds one tab to the indent: one for
// this timer, two with the inner one, and back to one when it ends.
TEST(TimerClock, PausedTimersHoldWhatTheyAreSetTo) {
  CVendrakTimer timer;
  timer.Reset();
  EXPECT_EQ(timer.Elapsed(), 0.0);
  timer.Set(5.0);
  timer.Subtract(2.0);
  EXPECT_EQ(timer.Elapsed(), 3.0);
  timer.Resume();
  timer.Pause();
  EXPECT_GE(timer.Elapsed(), 3.0);
  EXPECT_EQ(vendrak::timerIndent(), "\t");
  {
    CVendrakTimer inner;
    EXPECT_EQ(vendrak::timerIndent(), "\t\t");
  }
  EXPECT_EQ(vendrak::timerIndent(), "\t");
}

// The report pairs the two counters: 250 instructions against 1,000 clock ticks prints as 25.00%.
// Each counter line starts with "\r\n\t".
TEST_F(CounterTest, ReportShowsPairedPercentageInTheTimerMap) {
  useProcessor(6);
  storeSettings(1, 0x60C00300, 0x60790300);  // instructions retired against clock ticks
  { CVendrakTimer timer("Frame"); }
  const std::string report = reportOf("frame");
  EXPECT_NE(report.find("Elapsed time for 'Frame' is "), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n\tInstructions Retired: 250 (25.00%)"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n\tClockticks: 1,000\n"), std::string::npos) << report;
}

// An event code from another family and an unknown code both resolve to row 0 of the current
// table, which has 21 rows.
TEST_F(CounterTest, UnknownOrForeignEventCodesFallBackToTheFirstRow) {
  useProcessor(6);
  storeSettings(1, 0x50160300, 0x12345678);
  Vendrak_InitEventTable();
  EXPECT_STREQ(Vendrak_GetCurrentEvent(0).name, "Misaligned Data Memory Reference");
  EXPECT_STREQ(Vendrak_GetCurrentEvent(1).name, "Misaligned Data Memory Reference");
  size_t rows = 0;
  EXPECT_NE(Vendrak_GetCurrentEventTable(&rows), nullptr);
  EXPECT_EQ(rows, 21u);
}

// No report is made when EnabledInRelease is 0, and none when the processor has no counters even
// though reports are enabled.
TEST_F(CounterTest, ReportsAreSilentUnlessEnabledAndCountersExist) {
  useProcessor(6);
  storeSettings(0, 0x60C00300, 0x60790300);
  CVendrakTimer("Disabled").Report();
  EXPECT_EQ(reportOf("Disabled"), "<none>");

  Vendrak_SetCounterDriver(nullptr);
  useProcessor(6, "AuthenticAMD");
  storeSettings(1, 0x60C00300, 0x60790300);
  EXPECT_FALSE(Vendrak_HasEventCounters());
  CVendrakTimer("NoCounters").Report();
  EXPECT_EQ(reportOf("NoCounters"), "<none>");
}

// Opening writes the same selection to both event-select registers, 0x186 and 0x187. A later
// selection for counter 1 writes only 0x187. The call is refused for an event limited to counter 1
// but asked for counter 0, for a code of another family, and for counter index 2.
TEST_F(CounterTest, Family6SelectionWritesTheEventSelectRegisters) {
  useProcessor(6);
  ASSERT_TRUE(Vendrak_HasEventCounters());
  // Opening selects clock ticks on both counters, user and kernel mode.
  ASSERT_GE(m_driver.writes.size(), 2u);
  EXPECT_EQ(m_driver.writes[0], std::make_pair(0x186u, uint64_t{0x00470079}));
  EXPECT_EQ(m_driver.writes[1], std::make_pair(0x187u, uint64_t{0x00470079}));
  m_driver.writes.clear();
  EXPECT_TRUE(Vendrak_SelectCounterEvent(0x60290301, 1, true, false));
  EXPECT_EQ(m_driver.writes.at(0), std::make_pair(0x187u, uint64_t{0x00450129}));
  EXPECT_FALSE(Vendrak_SelectCounterEvent(0x60110200, 0, true, false)) << "counter 1 only";
  EXPECT_FALSE(Vendrak_SelectCounterEvent(0x50160300, 0, true, false)) << "other family";
  EXPECT_FALSE(Vendrak_SelectCounterEvent(0x60790300, 2, true, false));
}

// Both counters share control register 0x11, each in one half. The recorded sequence is: 0x11
// rewritten with 0x1234, register 0x13 set to zero, then 0x11 with the new selection in the upper
// half beside the unchanged 0x1234. A selection for counter 0 changes only the lower half.
TEST_F(CounterTest, Family5SelectionKeepsTheOtherCountersHalf) {
  useProcessor(5);
  ASSERT_TRUE(Vendrak_HasEventCounters());
  ASSERT_TRUE(Vendrak_SelectCounterEvent(0x50160300, 1, true, true));
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {0x11, 0x1234}, {0x13, 0}, {0x11, 0x00D61234}};
  EXPECT_EQ(m_driver.writes, expected);
  m_driver.writes.clear();
  ASSERT_TRUE(Vendrak_SelectCounterEvent(0x503F0300, 0, false, true));
  EXPECT_EQ(m_driver.writes.back(), std::make_pair(0x11u, uint64_t{0xABCD0140})) << "clock ticks";
}

// Skipped where no monitoring unit can be reached. The count must not drop when a nested timer
// selects the same event again.
TEST_F(CounterTest, ThisMachinesCountersWhenItHasThem) {
  if (!Vendrak_HasEventCounters()) GTEST_SKIP() << "no performance-monitoring unit reachable here";
  ASSERT_TRUE(Vendrak_SelectCounterEvent(VENDRAK_EVENT_CLOCKTICKS_P6, 0, true, false));
  uint64_t before[2];
  uint64_t after[2];
  Vendrak_ReadEventCounters(before);
  volatile uint64_t sink = 0;
  for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
  // A nested timer selects the same event again; the count keeps running.
  ASSERT_TRUE(Vendrak_SelectCounterEvent(VENDRAK_EVENT_CLOCKTICKS_P6, 0, true, false));
  Vendrak_ReadEventCounters(after);
  EXPECT_GE(after[0], before[0]);
}

using PerformanceSettingsTest = ScratchSettingsTest;

// Reading from an empty store replaces every field with its default: release reporting off, window
// display and auto-pairing on, event0 zero. After a write and a read, each flag reads as 0 or 1,
// so a stored 7 becomes 1, while event codes such as 0xFFFFFFFF come back unchanged.
TEST_F(PerformanceSettingsTest, MissingValuesReadAsDefaultsAndFlagsAsZeroOrOne) {
  Vendrak_SetPerformanceSettings({1, 1, 1, 0, 0, 0x60C00300, 0x60790300});
  Vendrak_ExchangePerformanceSettings(true);
  VendrakPerformanceSettings read = Vendrak_GetPerformanceSettings();
  EXPECT_EQ(read.enabledInRelease, 0u);
  EXPECT_EQ(read.displayInWindow, 1u);
  EXPECT_EQ(read.autoPairing, 1u);
  EXPECT_EQ(read.event0, 0u);

  Vendrak_SetPerformanceSettings({1, 0, 1, 0, 1, 0x60C00300, 0xFFFFFFFF});
  Vendrak_ExchangePerformanceSettings(false);
  CVendrakRegistryKey(false, "PerformanceSettings", VENDRAK_LIBRARY_GROUP)
      .WriteULong("RaisePriority", 7);
  Vendrak_SetPerformanceSettings({});
  Vendrak_ExchangePerformanceSettings(true);
  read = Vendrak_GetPerformanceSettings();
  EXPECT_EQ(read.enabledInRelease, 1u);
  EXPECT_EQ(read.raisePriority, 1u) << "a stored 7 reads as on";
  EXPECT_EQ(read.displayInDebugger, 1u);
  EXPECT_EQ(read.displayInWindow, 0u);
  EXPECT_EQ(read.event0, 0x60C00300u);
  EXPECT_EQ(read.event1, 0xFFFFFFFFu);
}

// The map is process-wide, so the changed flag is cleared first. Set with a name that differs only
// in case replaces the text without marking a change, and the listing then shows the latest
// spelling. Entries are ordered without regard to case, and a 600-character text is cut to
// VENDRAK_TIMER_REPORT_SIZE - 1 characters.
TEST(TimerMapTest, NamesCompareWithoutCaseAndOnlyNewNamesChangeTheList) {
  CVendrakTimerMap& map = Vendrak_GetTimerMap();
  map.setChanged(false);
  EXPECT_TRUE(map.Set("Beta", "one"));
  EXPECT_TRUE(map.changed());
  map.setChanged(false);
  EXPECT_TRUE(map.Set("BETA", "two"));
  EXPECT_FALSE(map.changed());
  EXPECT_TRUE(map.Set("alpha", std::string(600, 'x').c_str()));
  std::vector<std::string> names;
  for (const auto& entry : map.entries()) names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "BETA"}));
  EXPECT_EQ(map.entries().find("beta")->second, "two");
  EXPECT_EQ(map.entries().find("ALPHA")->second.size(), VENDRAK_TIMER_REPORT_SIZE - 1);
  map.Clear();
  EXPECT_TRUE(map.entries().empty());
}

}  // namespace
