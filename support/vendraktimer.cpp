/*
 * Times a span in seconds and, where event counters exist, counts two selected events over it; a
 * named timer reports when destroyed, to the debugger and to the performance window's timer map as
 * the settings allow. m_time is the start timestamp while running and the accumulated seconds
 * while paused, and Pause, Resume, Set and Subtract convert between the two. A process-wide count
 * of live timers sets how far each report is indented.
 */
#include "support/vendraktimer.h"

#include <atomic>
#include <cstdio>

#include "support/debugoutput.h"
#include "support/eventcounters.h"
#include "support/performance.h"
#include "support/perfsettings.h"
#include "support/timermap.h"

namespace {

constexpr int kMaxIndent = 55;
std::atomic<int> g_liveTimers{0};

// One counter's line: its event and count, and the share of the paired
// counter's count when this event is measured against the other.
std::string counterLine(const std::string& indent, const VendrakEventInfo& event, uint64_t count,
                        const VendrakEventInfo& other, uint64_t otherCount) {
  std::string line = "\r\n\t" + indent + event.name + ": " + vendrak::groupDigits(count);
  // The share is added only when this event is paired with the other's code and the other count is
  // nonzero; counts 25 and 200 give " (12.50%)".
  if (event.paired != 0 && event.paired == other.code && otherCount != 0) {
    char share[32];
    std::snprintf(share, sizeof share, " (%1.2f%%)",
                  100.0 * static_cast<double>(count) / static_cast<double>(otherCount));
    line += share;
  }
  return line;
}

}  // namespace

namespace vendrak {

std::string groupDigits(uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go every three digits from the right: 1234567 gets one at index 4, then at index 1,
  // giving 1,234,567.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string timerIndent() {
  const int depth = g_liveTimers.load();
  return std::string(static_cast<size_t>(depth < 0            ? 0
                                         : depth > kMaxIndent ? kMaxIndent
                                                              : depth),
                     '\t');
}

}  // namespace vendrak

CVendrakTimer::CVendrakTimer(uint32_t flags) : m_flags(flags) {
  ++g_liveTimers;
  Start();
}

CVendrakTimer::CVendrakTimer(const char* name, uint32_t flags) : m_flags(flags) {
  if (name != nullptr) {
    m_name = name;
    m_named = true;
  }
  ++g_liveTimers;
  Start();
}

CVendrakTimer::~CVendrakTimer() {
  // Decremented before reporting, so a timer alone reports with no indent and one created while
  // another lives reports with one tab.
  --g_liveTimers;
  if (m_named) Report();
}

double CVendrakTimer::Start() {
  const bool counters = Vendrak_HasEventCounters();
  if (counters) {
    Vendrak_InitEventTable();
    Vendrak_SelectCounterEvent(Vendrak_GetCurrentEvent(0).code, 0, true, false);
    Vendrak_SelectCounterEvent(Vendrak_GetCurrentEvent(1).code, 1, true, false);
  }
  // Read before m_time is reset, so Start returns the span that was running until now.
  const double elapsed = Elapsed();
  m_time = Vendrak_GetSeconds();
  m_paused = false;
  if (counters) Vendrak_ReadEventCounters(m_counts);
  return elapsed;
}

double CVendrakTimer::Elapsed() const {
  return m_paused ? m_time : Vendrak_GetSeconds() - m_time;
}

void CVendrakTimer::Pause() {
  // A timer started at 10.0 and paused at 12.5 stores 2.5 here.
  m_time = Elapsed();
  m_paused = true;
}

void CVendrakTimer::Resume() {
  if (!m_paused) return;
  // Resuming at 20.0 with 2.5 stored moves the start to 17.5, so the elapsed time carries on from
  // 2.5.
  m_time = Vendrak_GetSeconds() - m_time;
  m_paused = false;
}

// Leaves the timer paused at zero; it counts again only after Resume or Start.
void CVendrakTimer::Reset() {
  m_time = 0;
  m_paused = true;
}

void CVendrakTimer::Subtract(double seconds) {
  // Running, the start moves later; paused, the stored time shrinks.
  m_time += m_paused ? -seconds : seconds;
}

void CVendrakTimer::Set(double seconds) {
  m_time = m_paused ? seconds : Vendrak_GetSeconds() - seconds;
}

double CVendrakTimer::LapRate() {
  const double now = Vendrak_GetSeconds();
  const double span = now - m_laps[0];
  for (int i = 0; i < 4; ++i) m_laps[i] = m_laps[i + 1];
  m_laps[4] = now;
  return span > 0 ? 5.0 / span : 0.0;
}

void CVendrakTimer::Report(const char* name) {
  Vendrak_InitEventTable();
  const VendrakPerformanceSettings settings = Vendrak_GetPerformanceSettings();
  // Without the setting or the counters nothing is reported, not even the time.
  if (settings.enabledInRelease == 0 || !Vendrak_HasEventCounters()) return;
  uint64_t now[2];
  Vendrak_ReadEventCounters(now);
  // Counts taken since the last Start.
  const uint64_t counts[2] = {now[0] - m_counts[0], now[1] - m_counts[1]};
  const std::string indent = vendrak::timerIndent();
  const char* shownName = name != nullptr ? name : m_named ? m_name.c_str() : nullptr;

  char head[VENDRAK_TIMER_REPORT_SIZE];
  if (shownName != nullptr) {
    std::snprintf(head, sizeof head, "%sElapsed time for '%s' is %.9f sec", indent.c_str(),
                  shownName, Elapsed());
  } else {
    std::snprintf(head, sizeof head, "%sElapsed time is %.9f sec", indent.c_str(), Elapsed());
  }
  const VendrakEventInfo events[2] = {Vendrak_GetCurrentEvent(0), Vendrak_GetCurrentEvent(1)};
  std::string text = head;
  text += counterLine(indent, events[0], counts[0], events[1], counts[1]);
  text += counterLine(indent, events[1], counts[1], events[0], counts[0]);
  text += "\n";
  if (settings.displayInDebugger != 0 && (m_flags & VENDRAK_TIMER_DEBUG_OUTPUT) != 0) {
    Vendrak_DebugOutput(text.c_str());
  }
  if (settings.displayInWindow != 0) {
    // Unnamed timers share the entry with the empty name.
    Vendrak_GetTimerMap().Set(shownName != nullptr ? shownName : "", text.c_str());
  }
}
