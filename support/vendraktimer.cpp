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

CVendrakTimer::CVendrakTimer(uint32_t flags) : flags_(flags) {
  ++g_liveTimers;
  Start();
}

CVendrakTimer::CVendrakTimer(const char* name, uint32_t flags) : flags_(flags) {
  if (name != nullptr) {
    name_ = name;
    named_ = true;
  }
  ++g_liveTimers;
  Start();
}

CVendrakTimer::~CVendrakTimer() {
  --g_liveTimers;
  if (named_) Report();
}

double CVendrakTimer::Start() {
  const bool counters = Vendrak_HasEventCounters();
  if (counters) {
    Vendrak_InitEventTable();
    Vendrak_SelectCounterEvent(Vendrak_GetCurrentEvent(0).code, 0, true, false);
    Vendrak_SelectCounterEvent(Vendrak_GetCurrentEvent(1).code, 1, true, false);
  }
  const double elapsed = Elapsed();
  time_ = Vendrak_GetSeconds();
  paused_ = false;
  if (counters) Vendrak_ReadEventCounters(counts_);
  return elapsed;
}

double CVendrakTimer::Elapsed() const {
  return paused_ ? time_ : Vendrak_GetSeconds() - time_;
}

void CVendrakTimer::Pause() {
  time_ = Elapsed();
  paused_ = true;
}

void CVendrakTimer::Resume() {
  if (!paused_) return;
  time_ = Vendrak_GetSeconds() - time_;
  paused_ = false;
}

void CVendrakTimer::Reset() {
  time_ = 0;
  paused_ = true;
}

void CVendrakTimer::Subtract(double seconds) {
  // Running, the start moves later; paused, the stored time shrinks.
  time_ += paused_ ? -seconds : seconds;
}

void CVendrakTimer::Set(double seconds) {
  time_ = paused_ ? seconds : Vendrak_GetSeconds() - seconds;
}

double CVendrakTimer::LapRate() {
  const double now = Vendrak_GetSeconds();
  const double span = now - laps_[0];
  for (int i = 0; i < 4; ++i) laps_[i] = laps_[i + 1];
  laps_[4] = now;
  return span > 0 ? 5.0 / span : 0.0;
}

void CVendrakTimer::Report(const char* name) {
  Vendrak_InitEventTable();
  const VendrakPerformanceSettings settings = Vendrak_GetPerformanceSettings();
  if (settings.enabledInRelease == 0 || !Vendrak_HasEventCounters()) return;
  uint64_t now[2];
  Vendrak_ReadEventCounters(now);
  const uint64_t counts[2] = {now[0] - counts_[0], now[1] - counts_[1]};
  const std::string indent = vendrak::timerIndent();
  const char* shownName = name != nullptr ? name : named_ ? name_.c_str() : nullptr;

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
  if (settings.displayInDebugger != 0 && (flags_ & VENDRAK_TIMER_DEBUG_OUTPUT) != 0) {
    Vendrak_DebugOutput(text.c_str());
  }
  if (settings.displayInWindow != 0) {
    Vendrak_GetTimerMap().Set(shownName != nullptr ? shownName : "", text.c_str());
  }
}
