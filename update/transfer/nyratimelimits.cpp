/*
 * Reads the transfer time limits once per process from three environment variables, keeping each
 * default when a value is missing or out of range, and lets tests substitute limits under a lock.
 * The stall watch turns noted bytes and elapsed time into a verdict, and a helper words a broken
 * limit for the failure report.
 */
#include "update/transfer/nyratimelimits.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A whole number of lowest..highest from the environment, else fallback.
int64_t settingOr(const char* name, int64_t fallback, int64_t lowest, int64_t highest) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  int64_t value = 0;
  const char* end = text + std::strlen(text);
  // from_chars takes no leading blanks or sign, and the stop check rejects trailing text, so " 30"
  // and "30s" both keep the default.
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) return fallback;
  return value;
}

std::mutex& replacementLock() {
  static std::mutex lock;
  return lock;
}

std::optional<NyraTimeLimits>& replacement() {
  static std::optional<NyraTimeLimits> limits;
  return limits;
}

}  // namespace

NyraTimeLimits NyraTimeLimits::fromEnvironment() {
  constexpr int64_t kDay = 24 * 60 * 60;
  NyraTimeLimits read;
  read.idleSeconds = int32_t(settingOr("QXNYRA_IDLE_SECONDS", read.idleSeconds, 1, kDay));
  read.minBytesPerSecond =
      settingOr("QXNYRA_MIN_RATE", read.minBytesPerSecond, 0, int64_t(1) << 40);
  read.rateWindowSeconds =
      int32_t(settingOr("QXNYRA_RATE_WINDOW", read.rateWindowSeconds, 1, kDay));
  return read;
}

NyraTimeLimits NyraTimeLimits::settings() {
  {
    std::lock_guard guard(replacementLock());
    // The substitute is checked on every call, ahead of the cached read, so tests can switch
    // limits at any time.
    if (replacement()) return *replacement();
  }
  // A function-local static is read once, on the first call without a substitute.
  static const NyraTimeLimits read = fromEnvironment();
  return read;
}

void NyraTimeLimits::replaceForTests(std::optional<NyraTimeLimits> limits) {
  std::lock_guard guard(replacementLock());
  replacement() = limits;
}

void NyraStallWatch::start(Clock::time_point now) {
  m_running = true;
  m_lastActivity = now;
  m_windowStart = now;
  m_windowBytes = 0;
}

void NyraStallWatch::note(int64_t bytes, Clock::time_point now) {
  m_lastActivity = now;
  m_windowBytes += bytes;
}

NyraStallWatch::Verdict NyraStallWatch::check(Clock::time_point now) {
  if (!m_running) return kFine;
  if (now - m_lastActivity >= std::chrono::seconds(m_limits.idleSeconds)) return kSilent;
  const std::chrono::seconds window(m_limits.rateWindowSeconds);
  if (m_limits.minBytesPerSecond > 0 && now - m_windowStart >= window) {
    // Example: 1024 bytes per second over 60 s requires 61440 bytes within the window. If the
    // window holds enough, a new one starts from now.
    if (m_windowBytes < m_limits.minBytesPerSecond * m_limits.rateWindowSeconds) return kTooSlow;
    m_windowStart = now;
    m_windowBytes = 0;
  }
  return kFine;
}

std::string nyraTimeLimitText(int32_t verdict, const NyraTimeLimits& limits) {
  if (verdict == NyraStallWatch::kSilent)
    return "the server sent nothing for " + std::to_string(limits.idleSeconds) + " s";
  if (verdict == NyraStallWatch::kTooSlow)
    return "the server sent less than " + std::to_string(limits.minBytesPerSecond) +
           " bytes per second over " + std::to_string(limits.rateWindowSeconds) + " s";
  return std::string();
}
