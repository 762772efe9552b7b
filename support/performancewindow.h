#pragma once
// The performance window (template 103, hot key Alt+Home): the two processor
// events the counters count, the performance options, and the reports of the
// named stopwatch timers. Always made on the UI context; shown at start with
// "-performancestatus".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/eventcounters.h"
#include "support/perfsettings.h"
#include "support/timermap.h"
#include "support/toolwindow.h"

class CVendrakPerformanceWindow : public VendrakToolWindow {
 public:
  static CVendrakPerformanceWindow& Get();

  // Makes the window once (after setting up the event table); shows it when
  // asked.
  void Open(bool show);

 private:
  CVendrakPerformanceWindow();
  void OnInitDialog() override;
  void OnCommand(int32_t id, uint32_t notification) override;
  void OnTick() override;

  void fillEventList(int counter);
  void chooseEvent(int counter);
  void updateEnabledControls();
  void flipSetting(uint32_t VendrakPerformanceSettings::*setting);
  void refreshTimerList();
  void showSelectedReport();

  const VendrakEventInfo* m_rows = nullptr;
  size_t m_rowCount = 0;
  // The table row behind each line of the two event lists.
  std::vector<size_t> m_listRows[2];
  std::string m_selectedName;
  std::string m_selectedText;
  CVendrakTimerMap m_snapshot;
};

// Makes the performance window; shows it with "-performancestatus".
void Vendrak_OpenPerformanceStatus();
