#pragma once
// The memory status window (template 102, hot key Alt+End): the heap's
// statistics five times a second, the allocation rate over the last two
// seconds, and (with "&Working set") what the process holds in memory. Made
// only with "-memorystatus".

#include <cstdint>
#include <string>

#include "support/heap.h"
#include "support/toolwindow.h"

class CVendrakMemoryStatusWindow : public VendrakToolWindow {
 public:
  static CVendrakMemoryStatusWindow& Get();

  // Makes the window once and shows it.
  void Open();
  // Reads or writes "WorkingSet" of the "Memory Status" settings.
  void ExchangeWorkingSet(bool reading);

 private:
  static constexpr int kRateTicks = 10;

  CVendrakMemoryStatusWindow();
  void OnInitDialog() override;
  void OnCommand(int32_t id, uint32_t notification) override;
  void OnTick() override;
  double nextRate(uint32_t requests);

  uint32_t m_lastRequests = 0;
  double m_lastTickTime = 0;
  double m_rates[kRateTicks] = {};
  double m_rateSum = 0;
  int m_ratePosition = 0;
  bool m_workingSet = false;
  std::string m_shownText;
};

// With "-memorystatus": makes the memory status window and shows it.
void Vendrak_OpenMemoryStatus();

namespace vendrak {

// "1,234,567"; past a billion the billions, then the remainder in nine digits.
std::string bytesRequestedText(uint32_t billions, uint32_t remainder);
// The statistics text (without the working set).
std::string memoryStatusText(const VendrakMemoryStats& stats, double ratePerSecond);

}  // namespace vendrak
