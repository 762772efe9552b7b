#pragma once

// Time limits of the HTTP and FTP transfers. A server that sends nothing for
// too long, or too little over a window, is given up on, so that a silent or
// dripping server cannot hold an update for ever.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct NyraTimeLimits {
  // The longest a connection may go without a byte (also the longest a
  // connect may take).
  int32_t idleSeconds = 30;
  // The least a server must send per second, averaged over each window of
  // rateWindowSeconds while something is awaited from it; 0 for no minimum.
  int64_t minBytesPerSecond = 1024;
  int32_t rateWindowSeconds = 60;

  // The limits the transfers take when they are made: the library's
  // settings, read from the environment once per process, unless a test put
  // limits of its own in their place.
  static NyraTimeLimits settings();
  // QXNYRA_IDLE_SECONDS, QXNYRA_MIN_RATE and QXNYRA_RATE_WINDOW as the
  // environment gives them now; a value that is not a whole number in range
  // keeps its default.
  static NyraTimeLimits fromEnvironment();
  // For tests: limits in place of the settings for the transfers made from
  // now on, whatever the process read before; nullopt gives the settings
  // back.
  static void replaceForTests(std::optional<NyraTimeLimits> limits);
};

// Watches the waits on one server: from start() on, every byte the server
// sends is noted, and check() says whether a limit was broken. Not locked:
// its owner calls it from one thread or under its own lock.
class NyraStallWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum Verdict : int32_t {
    kFine = 0,
    kSilent = 1,   // no byte for the idle limit
    kTooSlow = 2,  // a whole window below the minimum rate
  };

  explicit NyraStallWatch(const NyraTimeLimits& limits = NyraTimeLimits::settings())
      : m_limits(limits) {}

  // A new wait begins (a connect, a command awaiting its reply, a body):
  // the silence and the rate window count from now.
  void start(Clock::time_point now = Clock::now());
  // Nothing is awaited: check() finds no fault until the next start().
  void stop() { m_running = false; }
  bool running() const { return m_running; }
  // The server sent bytes (0 for a sign of life without data, such as a
  // completed connect).
  void note(int64_t bytes, Clock::time_point now = Clock::now());
  Verdict check(Clock::time_point now = Clock::now());
  const NyraTimeLimits& limits() const { return m_limits; }

 private:
  NyraTimeLimits m_limits;
  bool m_running = false;
  Clock::time_point m_lastActivity{};
  Clock::time_point m_windowStart{};
  int64_t m_windowBytes = 0;
};

// What broke the limit, for the failure report: "the server sent nothing for
// 30 s" or "the server sent less than 1024 bytes per second over 60 s".
std::string nyraTimeLimitText(int32_t verdict, const NyraTimeLimits& limits);
