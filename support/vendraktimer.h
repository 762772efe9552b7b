#pragma once
// Stopwatch timers that nest (each live timer indents the reports by a tab)
// and report their time with the counts of the two current processor events.

#include <cstdint>
#include <string>

// Flag of a timer whose report may go to debug output.
inline constexpr uint32_t VENDRAK_TIMER_DEBUG_OUTPUT = 0x2;

class CVendrakTimer {
 public:
  explicit CVendrakTimer(uint32_t flags = 0);
  // A named timer reports when it is destroyed.
  CVendrakTimer(const char* name, uint32_t flags = 0);
  ~CVendrakTimer();
  CVendrakTimer(const CVendrakTimer&) = delete;
  CVendrakTimer& operator=(const CVendrakTimer&) = delete;

  // Starts again; returns the time elapsed before the restart.
  double Start();
  void Restart() { Start(); }
  double Elapsed() const;
  void Pause();
  void Resume();
  // Elapsed 0, paused.
  void Reset();
  void Subtract(double seconds);
  void Set(double seconds);
  // Laps per second over the last five laps; every call is a lap.
  double LapRate();
  // Reports the time and the counts since the start (name: the argument, else
  // the timer's own), when the settings enable reports and counters exist.
  void Report(const char* name = nullptr);

 private:
  double m_time = 0;  // start time, or the elapsed time while paused
  uint64_t m_counts[2] = {0, 0};
  double m_laps[5] = {0, 0, 0, 0, 0};
  uint32_t m_flags;
  std::string m_name;
  bool m_named = false;
  bool m_paused = false;
};

namespace vendrak {

// The count written in decimal with "," between groups of three digits.
std::string groupDigits(uint64_t value);
// The report prefix: one tab per live timer, at most 55.
std::string timerIndent();

}  // namespace vendrak
