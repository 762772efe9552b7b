#pragma once
// The persistent performance settings, kept in the "PerformanceSettings" key
// of the library's settings group.

#include <cstdint>

struct VendrakPerformanceSettings {
  uint32_t enabledInRelease = 0;   // timers report at all
  uint32_t raisePriority = 0;      // performance window option
  uint32_t displayInDebugger = 0;  // timer reports go to debug output
  uint32_t displayInWindow = 1;    // timer reports go to the timer map
  uint32_t autoPairing = 1;        // performance window option
  uint32_t event0 = 0;             // event code of counter 0
  uint32_t event1 = 0;             // event code of counter 1
};

// Reads (reading) or writes the process-wide settings through the registry.
void Vendrak_ExchangePerformanceSettings(bool reading);
VendrakPerformanceSettings Vendrak_GetPerformanceSettings();
void Vendrak_SetPerformanceSettings(const VendrakPerformanceSettings& settings);
