/*
 * A single tool window that shows the two counter events, the option check boxes and the named
 * timer reports. Open loads the event table before the window is created, and OnInitDialog fills
 * both event lists and the check boxes from the shared settings. Choosing an event or flipping a
 * box edits a copy of the settings, stores it and writes it to the registry. Each tick copies the
 * shared timer map when it has changed, rebuilds the timer list, then shows the selected timer's
 * report.
 */
#include "support/performancewindow.h"

#include <algorithm>

#include "support/perfsettings.h"
#include "support/shell.h"
#include "support/switches.h"

namespace {

// Controls of template 103.
constexpr int32_t kEventList[2] = {1005, 1006};
constexpr int32_t kEventLabel[2] = {1013, 1011};
constexpr int32_t kEnableProfiling = 1007;
constexpr int32_t kReportText = 1008;
constexpr int32_t kRaisePriority = 1009;
constexpr int32_t kTimerList = 1012;
constexpr int32_t kDisplayInDebugger = 1014;
constexpr int32_t kDisplayHere = 1015;
constexpr int32_t kAutoPairing = 1016;
constexpr int32_t kHelp = 1018;

// No timer has this name, so nothing is selected until a timer reports.
constexpr const char* kNoTimer = "This is a unique identifier, isn't it - tell me the truth!";

// Any counter other than 0 selects event1.
uint32_t& eventSetting(VendrakPerformanceSettings& settings, int counter) {
  return counter == 0 ? settings.event0 : settings.event1;
}

}  // namespace

CVendrakPerformanceWindow& CVendrakPerformanceWindow::Get() {
  // Lives until the process ends, like its window.
  static auto* window = new CVendrakPerformanceWindow;
  return *window;
}

CVendrakPerformanceWindow::CVendrakPerformanceWindow()
    : VendrakToolWindow(VENDRAK_DIALOG_PERFORMANCE, "Performance status", VENDRAK_VK_HOME),
      m_selectedName(kNoTimer) {}

// A true show is remembered in m_showWhenCreated even when the window already exists, and a later
// false does not clear it. The event table is set up and its rows are taken before Create, since
// fillEventList reads m_rows and m_rowCount.
void CVendrakPerformanceWindow::Open(bool show) {
  if (show) m_showWhenCreated = true;
  if (Window() != nullptr) {
    if (show) Show();
    return;
  }
  Vendrak_InitEventTable();
  m_rows = Vendrak_GetCurrentEventTable(&m_rowCount);
  Create();
}

void CVendrakPerformanceWindow::OnInitDialog() {
  fillEventList(0);
  fillEventList(1);
  const VendrakPerformanceSettings settings = Vendrak_GetPerformanceSettings();
  VendrakDialogWindow* window = Window();
  window->SetCheck(kEnableProfiling, settings.enabledInRelease != 0);
  window->SetCheck(kRaisePriority, settings.raisePriority != 0);
  window->SetCheck(kDisplayInDebugger, settings.displayInDebugger != 0);
  window->SetCheck(kDisplayHere, settings.displayInWindow != 0);
  window->SetCheck(kAutoPairing, settings.autoPairing != 0);
  updateEnabledControls();
}

// Only rows whose counters mask has this counter's bit are listed, for example bit 0x2 for counter
// 1. The k-th added line is paired with m_listRows[counter][k]. If several rows match the current
// code, the last one stays selected.
void CVendrakPerformanceWindow::fillEventList(int counter) {
  VendrakDialogWindow* window = Window();
  window->ResetItems(kEventList[counter]);
  m_listRows[counter].clear();
  const uint32_t current = Vendrak_GetCurrentEvent(counter).code;
  for (size_t row = 0; row < m_rowCount; ++row) {
    if ((m_rows[row].counters & (1u << counter)) == 0) continue;
    const int line = window->AddItem(kEventList[counter], m_rows[row].name);
    m_listRows[counter].push_back(row);
    if (m_rows[row].code == current) window->SelectItem(kEventList[counter], line);
  }
}

// The event lists, their labels and the priority and pairing boxes need both profiling and event
// counters. The two display boxes need profiling only.
void CVendrakPerformanceWindow::updateEnabledControls() {
  const bool profiling = Vendrak_GetPerformanceSettings().enabledInRelease != 0;
  const bool counting = profiling && Vendrak_HasEventCounters();
  VendrakDialogWindow* window = Window();
  for (int counter = 0; counter < 2; ++counter) {
    window->EnableItem(kEventList[counter], counting);
    window->EnableItem(kEventLabel[counter], counting);
  }
  window->EnableItem(kRaisePriority, counting);
  window->EnableItem(kAutoPairing, counting);
  window->EnableItem(kDisplayInDebugger, profiling);
  window->EnableItem(kDisplayHere, profiling);
}

void CVendrakPerformanceWindow::chooseEvent(int counter) {
  VendrakDialogWindow* window = Window();
  const int line = window->SelectedItem(kEventList[counter]);
  if (line < 0 || static_cast<size_t>(line) >= m_listRows[counter].size()) return;
  const VendrakEventInfo& chosen = m_rows[m_listRows[counter][static_cast<size_t>(line)]];
  VendrakPerformanceSettings settings = Vendrak_GetPerformanceSettings();
  Vendrak_SetCurrentEvent(counter, chosen);
  eventSetting(settings, counter) = chosen.code;

  const int other = 1 - counter;
  const std::vector<size_t>& otherRows = m_listRows[other];
  // The paired != 0 test keeps an event with no partner from matching a row whose code is 0.
  const auto paired = std::find_if(otherRows.begin(), otherRows.end(), [&](size_t row) {
    return chosen.paired != 0 && m_rows[row].code == chosen.paired;
  });
  // Pairing applies only when the option is on and the partner code is listed for the other
  // counter. The partner's index in otherRows is also its line in that list.
  if (settings.autoPairing != 0 && paired != otherRows.end()) {
    Vendrak_SetCurrentEvent(other, m_rows[*paired]);
    eventSetting(settings, other) = chosen.paired;
    window->SelectItem(kEventList[other], static_cast<int>(paired - otherRows.begin()));
  }
  Vendrak_SetPerformanceSettings(settings);
  Vendrak_ExchangePerformanceSettings(false);
}

void CVendrakPerformanceWindow::flipSetting(uint32_t VendrakPerformanceSettings::*setting) {
  VendrakPerformanceSettings settings = Vendrak_GetPerformanceSettings();
  settings.*setting = settings.*setting != 0 ? 0 : 1;
  Vendrak_SetPerformanceSettings(settings);
  Vendrak_ExchangePerformanceSettings(false);
}

void CVendrakPerformanceWindow::OnCommand(int32_t id, uint32_t notification) {
  if (id == kEventList[0] || id == kEventList[1]) {
    if (notification == VENDRAK_CBN_SELCHANGE) chooseEvent(id == kEventList[0] ? 0 : 1);
    return;
  }
  if (id == kTimerList) {
    if (notification != VENDRAK_LBN_SELCHANGE) return;
    const int line = Window()->SelectedItem(kTimerList);
    if (line >= 0) m_selectedName = Window()->ItemText(kTimerList, line);
    showSelectedReport();
    return;
  }
  if (notification != VENDRAK_BN_CLICKED) return;
  switch (id) {
    case kEnableProfiling:
      flipSetting(&VendrakPerformanceSettings::enabledInRelease);
      // The enabled state of the other controls follows this flag, so they are updated after it
      // flips.
      updateEnabledControls();
      break;
    case kRaisePriority: flipSetting(&VendrakPerformanceSettings::raisePriority); break;
    case kDisplayInDebugger: flipSetting(&VendrakPerformanceSettings::displayInDebugger); break;
    case kDisplayHere: flipSetting(&VendrakPerformanceSettings::displayInWindow); break;
    case kAutoPairing: flipSetting(&VendrakPerformanceSettings::autoPairing); break;
    case kHelp: Vendrak_ShowHelpPage("library/extras/performancestatusdialog.html"); break;
    default: break;
  }
}

void CVendrakPerformanceWindow::OnTick() {
  // The list is refreshed first so that m_selectedName names an existing timer before its report
  // is looked up.
  refreshTimerList();
  showSelectedReport();
}

// When the timers changed: a new snapshot of the map and the list rebuilt from
// it, the selection kept by name (else the first timer).
void CVendrakPerformanceWindow::refreshTimerList() {
  {
    std::lock_guard lock(Vendrak_GetTimerMapLock());
    CVendrakTimerMap& timers = Vendrak_GetTimerMap();
    // Nothing is copied unless the map changed, and clearing the flag makes later ticks skip until
    // it changes again. The lock covers only the copy, so the list is rebuilt from m_snapshot
    // without holding it.
    if (!timers.changed()) return;
    m_snapshot.Clear();
    for (const auto& [name, report] : timers.entries())
      m_snapshot.Set(name.c_str(), report.c_str());
    timers.setChanged(false);
  }
  const CVendrakTimerMap::Entries& entries = m_snapshot.entries();
  // An empty map keeps the old name. Otherwise a name that has vanished is replaced by the first
  // entry.
  if (!entries.empty() && entries.find(m_selectedName) == entries.end()) {
    m_selectedName = entries.begin()->first;
  }
  VendrakDialogWindow* window = Window();
  window->ResetItems(kTimerList);
  for (const auto& entry : entries) window->AddItem(kTimerList, entry.first.c_str());
  window->SelectItem(kTimerList, window->FindItem(kTimerList, m_selectedName.c_str()));
}

// Reads the live map, not the snapshot, and rewrites the report box only when the text differs
// from the one last shown.
void CVendrakPerformanceWindow::showSelectedReport() {
  std::string report;
  {
    std::lock_guard lock(Vendrak_GetTimerMapLock());
    const CVendrakTimerMap::Entries& entries = Vendrak_GetTimerMap().entries();
    const auto found = entries.find(m_selectedName);
    if (found == entries.end()) return;
    report = found->second;
  }
  if (report == m_selectedText) return;
  m_selectedText = report;
  Window()->SetItemText(kReportText, report.c_str());
}

void Vendrak_OpenPerformanceStatus() {
  // The window is made on every call, and the switch only decides whether it is shown.
  CVendrakPerformanceWindow::Get().Open(Vendrak_FindSwitch("-performancestatus") != nullptr);
}
