/*
 * Keeps one process-wide settings record behind a mutex. Get and Set copy it whole, and
 * Vendrak_ExchangePerformanceSettings moves every field between it and the registry key.
 */
#include "support/perfsettings.h"

#include <mutex>

#include "support/registrykey.h"

namespace {

std::mutex g_settingsLock;
VendrakPerformanceSettings g_settings;

}  // namespace

// The lock spans every field, so a concurrent Set cannot mix with a read or write. Flags are
// bounded to 0..1, event codes take any 32-bit value, and a fresh struct supplies the defaults.
void Vendrak_ExchangePerformanceSettings(bool reading) {
  std::lock_guard guard(g_settingsLock);
  CVendrakRegistryKey key(reading, "PerformanceSettings", VENDRAK_LIBRARY_GROUP);
  const VendrakPerformanceSettings defaults;
  key.Exchange("EnabledInRelease", g_settings.enabledInRelease, 0, 1, defaults.enabledInRelease);
  key.Exchange("RaisePriority", g_settings.raisePriority, 0, 1, defaults.raisePriority);
  key.Exchange("DisplayInDebugger", g_settings.displayInDebugger, 0, 1, defaults.displayInDebugger);
  key.Exchange("DisplayInWindow", g_settings.displayInWindow, 0, 1, defaults.displayInWindow);
  key.Exchange("AutoPairing", g_settings.autoPairing, 0, 1, defaults.autoPairing);
  key.Exchange("Event0", g_settings.event0, 0, 0xFFFFFFFFu, defaults.event0);
  key.Exchange("Event1", g_settings.event1, 0, 0xFFFFFFFFu, defaults.event1);
}

VendrakPerformanceSettings Vendrak_GetPerformanceSettings() {
  std::lock_guard guard(g_settingsLock);
  return g_settings;
}

void Vendrak_SetPerformanceSettings(const VendrakPerformanceSettings& settings) {
  std::lock_guard guard(g_settingsLock);
  g_settings = settings;
}
