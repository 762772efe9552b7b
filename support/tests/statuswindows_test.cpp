/*
 * Tests the memory status and performance tool windows and the text they show. The formatters for
 * memory figures, and for working set figures parsed from /proc-style text, are checked directly.
 * The windows run as modeless dialogs under ScopedScriptedDialogs: tests find them with
 * modeless(), then send hot keys, clicks, list choices and ticks and read back what the procedure
 * set. PerformanceWindowTest installs a fake processor and counter driver and stores event
 * settings before each test, then removes the fakes afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/heap.h"
#include "support/memorystatus.h"
#include "support/performancewindow.h"
#include "support/perfsettings.h"
#include "support/registrykey.h"
#include "support/tests/fakecounterdriver.h"
#include "support/tests/scratchsettings.h"
#include "support/tests/scripteddialogs.h"
#include "support/timermap.h"
#include "support/workingset.h"
#include "testsupport/messagebox_fake.h"

namespace {

// Timer and hot key ids the tool windows register. Both the memory and performance windows use 10
// for their hot key.
constexpr uint32_t kTick = 1;
constexpr uint32_t kHotKey = 10;

// The count comes as billions plus a remainder below a billion. When billions is nonzero, the
// remainder keeps all nine digits, so 1 and 123 give 1,000,000,123 and not 1,123.
TEST(MemoryStatusText, BytesRequestedPastABillionKeepTheRemaindersLeadingZeros) {
  struct Case {
    uint32_t billions;
    uint32_t remainder;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "0"},
      {0, 999, "999"},
      {0, 1234567, "1,234,567"},
      {1, 123, "1,000,000,123"},
      {12, 5000, "12,000,005,000"},
      {1234, 999999999, "1,234,999,999,999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vendrak::bytesRequestedText(c.billions, c.remainder), c.text) << c.text;
  }
}

// Labels are left-aligned and figures right-aligned to fixed columns, with \r\n line ends and a
// blank line between groups. The rate 12.34 shows with one decimal. The next location prints its
// wrap count in hex, a colon, then 16 hex digits.
TEST(MemoryStatusText, EveryFigureHasItsLine) {
  VendrakMemoryStats stats;
  stats.currentBlocks = 2;
  stats.maxBlocks = 3;
  stats.allocationRequests = 1234567;
  stats.currentBytes = 2000;
  stats.maxBytes = 3000;
  stats.bytesRequested = 123;
  stats.bytesRequestedBillions = 1;
  stats.nextLocationWraps = 0x1F;
  stats.nextLocation = 0x7F0012340000;
  stats.currentPageBytes = 8192;
  stats.maxPageBytes = 12288;
  EXPECT_EQ(vendrak::memoryStatusText(stats, 12.34),
            "Current Allocations:              2\r\n"
            "Max Allocations:                  3\r\n"
            "Allocation Requests:      1,234,567\r\n"
            "Allocations per second:        12.3\r\n"
            "\r\n"
            "Current Bytes:                2,000\r\n"
            "Max Bytes:                    3,000\r\n"
            "Bytes Requested:      1,000,000,123\r\n"
            "\r\n"
            "Next Alloc Location:    1F:00007F0012340000\r\n"
            "Current with padding:         8,192\r\n"
            "Max with padding:            12,288\r\n");
}

// Sizes in kB become bytes. Shared is Shared_Clean plus Shared_Dirty (512 + 4 = 516 kB), and
// private is Private_Clean plus Private_Dirty (100 + 1432 = 1532 kB). Maximum comes from VmHWM and
// page tables from VmPTE. Mapped adds only ranges with some access (0x1000 + 0x2000 + 0x2000 =
// 0x5000), skipping the ---p range and the garbage line. Code is the r-xp range, 0x1000.
TEST(WorkingSet, ProcFilesGiveTheResidentAndMappedFigures) {
  vendrak::WorkingSetFigures figures;
  vendrak::readSmapsRollup(
      "55d1a0000000-7ffd00000000 ---p 00000000 00:00 0                          [rollup]\n"
      "Rss:                2048 kB\nPss:                1500 kB\n"
      "Shared_Clean:        512 kB\nShared_Dirty:          4 kB\n"
      "Private_Clean:       100 kB\nPrivate_Dirty:      1432 kB\n",
      figures);
  vendrak::readProcessStatus(
      "Name:\tprobe\nVmHWM:\t    4096 kB\nVmRSS:\t    2048 kB\n"
      "VmPTE:\t      60 kB\n",
      figures);
  vendrak::readMappings(
      "00400000-00401000 r-xp 00000000 08:01 1 /bin/probe\n"
      "00401000-00403000 rw-p 00001000 08:01 1 /bin/probe\n"
      "10000000-20000000 ---p 00000000 00:00 0 \n"
      "7f0000000000-7f0000002000 r--p 00000000 08:01 2 /lib/x.so\n"
      "garbage line\n",
      figures);
  EXPECT_TRUE(figures.haveWorkingSet);
  EXPECT_EQ(figures.workingSet, 2048u * 1024);
  EXPECT_EQ(figures.maxWorkingSet, 4096u * 1024);
  EXPECT_EQ(figures.sharedBytes, 516u * 1024);
  EXPECT_EQ(figures.privateBytes, 1532u * 1024);
  EXPECT_EQ(figures.pageTableBytes, 60u * 1024);
  EXPECT_EQ(figures.mapped, 0x5000u) << "reserved space without access is not mapped";
  EXPECT_EQ(figures.code, 0x1000u);
  figures.maxMapped = 0x9000;
  // In bytes: 0x5000 is 20,480, 0x9000 is 36,864, 1532 kB is 1,568,768, 516 kB is 528,384 and 60
  // kB is 61,440.
  EXPECT_EQ(vendrak::workingSetText(figures),
            "\r\nMapped memory:              20,480\r\n"
            "Max mapped memory:          36,864\r\n"
            "Total Working set:       2,097,152\r\n"
            "Maximum Working set:     4,194,304\r\n"
            "Private:                 1,568,768\r\n"
            "Shared:                    528,384\r\n"
            "Page Tables:                61,440\r\n");
  // Without the resident figures: mapped memory and the code line only.
  vendrak::readSmapsRollup("", figures);
  // 0x1000 shows as 4,096.
  EXPECT_EQ(vendrak::workingSetText(figures),
            "\r\nMapped memory:              20,480\r\n"
            "Max mapped memory:          36,864\r\n"
            "Code:                        4,096\r\n");
}

TEST(WorkingSet, ThisProcessHasAWorkingSet) {
  std::string text;
  // Reads this process's real figures, so only the presence of the line is checked.
  Vendrak_GetWorkingSetText(text);
  EXPECT_NE(text.find("Total Working set:"), std::string::npos) << text;
}

class StatusWindowTest : public ScratchSettingsTest {
 protected:
  ScopedScriptedDialogs m_dialogs;
  testsupport::ScopedMessageBoxes m_boxes;
};

TEST_F(StatusWindowTest, TheMemoryWindowShowsTheHeapAfterScriptedActivity) {
  CVendrakMemoryStatusWindow::Get().Open();
  ScriptedWindow* window = m_dialogs.modeless(VENDRAK_DIALOG_MEMORY_STATUS);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->m_visible);
  EXPECT_EQ(window->m_restored, std::vector<std::string>{"Memory Status"});
  // The window refreshes on a 200 ms timer and toggles on Alt+End.
  EXPECT_EQ(window->m_timers[kTick], 200u);
  EXPECT_EQ(window->m_hotKeys[kHotKey], std::make_pair(VENDRAK_MOD_ALT, VENDRAK_VK_END));

  // The stats are reset first so only these blocks count. Three 1000-byte blocks with one freed
  // gives current 2, max 3, 3 requests and 3,000 bytes requested.
  Vendrak_ResetMemoryStats();
  void* blocks[3];
  for (void*& block : blocks) block = Vendrak_Malloc(1000);
  Vendrak_Free(blocks[1]);
  window->tick(kTick);
  const std::string text = window->GetItemText(1000);
  for (const char* line :
       {"Current Allocations:              2\r\n", "Max Allocations:                  3\r\n",
        "Allocation Requests:              3\r\n", "Current Bytes:                2,000\r\n",
        "Bytes Requested:              3,000\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // The working set is off by default, so its lines are absent until the check box is clicked.
  EXPECT_EQ(text.find("Mapped memory"), std::string::npos) << "working set is off by default";

  window->click(1003);  // Reset all
  window->tick(kTick);
  EXPECT_NE(window->GetItemText(1000).find("Current Allocations:              0\r\n"),
            std::string::npos);
  window->click(1017);  // Working set
  window->tick(kTick);
  EXPECT_NE(window->GetItemText(1000).find("Total Working set:"), std::string::npos);
  // The working set choice is stored in the settings.
  EXPECT_TRUE(CVendrakRegistryKey(true, "Memory Status", VENDRAK_LIBRARY_GROUP)
                  .ReadBool("WorkingSet", false));
  // The remaining blocks are freed so the heap figures do not carry into other tests.
  Vendrak_Free(blocks[0]);
  Vendrak_Free(blocks[2]);
}

// A tool window whose window was destroyed (with its owner) makes a new one on Open.
TEST_F(StatusWindowTest, OpenAfterTheWindowWasDestroyedMakesANewOne) {
  {
    // The inner back end makes the window, then destroys it when it leaves the scope, sending
    // WM_DESTROY.
    ScopedScriptedDialogs first;
    CVendrakMemoryStatusWindow::Get().Open();
    ASSERT_NE(first.modeless(VENDRAK_DIALOG_MEMORY_STATUS), nullptr);
  }
  CVendrakMemoryStatusWindow::Get().Open();
  ScriptedWindow* window = m_dialogs.modeless(VENDRAK_DIALOG_MEMORY_STATUS);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->m_visible);
}

TEST_F(StatusWindowTest, HotKeyAndCloseShowAndHideAndTheMoveIsRemembered) {
  CVendrakMemoryStatusWindow::Get().Open();
  ScriptedWindow* window = m_dialogs.modeless(VENDRAK_DIALOG_MEMORY_STATUS);
  ASSERT_NE(window, nullptr);
  // The first hot key hides the window, stops its timer and saves its position.
  window->send(VENDRAK_WM_HOTKEY, kHotKey);
  EXPECT_FALSE(window->m_visible);
  EXPECT_EQ(window->m_timers.count(kTick), 0u);
  EXPECT_EQ(window->m_saved, std::vector<std::string>{"Memory Status"});
  window->send(VENDRAK_WM_HOTKEY, kHotKey);
  EXPECT_TRUE(window->m_visible);
  window->tick(kTick);
  // A tick saves the position only after the rectangle has changed, as the moved rectangle below
  // shows.
  EXPECT_EQ(window->m_saved.size(), 1u) << "not moved: nothing to save";
  window->m_rect = VendrakRect{400, 300, 600, 450};
  window->tick(kTick);
  EXPECT_EQ(window->m_saved.size(), 2u);
  window->click(VENDRAK_IDCANCEL);  // Escape
  EXPECT_FALSE(window->m_visible);
  window->click(1001);  // "&Dump details" does nothing
  EXPECT_FALSE(window->m_visible);
}

class PerformanceWindowTest : public StatusWindowTest {
 protected:
  void SetUp() override {
    // Fakes a family-6 GenuineIntel processor and stores profiling on and Event0 before any window
    // opens.
    useFakeProcessor(6, "GenuineIntel", m_driver);
    CVendrakRegistryKey key(false, "PerformanceSettings", VENDRAK_LIBRARY_GROUP);
    key.WriteULong("EnabledInRelease", 1);
    key.WriteULong("Event0", 0x60C40300);  // Branch Instructions Retired
  }
  void TearDown() override {
    // Passing null removes the fakes, so later tests do not use this driver.
    Vendrak_SetCounterDriver(nullptr);
    Vendrak_SetProcessorFacts(nullptr);
  }
  FakeCounterDriver m_driver;
};

TEST_F(PerformanceWindowTest, IsMadeHiddenWithTheEventsEachCounterMayCount) {
  // Passing false makes the window hidden; the other tests pass true and see it shown.
  CVendrakPerformanceWindow::Get().Open(false);
  ScriptedWindow* window = m_dialogs.modeless(VENDRAK_DIALOG_PERFORMANCE);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->m_visible);
  EXPECT_EQ(window->m_hotKeys[kHotKey], std::make_pair(VENDRAK_MOD_ALT, VENDRAK_VK_HOME));
  // 21 family-6 events: two only on counter 0, four only on counter 1.
  EXPECT_EQ(window->m_items[1005].size(), 17u);
  EXPECT_EQ(window->m_items[1006].size(), 19u);
  EXPECT_EQ(window->ItemText(1005, window->SelectedItem(1005)), "Branch Instructions Retired");
  EXPECT_EQ(window->ItemText(1006, window->SelectedItem(1006)), "Misaligned Data Memory Reference")
      << "an unknown code gives the table's first row";
  EXPECT_TRUE(window->GetCheck(1007));
  EXPECT_TRUE(window->GetCheck(1016));
  EXPECT_FALSE(window->m_disabled[1005]);

  window->click(1007);  // profiling off: the event lists and their options are disabled
  EXPECT_TRUE(window->m_disabled[1005] && window->m_disabled[1006] && window->m_disabled[1016]);
  EXPECT_TRUE(window->m_disabled[1014] && window->m_disabled[1015]);
  // Turning profiling off is stored at once.
  EXPECT_EQ(Vendrak_GetPerformanceSettings().enabledInRelease, 0u);

  window->send(VENDRAK_WM_HOTKEY, kHotKey);
  EXPECT_TRUE(window->m_visible);
  // The window's saved position is restored under the name Performance status.
  EXPECT_EQ(window->m_restored, std::vector<std::string>{"Performance status"});
}

TEST_F(PerformanceWindowTest, ChoosingAPairedEventChoosesItsPartnerAndIsStored) {
  CVendrakPerformanceWindow::Get().Open(true);
  ScriptedWindow* window = m_dialogs.modeless(VENDRAK_DIALOG_PERFORMANCE);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->m_visible);
  const int mispredictions = window->FindItem(1005, "Branch Mispredictions Retired");
  // With auto pairing on, choosing an event for counter 0 puts its partner on counter 1, and both
  // codes are stored as Event0 and Event1.
  window->choose(1005, mispredictions, VENDRAK_CBN_SELCHANGE);
  EXPECT_EQ(Vendrak_GetCurrentEvent(0).code, 0x60C50300u);
  EXPECT_EQ(Vendrak_GetCurrentEvent(1).code, 0x60C40300u);
  EXPECT_EQ(window->ItemText(1006, window->SelectedItem(1006)), "Branch Instructions Retired");
  CVendrakRegistryKey key(true, "PerformanceSettings", VENDRAK_LIBRARY_GROUP);
  EXPECT_EQ(key.ReadULong("Event0", 0, 0xFFFFFFFF, 0), 0x60C50300u);
  EXPECT_EQ(key.ReadULong("Event1", 0, 0xFFFFFFFF, 0), 0x60C40300u);

  // Without auto pairing only the chosen counter changes.
  window->click(1016);
  window->choose(1005, window->FindItem(1005, "Instructions Retired"), VENDRAK_CBN_SELCHANGE);
  EXPECT_EQ(Vendrak_GetCurrentEvent(0).code, 0x60C00300u);
  EXPECT_EQ(Vendrak_GetCurrentEvent(1).code, 0x60C40300u);
}

TEST_F(PerformanceWindowTest, TheTimerListFollowsTheTimerMapAndKeepsItsSelection) {
  CVendrakPerformanceWindow::Get().Open(true);
  ScriptedWindow* window = m_dialogs.modeless(VENDRAK_DIALOG_PERFORMANCE);
  ASSERT_NE(window, nullptr);
  window->tick(kTick);
  // With no timers, the timer list is empty.
  EXPECT_TRUE(window->m_items[1012].empty());
  EXPECT_EQ(window->GetItemText(1008), "") << "with no timers the report stays empty";

  Vendrak_GetTimerMap().Set("Render", "Elapsed time for 'Render' is 0.5 sec\n");
  Vendrak_GetTimerMap().Set("Load", "Elapsed time for 'Load' is 2 sec\n");
  window->tick(kTick);
  // Names are listed sorted, and the first is selected when nothing was chosen.
  EXPECT_EQ(window->m_items[1012], (std::vector<std::string>{"Load", "Render"}));
  EXPECT_EQ(window->SelectedItem(1012), 0);
  EXPECT_EQ(window->GetItemText(1008), "Elapsed time for 'Load' is 2 sec\n");

  window->choose(1012, 1, VENDRAK_LBN_SELCHANGE);
  EXPECT_EQ(window->GetItemText(1008), "Elapsed time for 'Render' is 0.5 sec\n");
  // Audio sorts first, moving Render from index 1 to 2. The selection follows the name and not the
  // index, and the report shows Render's updated text.
  Vendrak_GetTimerMap().Set("Audio", "a");
  Vendrak_GetTimerMap().Set("Render", "Elapsed time for 'Render' is 0.25 sec\n");
  window->tick(kTick);
  EXPECT_EQ(window->m_items[1012], (std::vector<std::string>{"Audio", "Load", "Render"}));
  EXPECT_EQ(window->SelectedItem(1012), 2) << "still the timer chosen before";
  EXPECT_EQ(window->GetItemText(1008), "Elapsed time for 'Render' is 0.25 sec\n");
}

TEST_F(StatusWindowTest, AWindowThatCannotBeMadeSaysSo) {
  // With no back end, Open cannot make a window and reports that in a message box.
  Vendrak_SetDialogBackend(nullptr);
  CVendrakMemoryStatusWindow::Get().Open();
  ASSERT_EQ(m_boxes.count(), 1u);
  EXPECT_EQ(m_boxes.shown()[0].text, "Performance dialog failed to open");
  EXPECT_EQ(m_boxes.shown()[0].caption, "Vendrak");
}

}  // namespace
