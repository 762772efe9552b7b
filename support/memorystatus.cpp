/*
 * Shows the heap's statistics in a tool window whose text is rebuilt on each tick.
 * memoryStatusText formats a memory stats snapshot together with the allocation rate, which
 * nextRate averages over a ring of the last ten ticks. OnTick optionally adds the working-set text
 * and writes the result to the statistics control only when it has changed. The window is a single
 * instance made by Get and created on the first Open. The "WorkingSet" check box is loaded from
 * saved settings in OnInitDialog and written back on each click.
 */
#include "support/memorystatus.h"

#include <cstdio>

#include "support/performance.h"
#include "support/registrykey.h"
#include "support/shell.h"
#include "support/switches.h"
#include "support/vendraktimer.h"
#include "support/workingset.h"

namespace {

// Controls of template 102.
constexpr int32_t kStatistics = 1000;
constexpr int32_t kResetAll = 1003;
constexpr int32_t kWorkingSetCheck = 1017;
constexpr int32_t kHelp = 1018;

}  // namespace

namespace vendrak {

// With billions 2 and remainder 5, groupDigits(1000000005) is "1,000,000,005", so the result is
// "2,000,000,005".
std::string bytesRequestedText(uint32_t billions, uint32_t remainder) {
  // Below a billion the remainder alone is shown, so 0 and 4567 give "4,567".
  if (billions == 0) return groupDigits(remainder);
  // "1,000,000,123" less its "1,": the remainder's nine digits in three groups.
  return groupDigits(billions) + "," + groupDigits(uint64_t{remainder} + 1000000000u).substr(2);
}

std::string memoryStatusText(const VendrakMemoryStats& stats, double ratePerSecond) {
  // snprintf stops at 1023 characters, so an overlong report is cut short rather than overrunning
  // the buffer.
  char text[1024];
  std::snprintf(text, sizeof(text),
                "Current Allocations:  %13s\r\nMax Allocations:      %13s\r\n"
                "Allocation Requests:  %13s\r\nAllocations per second:  %10.1f\r\n\r\n"
                "Current Bytes:        %13s\r\nMax Bytes:            %13s\r\n"
                "Bytes Requested:  %17s\r\n\r\n"
                "Next Alloc Location:    %2X:%016lX\r\n"
                "Current with padding: %13s\r\nMax with padding:     %13s\r\n",
                groupDigits(stats.currentBlocks).c_str(), groupDigits(stats.maxBlocks).c_str(),
                groupDigits(stats.allocationRequests).c_str(), ratePerSecond,
                groupDigits(stats.currentBytes).c_str(), groupDigits(stats.maxBytes).c_str(),
                bytesRequestedText(stats.bytesRequestedBillions, stats.bytesRequested).c_str(),
                stats.nextLocationWraps, static_cast<unsigned long>(stats.nextLocation),
                groupDigits(stats.currentPageBytes).c_str(),
                groupDigits(stats.maxPageBytes).c_str());
  return text;
}

}  // namespace vendrak

CVendrakMemoryStatusWindow& CVendrakMemoryStatusWindow::Get() {
  // Lives until the process ends, like its window.
  static auto* window = new CVendrakMemoryStatusWindow;
  return *window;
}

CVendrakMemoryStatusWindow::CVendrakMemoryStatusWindow()
    : VendrakToolWindow(VENDRAK_DIALOG_MEMORY_STATUS, "Memory Status", VENDRAK_VK_END) {}

// The first call creates the window; later calls, once Window() is set, only show it again.
void CVendrakMemoryStatusWindow::Open() {
  m_showWhenCreated = true;
  if (Window() == nullptr) {
    Create();
  } else {
    Show();
  }
}

void CVendrakMemoryStatusWindow::ExchangeWorkingSet(bool reading) {
  CVendrakRegistryKey key(reading, "Memory Status", VENDRAK_LIBRARY_GROUP);
  key.Exchange("WorkingSet", m_workingSet, false);
}

void CVendrakMemoryStatusWindow::OnInitDialog() {
  // The saved setting is read before the check box is set, so the box shows the stored value.
  ExchangeWorkingSet(true);
  Window()->SetCheck(kWorkingSetCheck, m_workingSet);
}

void CVendrakMemoryStatusWindow::OnCommand(int32_t id, uint32_t notification) {
  if (notification != VENDRAK_BN_CLICKED) return;
  switch (id) {
    case kResetAll:
      Vendrak_ResetMemoryStats();
      // The rate counts from the reset, not across it.
      m_lastRequests = 0;
      break;
    case kWorkingSetCheck:
      // The member is flipped rather than read from the control, so it matches the box only while
      // each click toggles it once. The new value is saved at once.
      m_workingSet = !m_workingSet;
      ExchangeWorkingSet(false);
      break;
    case kHelp: Vendrak_ShowHelpPage("library/extras/memorystatusdialog.html"); break;
    default: break;  // "&Dump details" and "&Reset details" do nothing
  }
}

double CVendrakMemoryStatusWindow::nextRate(uint32_t requests) {
  const double now = Vendrak_GetSeconds();
  const double elapsed = now - m_lastTickTime;
  // The unsigned difference counts the requests since the last tick; after a reset, m_lastRequests
  // is 0, so the count starts from the reset. An elapsed time of zero or less records a rate of 0.
  const double rate = elapsed > 0 ? static_cast<double>(requests - m_lastRequests) / elapsed : 0;
  // The running sum drops the slot about to be overwritten. With ten slots at 0 and a new rate of
  // 500, the sum becomes 500 and the mean 50 until the ring fills.
  m_rateSum += rate - m_rates[m_ratePosition];
  m_rates[m_ratePosition] = rate;
  m_ratePosition = (m_ratePosition + 1) % kRateTicks;
  m_lastRequests = requests;
  m_lastTickTime = now;
  // Multiplying by 0.1 divides the sum by kRateTicks, which is 10.
  const double mean = m_rateSum * 0.1;
  // Any negative mean, such as rounding in the running sum can leave, is shown as 0.
  return mean > 0 ? mean : 0;
}

void CVendrakMemoryStatusWindow::OnTick() {
  const VendrakMemoryStats stats = Vendrak_GetMemoryStats();
  // nextRate runs on every tick, even when the text turns out unchanged, so the ring keeps
  // advancing.
  std::string text = vendrak::memoryStatusText(stats, nextRate(stats.allocationRequests));
  if (m_workingSet) Vendrak_GetWorkingSetText(text);
  // The control is written only when the text differs from what it last showed.
  if (text == m_shownText) return;
  m_shownText = text;
  Window()->SetItemText(kStatistics, text.c_str());
}

void Vendrak_OpenMemoryStatus() {
  // Without the switch, Get is never called, so the window is never made.
  if (Vendrak_FindSwitch("-memorystatus") != nullptr) CVendrakMemoryStatusWindow::Get().Open();
}
